#pragma once

#include <cstddef>
#include <httplib.h>
#include <memory>
#include <string_view>

namespace veldorn::server::http {

// Answers whose bytes are written by a content provider. Both are sent whole ("Accept-Ranges:
// none"), and their providers never write past what they hold, whatever offset and length the
// library asks for.

// `bytes`, kept alive by `owner` until the answer is written.
void sendBytes(httplib::Response& res, std::shared_ptr<const void> owner, std::string_view bytes,
               const char* contentType);

// The first `size` bytes of the open file `fd`, read a chunk at a time; `fd` is closed once the
// answer is done. A file that turns out shorter ends the connection rather than the answer.
void sendFile(httplib::Response& res, int fd, std::size_t size, const char* contentType);

} // namespace veldorn::server::http
