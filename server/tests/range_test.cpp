// Range requests against every route that answers with a body: each answer is sent whole, carries
// exactly the bytes it declares and nothing of another organisation.
#include "raw_connection.h"
#include "test_support.h"
#include "updates/update_feed.h"
#include "updates/update_key.h"
#include "updates/update_routes.h"

#include <filesystem>
#include <fstream>

namespace veldorn::server::testing {
namespace {

// `status` stays 0 when no complete answer head was received. `body` is everything after the blank
// line, whatever length the server declared.
struct RawAnswer {
    int status = 0;
    std::string head;
    std::string body;
    // Looks a header up without regard to case and returns the first match, less its leading
    // spaces, or nullopt if there is none.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
        std::string lowered(name);
        for (char& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Starting at the first line break skips the status line. `at` points at the break before
        // the line being examined, hence the +2 throughout.
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            // The last header has no break after it, because `fetch` cuts the head before the
            // blank line. `end` is then npos, the count passed to substr is larger than what
            // remains and is clamped to it, and the loop ends after this line.
            const std::size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end - at - 2);
            const auto colon = line.find(':');
            std::string field = line.substr(0, colon);
            for (char& c : field)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (colon != std::string::npos && field == lowered)
                return line.substr(line.find_first_not_of(' ', colon + 1));
            at = end;
        }
        return std::nullopt;
    }
};

// One request on a connection of its own, read until the server closes it: everything the server
// wrote is in the answer, including anything past the length it declared.
RawAnswer fetch(int port, const std::string& path, const std::string& extraHeaders) {
    RawConnection connection(port);
    // `extraHeaders` is spliced in as it stands, so each header in it must end with its own CRLF.
    // "Connection: close" makes the server end the connection; without it the read could wait for
    // the socket timeout.
    connection.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                    "Connection: close\r\n\r\n");
    const std::string text = connection.readToClose();
    RawAnswer answer;
    const auto end = text.find("\r\n\r\n");
    // "HTTP/1.1 200" is 12 characters long with the code at offset 9, so a shorter text holds no
    // full status.
    if (end == std::string::npos || text.size() < 12)
        return answer;
    answer.status = std::atoi(text.c_str() + 9);
    answer.head = text.substr(0, end);
    answer.body = text.substr(end + 4);
    return answer;
}

TEST(RangeRequests, EveryRouteAnswersWholeWhateverRangeIsAsked) {
    TestServer server(Backend::Sqlite);
    // Another shop with something to steal: a large book and a live session.
    ApiClient other = server.client();
    other.signUp("Чужой сервис", "other@example.com");
    json::object theirs = other.workspace().at("snapshot").as_object();
    json::array orders;
    for (int n = 1; n <= 400; ++n)
        orders.push_back(orderJson({.number = n, .clientName = "ЧУЖОЙ-КЛИЕНТ-" + std::to_string(n)}));
    theirs["orders"] = std::move(orders);
    ASSERT_EQ(other.put("/api/v1/workspace", json::object{{"snapshot", theirs}, {"version", 1}}).status, 200);
    // Has the server produce the large answer once before the other shop's requests, so that there
    // are foreign bytes which could turn up in them.
    ASSERT_EQ(other.get("/api/v1/workspace").status, 200);
    // Keeps just the value after "=", so that the session would be found in a body even without
    // the cookie's name.
    const std::string theirSession = other.cookie()->substr(other.cookie()->find('=') + 1);

    // A stranger's own small shop, and a published installer.
    ApiClient me = server.client();
    me.signUp("Свой сервис", "me@example.com");
    // The booking URL is absolute; dropping as many characters as `publicUrl` has leaves the path
    // that the request line needs.
    const std::string bookingPath = std::string(me.team().at("organization").at("bookingUrl").as_string())
                                        .substr(server.config().publicUrl.size());
    const auto feed = updates::updatesDir(server.config());
    const auto installer = std::filesystem::path(server.config().dataDir) / "crm-setup.exe";
    // The stream is a temporary, closed at the end of this statement, so all 5000 bytes are on
    // disk before the release is published.
    std::ofstream(installer, std::ios::binary) << std::string(5000, 'x');
    (void)updates::publishRelease(feed, updates::generateKeyPair(),
                                  {installer, "windows", "x64", "1.1", 7, false, ""});

    const std::string cookie = "Cookie: " + *me.cookie() + "\r\n";
    const std::pair<std::string, std::string> routes[] = {
        {"/api/v1/workspace", cookie},
        {"/api/v1/workspace", cookie + "Accept-Encoding: gzip\r\n"},
        {"/api/team", cookie},
        {"/healthz", ""},
        {"/api/v1/updates/manifest.json", ""},
        {"/api/v1/updates/files/crm-setup.exe", ""},
        {bookingPath, ""},
        {"/no-such-page", ""},
    };
    // Ranges inside, past and counted from the end of a body, several at once, reversed,
    // malformed, in another unit, and one starting at the largest 64-bit number. "bytes=4000-4001"
    // lies within the 5000-byte installer but beyond a short body.
    const char* ranges[] = {"bytes=4000-4001", "bytes=0-9",    "bytes=999999-", "bytes=-5",
                            "bytes=0-1,5-9",   "bytes=0-0,-1", "bytes=9-0",     "bytes=abc",
                            "items=0-1",       "bytes=18446744073709551615-"};
    for (const auto& [path, headers] : routes) {
        // The same request without a range is the yardstick, so a route that answers 404 must go
        // on answering 404.
        const RawAnswer whole = fetch(server.port(), path, headers);
        ASSERT_NE(whole.status, 0) << path;
        for (const char* range : ranges) {
            SCOPED_TRACE(path + " with Range: " + range);
            const RawAnswer answer =
                fetch(server.port(), path, headers + "Range: " + range + "\r\nIf-Range: x\r\n");
            // Equality with the plain answer excludes a switch to 206 or 416 for any of the
            // ranges.
            EXPECT_EQ(answer.status, whole.status);
            EXPECT_FALSE(answer.header("Content-Range"));
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(answer.header("Content-Length"));
            // The body was read until the connection closed, so bytes sent beyond the declared
            // length make the two numbers differ, just as a truncated body does.
            EXPECT_EQ(*answer.header("Content-Length"), std::to_string(answer.body.size()));
            if (path != bookingPath) // the booking form carries a fresh token each time
                EXPECT_EQ(answer.body, whole.body);
            // These two searches also cover the booking page, which is exempt from the comparison
            // above. Every foreign order carries this marker in its client name, so a fragment
            // from the middle of the book would probably show it.
            EXPECT_EQ(answer.body.find("ЧУЖОЙ-КЛИЕНТ"), std::string::npos);
            EXPECT_EQ(answer.body.find(theirSession), std::string::npos);
        }
    }
}

} // namespace
} // namespace veldorn::server::testing
