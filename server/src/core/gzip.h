#pragma once

#include <string>
#include <string_view>

namespace veldorn::server {

// `text` as one gzip member (RFC 1952) at zlib's `level` (1 fastest .. 9 smallest). The output grows
// as it is written, so a large text never has a second buffer of its own size beside it.
[[nodiscard]] std::string gzipCompress(std::string_view text, int level);

} // namespace veldorn::server
