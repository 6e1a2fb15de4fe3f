#pragma once

#include <cstddef>
#include <functional>
#include <httplib.h>

// Request bodies read by the routes themselves, never by the HTTP library. The library checks its
// size limit only against a declared Content-Length: a chunked body, or one it decompresses
// (Content-Encoding: gzip, br), it keeps reading into memory for as long as the client sends. Read
// here, every body is counted as it arrives, after decoding, and reading stops at the limit. The
// connection gate has by then buffered the raw body up to the limit; a plain one is taken whole.
namespace veldorn::server::http {

// Bodies of everything but the workspace document: sign-in, team, appointments and the pages' forms
// are a few hundred bytes.
inline constexpr std::size_t kSmallBodyLimit = 64u * 1024u;

using BodyHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A route handler that first reads the body into the request (form fields into its params, as the
// library would) and then calls `handler`; HttpError 413 as soon as the body passes `limit` bytes.
[[nodiscard]] httplib::Server::HandlerWithContentReader withBody(std::size_t limit, BodyHandler handler);

} // namespace veldorn::server::http
