// The release check against a real HTTP server on loopback.
#include "scripted_http_server.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_exception.h"
#include "update_service.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace veldorn::updates {
namespace {

using namespace veldorn::updates::testing;
using namespace veldorn::testing;

const QByteArray kManifestPath = "/api/v1/updates/manifest.json";

UpdateServiceOptions macOptions() {
    UpdateServiceOptions options;
    options.target = UpdateTarget{QStringLiteral("macos"), QStringLiteral("x64")};
    options.runningBuild = 6;
    options.publicKeyBase64 = developmentKey().publicKeyBase64;
    return options;
}

QByteArray manifestBody(std::int64_t build) {
    return signedEnvelope(manifestPayload(json::array{releaseJson(build, "1.1.0")}), developmentKey());
}

TEST(UpdateCheck, AnswersByStatus) {
    const struct {
        const char* name;
        ScriptedReply response;
        std::optional<qint64> build; // the release found
        const char* error = nullptr; // UpdateException message
    } cases[] = {
        {"ok_newer", {200, manifestBody(7)}, 7},
        {"ok_not_newer", {200, manifestBody(6)}, std::nullopt},
        {"not_published", {404, "no"}, std::nullopt},
        {"unavailable", {503, ""}, std::nullopt},
        {"server_error", {500, manifestBody(7)}, std::nullopt, "Не удалось проверить обновления"},
        {"unauthorised", {401, ""}, std::nullopt, "Не удалось проверить обновления"},
        {"no_content", {204, ""}, std::nullopt, "Не удалось проверить обновления"},
        {"broken_manifest",
         {200, "{\"payload\":\"e30=\",\"signature\":\"e30=\"}"},
         std::nullopt,
         "Манифест обновлений повреждён"},
    };
    for (const auto& c : cases) {
        ScriptedHttpServer server;
        server.serve("GET", kManifestPath, c.response);
        UpdateService service(server.url(), macOptions());
        try {
            const std::optional<AppRelease> found = run(service.check()).take();
            EXPECT_FALSE(c.error) << c.name << ": no error raised";
            ASSERT_EQ(found.has_value(), c.build.has_value()) << c.name;
            if (found) {
                EXPECT_EQ(found->build(), *c.build) << c.name;
            }
        } catch (const UpdateException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.error ? c.error : "")) << c.name;
        }
        EXPECT_EQ(server.requests().size(), 1) << c.name;
    }
}

TEST(UpdateCheck, SendsOneGetWithAcceptAndNoCookie) {
    for (const QString& suffix : {QString(), QStringLiteral("/")}) {
        ScriptedHttpServer server;
        ScriptedReply response{200, manifestBody(7)};
        response.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=secret; Path=/"));
        server.serve("GET", kManifestPath, response);
        UpdateService service(server.url() + suffix, macOptions());
        EXPECT_EQ(service.updatesBaseUrl().toString(), server.url() + "/api/v1/updates/");

        ASSERT_TRUE(run(service.check()).take().has_value());
        ASSERT_TRUE(run(service.check()).take().has_value());
        ASSERT_EQ(server.requests().size(), 2);
        for (const RecordedRequest& request : server.requests()) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.path, kManifestPath);
            EXPECT_EQ(request.header("accept"), "application/json");
            EXPECT_FALSE(request.hasHeader("cookie"));
            EXPECT_FALSE(request.hasHeader("authorization"));
        }
    }
}

TEST(UpdateCheck, BuildWithoutTargetAsksNothing) {
    ScriptedHttpServer server;
    server.serve("GET", kManifestPath, {200, manifestBody(7)});
    UpdateService service(server.url(), [] {
        UpdateServiceOptions options = macOptions();
        options.target = std::nullopt;
        return options;
    }());
    EXPECT_FALSE(run(service.check()).take().has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(UpdateCheck, UnreachableServerIsATransportFailure) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    UpdateService service(QStringLiteral("http://127.0.0.1:%1").arg(port), macOptions());
    EXPECT_THROW((void)run(service.check()).take(), TransportError);
}

TEST(UpdateCheck, BaseAddressKeepsItsPathAndDropsOneSlash) {
    const struct {
        const char* base;
        const char* updates;
    } cases[] = {
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787/api/v1/updates/"},
        {"http://127.0.0.1:8787/", "http://127.0.0.1:8787/api/v1/updates/"},
        {"https://crm.example/backend", "https://crm.example/backend/api/v1/updates/"},
        {"https://crm.example/backend/", "https://crm.example/backend/api/v1/updates/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateService::updatesBaseUrl(QString::fromLatin1(c.base)).toString(), c.updates) << c.base;
}

} // namespace
} // namespace veldorn::updates
