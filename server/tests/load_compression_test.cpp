// Workspace loads in gzip: when a client may have them, that each version is compressed once and
// kept, and that the compressed bytes are exactly the plain answer.
#include "core/gzip.h"
#include "http/accept_encoding.h"
#include "test_support.h"
#include "workspace/load_answer.h"

#include <atomic>
#include <random>
#include <zlib.h>

namespace veldorn::server::testing {
namespace {

std::string gunzip(const std::string& packed) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END) << "not one whole gzip member";
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the gzip member";
    inflateEnd(&z);
    return out;
}

TEST(AcceptEncoding, GzipOnlyWhenTheHeaderGivesItAWeightAboveZero) {
    const struct {
        const char* header;
        bool gzip;
    } cases[] = {
        {"", false},
        {"identity", false},
        {"br, deflate", false},
        {"gzip", true},
        {"gzip, deflate", true}, // what Qt sends
        {"GZip", true},
        {"x-gzip", true},
        {"deflate;q=0.5, gzip;q=1.0", true},
        {" gzip ; q=0.001 ", true},
        {"gzip;q=0", false},
        {"gzip; Q=0.000", false},
        {"gzip;q=0.", false},
        {"*", true},
        {"*;q=0", false},
        {"*, gzip;q=0", false}, // named refusal beats the wildcard
        {"gzip;q=0, *", false},
        {"gzip;q=0.5, gzip;q=0", false},
        {"gzip;q=banana", false}, // a weight that is no number grants nothing
        {"gzip;q=1.5", false},
        {"gzip;level=9", true}, // other parameters carry no weight
        {"gzipped, xgzip", false},
        {",, gzip ,", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::acceptsGzip(c.header), c.gzip) << '"' << c.header << '"';
}

TEST(GzipCompress, UnpacksToTheTextWhateverItsSizeAndKind) {
    std::mt19937 random(7);
    std::string noise(300'000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // Incompressible bytes make the output outgrow its first guess several times over.
    for (const std::string& text : {std::string(), std::string("{}"), std::string(1'000'000, 'a'), noise})
        for (const int level : {1, 6, 9})
            EXPECT_EQ(gunzip(gzipCompress(text, level)), text) << text.size() << " bytes at level " << level;
}

TEST(LoadAnswer, LoadsArrivingTogetherShareOneCompression) {
    const LoadAnswer answer(R"({"orders":[]})", 3);
    EXPECT_EQ(answer.plain(), R"({"snapshot":{"orders":[]},"version":3,"readOnly":false})");
    std::atomic<int> calls{0};
    const LoadAnswer::Compressor slow = [&](std::string_view plain) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // long enough for all to arrive
        return gzipCompress(plain, 1);
    };
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> loads;
    for (auto& s : seen)
        loads.emplace_back([&] { s = &answer.gzipped(slow); });
    for (auto& t : loads)
        t.join();
    EXPECT_EQ(calls, 1);
    for (const auto* s : seen)
        EXPECT_EQ(s, seen.front());
    EXPECT_EQ(gunzip(*seen.front()), answer.plain());
    EXPECT_EQ(answer.bytes(), answer.plain().size() + seen.front()->size());
}

TEST(LoadAnswer, AFailedCompressionIsTriedAgainByTheNextLoad) {
    const LoadAnswer answer("{}", 1);
    EXPECT_THROW((void)answer.gzipped([](std::string_view) -> std::string { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_EQ(answer.bytes(), answer.plain().size());
    EXPECT_EQ(gunzip(answer.gzipped([](std::string_view plain) { return gzipCompress(plain, 1); })),
              answer.plain());
}

class LoadCompressionTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        owner = std::make_unique<ApiClient>(server->client());
        owner->signUp("Лев", "lev@example.com");
    }
    // A load as sent by a client with that Accept-Encoding (none when null), the body as it came.
    Reply load(const char* acceptEncoding) {
        httplib::Client http("127.0.0.1", server->port());
        http.set_decompress(false);
        httplib::Headers headers{{"Cookie", *owner->cookie()}};
        if (acceptEncoding)
            headers.emplace("Accept-Encoding", acceptEncoding);
        const auto r = http.Get("/api/v1/workspace", headers);
        if (!r) {
            ADD_FAILURE() << "transport failure";
            return {};
        }
        return {r->status, r->body, r->headers};
    }
    void save(int version, int orders) {
        json::object snapshot = owner->workspace().at("snapshot").as_object();
        json::array list;
        for (int n = 1; n <= orders; ++n)
            list.push_back(orderJson({.number = n}));
        snapshot["orders"] = std::move(list);
        ASSERT_EQ(owner->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", version}})
                      .status,
                  200);
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<ApiClient> owner;
};

TEST_P(LoadCompressionTest, AGzipLoadUnpacksToExactlyThePlainAnswer) {
    save(1, 40);
    const Reply plain = load(nullptr);
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(plain.header("Content-Encoding"), "");
    EXPECT_EQ(plain.header("Vary"), "Accept-Encoding");
    EXPECT_NE(plain.body.find(R"("version":2)"), std::string::npos);

    const Reply packed = load("gzip, deflate");
    ASSERT_EQ(packed.status, 200);
    EXPECT_EQ(packed.header("Content-Encoding"), "gzip");
    EXPECT_EQ(packed.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed.header("Content-Type"), "application/json");
    EXPECT_EQ(packed.header("Content-Length"), std::to_string(packed.body.size()));
    EXPECT_LT(packed.body.size(), plain.body.size() / 4);
    EXPECT_EQ(gunzip(packed.body), plain.body);
}

TEST_P(LoadCompressionTest, AClientThatDoesNotTakeGzipGetsThePlainBytes) {
    const std::string plain = load(nullptr).body;
    ASSERT_FALSE(plain.empty());
    for (const char* header : {"", "identity", "gzip;q=0", "br", "deflate, gzip;q=0.000"}) {
        const Reply r = load(header);
        EXPECT_EQ(r.header("Content-Encoding"), "") << header;
        EXPECT_EQ(r.body, plain) << header;
    }
    EXPECT_EQ(server->snapshots().compressions(), 0u);
}

TEST_P(LoadCompressionTest, EachVersionIsCompressedOnceAndANewVersionAnew) {
    save(1, 5);
    const Reply first = load("gzip");
    const Reply second = load("gzip");
    EXPECT_EQ(server->snapshots().compressions(), 1u);
    EXPECT_EQ(second.body, first.body);

    save(2, 6);
    const Reply next = load("gzip");
    EXPECT_EQ(server->snapshots().compressions(), 2u);
    EXPECT_EQ(gunzip(next.body), load(nullptr).body);
    EXPECT_NE(gunzip(next.body), gunzip(first.body));
    (void)load("gzip");
    EXPECT_EQ(server->snapshots().compressions(), 2u);
}

TEST_P(LoadCompressionTest, GzipLoadsArrivingTogetherCompressTheVersionOnce) {
    save(1, 300);
    std::vector<std::string> bodies(6);
    std::vector<std::thread> loads;
    for (auto& body : bodies)
        loads.emplace_back([&] { body = load("gzip").body; });
    for (auto& t : loads)
        t.join();
    EXPECT_EQ(server->snapshots().compressions(), 1u);
    for (const auto& body : bodies)
        EXPECT_EQ(gunzip(body), load(nullptr).body);
}

TEST_P(LoadCompressionTest, AReadOnlyAnswerIsSentPlainAndSaysSo) {
    ASSERT_TRUE(server->store().setSuspended(server->store().findOrganization("lev@example.com")->id, true));
    const Reply r = load("gzip");
    EXPECT_EQ(r.header("Content-Encoding"), "");
    EXPECT_NE(r.body.find(R"("readOnly":true})"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, LoadCompressionTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
