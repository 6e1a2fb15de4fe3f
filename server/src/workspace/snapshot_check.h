#pragma once

#include <cstddef>
#include <string_view>

namespace veldorn::server {

// Runs the client's load rules on the snapshot of a sent text ({"snapshot": document, ...}) with the
// client's own streaming reader, as if it came with version 1 and readOnly false; the text's other
// keys are not read and no document is built. Returns the order count. Raises JsonSyntaxError when
// the text is not strict JSON, veldorn::FormatError with the first failing rule otherwise.
[[nodiscard]] std::size_t checkSentSnapshot(std::string_view text);

} // namespace veldorn::server
