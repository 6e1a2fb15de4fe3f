// What the connection gate reads of a request before a request thread sees it.
#include "http/request_head.h"

#include <gtest/gtest.h>

namespace veldorn::server::http {
namespace {

TEST(RequestHead, ReadsWhatPicksTheLimitAndTheFraming) {
    const RequestHead head = parseRequestHead("PUT /api/v1/workspace?x=1 HTTP/1.1\r\nHost: a\r\n"
                                              "content-length:  42 \r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(head.method, "PUT");
    EXPECT_EQ(head.path, "/api/v1/workspace");
    EXPECT_EQ(head.contentLength, 42u);
    EXPECT_FALSE(head.chunked);
    EXPECT_TRUE(head.expectsContinue);
    EXPECT_TRUE(head.hasBody());

    EXPECT_TRUE(parseRequestHead("POST / HTTP/1.1\nTransfer-Encoding: chunked\n\n").chunked);
    EXPECT_TRUE(
        parseRequestHead("POST / HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\n").encoded);
    // Lengths that disagree or are no number are left to the library to refuse.
    EXPECT_TRUE(parseRequestHead("POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n")
                    .malformedLength);
    EXPECT_TRUE(parseRequestHead("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n").malformedLength);
    EXPECT_FALSE(parseRequestHead("GET / HTTP/1.1\r\n\r\n").hasBody());
    // Every Cookie header is kept, so the session is found whichever of them carries it.
    EXPECT_EQ(
        parseRequestHead("PUT / HTTP/1.1\r\ncookie: a=1\r\nCookie:  veldorn_session=t \r\n\r\n").cookies,
        "a=1; veldorn_session=t");
}

TEST(ChunkScanner, FindsTheEndOfABodyFedInPiecesAndCountsWhatItDecodesTo) {
    struct Case {
        const char* name;
        std::string raw;
        ChunkScanner::State state;
        std::size_t decoded;
    };
    const Case cases[] = {
        {"two chunks", "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", ChunkScanner::State::Complete, 11},
        {"trailers", "3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", ChunkScanner::State::Complete, 3},
        {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", ChunkScanner::State::Complete, 10},
        {"cut in the data", "A\r\n01234", ChunkScanner::State::NeedMore, 5},
        {"no size", "\r\nabc\r\n", ChunkScanner::State::Malformed, 0},
        {"size not hex", "zz\r\nabc\r\n", ChunkScanner::State::Malformed, 0},
        {"data longer than its size", "3\r\nabcdef\r\n0\r\n\r\n", ChunkScanner::State::Malformed, 3},
        {"endless size line", std::string(2000, '1'), ChunkScanner::State::Malformed, 0},
    };
    for (const auto& c : cases) {
        // Byte by byte, as the slowest client sends it, and all at once: the same outcome.
        ChunkScanner whole;
        EXPECT_EQ(whole.scan(c.raw), c.state) << c.name;
        EXPECT_EQ(whole.decoded(), c.decoded) << c.name;
        ChunkScanner pieces;
        ChunkScanner::State state = ChunkScanner::State::NeedMore;
        for (std::size_t n = 1; n <= c.raw.size() && state == ChunkScanner::State::NeedMore; ++n)
            state = pieces.scan(std::string_view(c.raw).substr(0, n));
        EXPECT_EQ(state, c.state) << c.name;
        if (c.state == ChunkScanner::State::Complete) {
            EXPECT_EQ(pieces.consumed(), c.raw.size()) << c.name;
        }
    }
}

} // namespace
} // namespace veldorn::server::http
