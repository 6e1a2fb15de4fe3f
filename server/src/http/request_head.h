#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veldorn::server::http {

// What the connection gate needs to know of a request before any request thread sees it: enough to
// pick the route's body limit and to know how the body is framed. The library parses the head again,
// fully, once a request thread takes the request.
struct RequestHead {
    std::string method;
    std::string path; // without the query
    std::optional<std::size_t> contentLength;
    bool chunked = false;
    bool encoded = false; // Content-Encoding other than identity: the decoded size is unknown
    bool expectsContinue = false;
    bool malformedLength = false;
    // Every Cookie header's text, joined by "; ".
    std::string cookies;

    [[nodiscard]] bool hasBody() const { return chunked || contentLength.value_or(0) > 0; }
};

// `head` runs from the request line to the empty line that ends the head.
[[nodiscard]] RequestHead parseRequestHead(std::string_view head);

// Walks a chunked body as its bytes arrive, without copying them: where it ends and how many bytes it
// decodes to. Fed the whole buffered body each time; it resumes where it stopped.
class ChunkScanner {
public:
    enum class State { NeedMore, Complete, Malformed };

    State scan(std::string_view raw);
    [[nodiscard]] std::size_t decoded() const { return m_decoded; }
    // The raw length of the whole body, once Complete.
    [[nodiscard]] std::size_t consumed() const { return m_position; }

private:
    enum class Step { SizeLine, Data, DataEnd, Trailer };
    Step m_step = Step::SizeLine;
    std::size_t m_position = 0;
    std::size_t m_left = 0;
    std::size_t m_decoded = 0;
};

} // namespace veldorn::server::http
