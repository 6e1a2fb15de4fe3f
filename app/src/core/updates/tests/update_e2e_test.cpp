// End to end: the server publishes a release signed with the development key; a macOS x64 client
// holding that key finds it, downloads and verifies it, and the host's handler gets the final path.
#include "installer_channel.h"
#include "installer_channel_handler.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_service.h"
#include "updates/update_routes.h"
#include "updates/updates_command.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sstream>
#include <thread>

namespace veldorn::updates {
namespace {

using namespace veldorn::updates::testing;
using namespace veldorn::testing;

// The server's update routes on loopback, stopped again when the test ends however it ends.
struct FeedServer {
    httplib::Server http;
    int port = 0;
    std::thread serving;

    explicit FeedServer(const QString& updatesDir) {
        server::updates::registerUpdateRoutes(http, updatesDir.toStdString());
        port = http.bind_to_any_port("127.0.0.1");
        if (port <= 0)
            return;
        serving = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::yield();
    }
    ~FeedServer() {
        http.stop();
        if (serving.joinable())
            serving.join();
    }
};

TEST(UpdateEndToEnd, PublishedReleaseIsFoundVerifiedAndHandedToTheHost) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QByteArray installer;
    for (int i = 0; installer.size() < 2'000'000; ++i)
        installer += QByteArray::number(i) + '\n';
    const QString installerPath = root.filePath(QStringLiteral("CRM Veldorn 1.1.dmg"));
    {
        QFile file(installerPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
    }

    // The publisher: two server commands' worth (the key already exists as the fixture).
    std::ostringstream out, err;
    const int published = server::updates::runUpdatesCommand(
        {"publish", "--key", VELDORN_UPDATE_TEST_KEY_FILE, "--platform", "macos", "--arch", "x64",
         "--version", "1.1.0", "--build", "7", "--notes", "Исправления", "--data-dir",
         root.filePath("data").toStdString(), installerPath.toStdString()},
        out, err);
    ASSERT_EQ(published, 0) << err.str();

    FeedServer feed(root.filePath("data/updates"));
    ASSERT_GT(feed.port, 0);

    // The host serves App's channel with the system opener replaced.
    QStringList opened;
    host::serveInstallerChannel([&](const QString& path) {
        opened.append(path);
        return true;
    });
    const struct HandlerReset {
        ~HandlerReset() {
            InstallerChannel::named(QString::fromLatin1(kInstallerChannelName)).setHandler({});
        }
    } handlerReset;

    UpdateServiceOptions options;
    options.target = UpdateTarget{QStringLiteral("macos"), QStringLiteral("x64")};
    options.runningBuild = 6;
    options.publicKeyBase64 = developmentKey().publicKeyBase64;
    options.temporaryRoot = root.filePath("tmp");
    QDir().mkpath(options.temporaryRoot);
    {
        UpdateService client(QStringLiteral("http://127.0.0.1:%1/").arg(feed.port), options);

        const std::optional<AppRelease> release = run(client.check()).take();
        ASSERT_TRUE(release.has_value());
        EXPECT_EQ(release->version(), "1.1.0");
        EXPECT_EQ(release->build(), 7);
        EXPECT_EQ(release->notes(), "Исправления");
        EXPECT_EQ(release->sizeBytes(), installer.size());
        EXPECT_EQ(release->sha256(), QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());

        run(client.downloadAndOpen(*release)).take();
    } // the client's connections close here, so the server stops at once

    ASSERT_EQ(opened.size(), 1);
    const QFileInfo handed(opened.first());
    EXPECT_EQ(handed.fileName(), "CRM Veldorn 1.1.dmg");
    EXPECT_TRUE(handed.dir().dirName().startsWith("crm-update-"));
    EXPECT_EQ(handed.dir().absolutePath(),
              QDir(options.temporaryRoot).absoluteFilePath(handed.dir().dirName()));
    QFile file(opened.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
}

} // namespace
} // namespace veldorn::updates
