// The public booking page of an organisation whose document is large, against the real executable,
// whose memory is watched from outside.
#include "child_server.h"
#include "test_support.h"

#include <chrono>
#include <thread>

namespace veldorn::server::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A member stores 40 MB (twenty million zeros under a key nothing reads); strangers then open the
// booking page four at once. The page reads only its own small record: each view answers at once and
// the server's memory hardly moves (reading the document per view took seconds and 900 MB each).
TEST(BookingPageMemory, ViewsOfAPageWithALargeDocumentNeitherReadNorHoldIt) {
    TestDatabase database(Backend::Sqlite);
    ChildServer child(VELDORN_SERVER_BINARY, {"--data-dir", database.folder(), "--database", database.url()},
                      database.folder() + "/server.log");
    ApiClient owner(child.port());
    owner.signUp("Тамара", "tamara@example.com");
    const json::object workspace = owner.workspace();
    json::object snapshot = workspace.at("snapshot").as_object();
    snapshot["bookingSettings"].as_object()["enabled"] = true;
    snapshot["bookingSettings"].as_object()["title"] = "Запись в мастерскую";
    std::string body =
        serializeJson(json::object{{"version", workspace.at("version")}, {"snapshot", snapshot}});
    std::string zeros = "\"junk\":[0";
    zeros.reserve(40'000'000);
    for (int i = 1; i < 20'000'000; ++i)
        zeros += ",0";
    zeros += "],";
    body.insert(body.find("\"snapshot\":{") + 12, zeros);
    zeros = {};
    ASSERT_GT(body.size(), 40'000'000u);
    ASSERT_EQ(owner.putRaw("/api/v1/workspace", body).status, 200);
    body = {};
    const std::string path =
        std::string(owner.team().at("organization").at("bookingUrl").as_string())
            .substr(std::string("http://127.0.0.1:").size() + std::to_string(child.port()).size());

    child.resetPeakMemory();
    const std::size_t before = child.memory("VmRSS");
    std::vector<Reply> pages(4);
    std::vector<double> seconds(4);
    std::vector<std::thread> visitors;
    for (std::size_t i = 0; i < pages.size(); ++i)
        visitors.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            pages[i] = ApiClient(child.port()).get(path);
            seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    for (auto& t : visitors)
        t.join();
    const std::size_t peak = child.memory("VmHWM");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].status, 200);
        EXPECT_NE(pages[i].body.find("<h1>Запись в мастерскую</h1>"), std::string::npos);
        EXPECT_LT(seconds[i], 2.0) << "view " << i;
    }
    std::printf("resident %.1f MiB before the views, high-water %.1f MiB after; slowest view %.3f s\n",
                static_cast<double>(before) / kMiB, static_cast<double>(peak) / kMiB,
                *std::max_element(seconds.begin(), seconds.end()));
    EXPECT_LT(peak, before + 16 * kMiB) << "high-water " << peak / kMiB << " MiB, before " << before / kMiB;
}

} // namespace
} // namespace veldorn::server::testing
