// The verified download and the hand-off to the host, against a real HTTP server on loopback.
#include "installer_channel.h"
#include "scripted_http_server.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_exception.h"
#include "update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace veldorn::updates {
namespace {

using namespace veldorn::updates::testing;
using namespace veldorn::testing;

const QString kChannel = QStringLiteral("ru.veldorn.crm.tests/download");
const QByteArray kFilePath = "/api/v1/updates/files/veldorn-1.1.0.dmg";

QByteArray installerBytes() {
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300'000; ++i)
        bytes += QByteArray::number(i * 7919) + ',';
    return bytes;
}

json::object entryFor(const QByteArray& bytes, const char* url = "files/veldorn-1.1.0.dmg") {
    json::object entry = releaseJson(7);
    entry["url"] = url;
    entry["sizeBytes"] = bytes.size();
    entry["sha256"] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    return entry;
}

// One client with its own temporary root, server and host handler on the test channel.
struct Rig {
    QTemporaryDir temp;
    ScriptedHttpServer server;
    UpdateService service;
    MethodReply reply = MethodReply::success();
    QStringList openedPaths;

    Rig() : service(server.url(), options(temp.path())) {
        InstallerChannel::named(kChannel).setHandler(
            [this](const QString& method, const QVariant& arguments) {
                EXPECT_EQ(method, "openInstaller");
                EXPECT_EQ(arguments.toMap().keys(), QStringList{"path"});
                openedPaths.append(arguments.toMap().value("path").toString());
                return reply;
            });
    }
    ~Rig() { InstallerChannel::named(kChannel).setHandler({}); }

    static UpdateServiceOptions options(const QString& temporaryRoot) {
        UpdateServiceOptions options;
        options.target = UpdateTarget{QStringLiteral("macos"), QStringLiteral("x64")};
        options.channelName = kChannel;
        options.temporaryRoot = temporaryRoot;
        return options;
    }
    QStringList folders() const {
        return QDir(temp.path())
            .entryList({QStringLiteral("crm-update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList filesIn(const QString& folder) const {
        return QDir(temp.path() + '/' + folder).entryList(QDir::Files | QDir::Hidden);
    }
    // The UpdateException message, or "" on success.
    QString install(const json::object& entry) {
        try {
            run(service.downloadAndOpen(AppRelease::fromJson(entry))).take();
            return {};
        } catch (const UpdateException& error) {
            return error.message();
        }
    }
};

TEST(Download, RefusalsAndFailuresLeaveTheRightTraces) {
    const QByteArray bytes = installerBytes();
    const struct {
        const char* name;
        ScriptedReply response;
        std::function<void(json::object&)> change; // of the release entry
        const char* error;
        int folders;   // "crm-update-" folders made
        bool fileLeft; // any file remains in them
    } cases[] = {
        {"not_found", {404, "missing"}, {}, "Не удалось скачать обновление", 0, false},
        {"server_error", {500, bytes}, {}, "Не удалось скачать обновление", 0, false},
        {"stated_length_larger",
         {.status = 200, .body = bytes, .statedLength = bytes.size() + 1},
         {},
         "Размер обновления не совпадает",
         0,
         false},
        {"stated_length_smaller",
         {.status = 200, .body = bytes, .statedLength = bytes.size() - 1},
         {},
         "Размер обновления не совпадает",
         0,
         false},
        {"one_byte_more_unstated",
         {.status = 200, .body = bytes + "x", .omitLength = true},
         {},
         "Обновление скачалось не полностью",
         1,
         false},
        {"one_byte_less_unstated",
         {.status = 200, .body = bytes.chopped(1), .omitLength = true},
         {},
         "Обновление скачалось не полностью",
         1,
         false},
        {"much_longer_unstated",
         {.status = 200, .body = bytes + bytes + bytes, .omitLength = true},
         {},
         "Обновление скачалось не полностью",
         1,
         false},
        {"wrong_digest",
         {200, bytes},
         [](json::object& o) { o["sha256"] = std::string(64, '0'); },
         "Контрольная сумма обновления не совпадает",
         1,
         false},
        {"exact_unstated_accepted", {.status = 200, .body = bytes, .omitLength = true}, {}, "", 1, true},
        {"exact_stated_accepted", {200, bytes}, {}, "", 1, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.server.serve("GET", kFilePath, c.response);
        json::object entry = entryFor(bytes);
        if (c.change)
            c.change(entry);

        EXPECT_EQ(rig.install(entry), QString::fromUtf8(c.error)) << c.name;
        const QStringList made = rig.folders();
        EXPECT_EQ(made.size(), c.folders) << c.name;
        for (const QString& folder : made)
            EXPECT_EQ(!rig.filesIn(folder).isEmpty(), c.fileLeft) << c.name;
        EXPECT_EQ(rig.openedPaths.size(), c.error[0] ? 0 : 1) << c.name;
    }
}

TEST(Download, HandsTheVerifiedFileOverUnderItsFinalName) {
    const QByteArray bytes = installerBytes();
    Rig rig;
    rig.server.serve("GET", kFilePath, {200, bytes});
    ASSERT_EQ(rig.install(entryFor(bytes)), "");

    ASSERT_EQ(rig.openedPaths.size(), 1);
    const QString path = rig.openedPaths.first();
    const QStringList made = rig.folders();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(path, rig.temp.path() + '/' + made.first() + "/veldorn-1.1.0.dmg");
    EXPECT_EQ(rig.filesIn(made.first()), QStringList{"veldorn-1.1.0.dmg"}) << "no .part left beside it";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    // The download carries no header or cookie of the application's own.
    ASSERT_EQ(rig.server.requests().size(), 1);
    EXPECT_EQ(rig.server.requests().first().path, kFilePath);
    EXPECT_FALSE(rig.server.requests().first().hasHeader("cookie"));
    EXPECT_NE(rig.server.requests().first().header("accept"), "application/json");
}

TEST(Download, EachAttemptUsesANewFolder) {
    const QByteArray bytes = installerBytes();
    Rig rig;
    rig.server.serve("GET", kFilePath, {.status = 200, .body = bytes + "x", .omitLength = true});
    EXPECT_EQ(rig.install(entryFor(bytes)), "Обновление скачалось не полностью");
    rig.server.serve("GET", kFilePath, {200, bytes});
    EXPECT_EQ(rig.install(entryFor(bytes)), "");
    EXPECT_EQ(rig.install(entryFor(bytes)), "");

    EXPECT_EQ(rig.folders().size(), 3);
    ASSERT_EQ(rig.openedPaths.size(), 2);
    EXPECT_NE(QFileInfo(rig.openedPaths[0]).path(), QFileInfo(rig.openedPaths[1]).path());
    for (const QString& path : rig.openedPaths)
        EXPECT_FALSE(path.endsWith(".part")) << path.toStdString();
}

TEST(Download, HostAnswersBecomeTheRightFailures) {
    const QByteArray bytes = installerBytes();
    const struct {
        const char* name;
        std::optional<MethodReply> reply; // none: no handler at all
        const char* message;              // UpdateException message; nullptr: a ChannelError
    } cases[] = {
        {"error_with_message",
         MethodReply::error("invalid_file", QStringLiteral("Установщик macOS не найден")),
         "Установщик macOS не найден"},
        {"error_without_message", MethodReply::error("open_failed", std::nullopt),
         "Не удалось открыть установщик"},
        {"not_implemented", MethodReply::notImplemented(), nullptr},
        {"no_handler", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.server.serve("GET", kFilePath, {200, bytes});
        if (c.reply)
            rig.reply = *c.reply;
        else
            InstallerChannel::named(kChannel).setHandler({});
        try {
            run(rig.service.downloadAndOpen(AppRelease::fromJson(entryFor(bytes)))).take();
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const UpdateException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message ? c.message : "<channel error>"))
                << c.name;
        } catch (const ChannelError& error) {
            EXPECT_FALSE(c.message) << c.name;
            EXPECT_EQ(describeFailure(error),
                      "Нет обработчика метода openInstaller на канале ru.veldorn.crm.tests/download");
        }
        // The verified installer stays where it is whatever the host said.
        const QStringList made = rig.folders();
        ASSERT_EQ(made.size(), 1) << c.name;
        EXPECT_EQ(rig.filesIn(made.first()), QStringList{"veldorn-1.1.0.dmg"}) << c.name;
    }
}

TEST(Download, OnlyAPlainFileNameBecomesAPath) {
    const QByteArray bytes = installerBytes();
    const struct {
        const char* url;
        const char* name; // nullptr: refused before any request
    } cases[] = {
        {"files/veldorn-1.1.0.dmg", "veldorn-1.1.0.dmg"},
        {"files/mac/x64/veldorn%201.1.dmg", "veldorn 1.1.dmg"},
        {"files/%D0%BA%D1%80%D0%BC.pkg", "крм.pkg"},
        {"files/", nullptr},
        {"files/a%2Fb.dmg", nullptr},
        {"files/a%5Cb.dmg", nullptr},
        {"files/%2E%2E", nullptr},
        {"files/%2e", nullptr},
        {"files/sub/%2E%2E", nullptr},
        {"files/a%00.dmg", nullptr},
    };
    for (const auto& c : cases) {
        Rig rig;
        const QByteArray path = "/api/v1/updates/" + QByteArray(c.url);
        rig.server.serve("GET", path, {200, bytes});
        const QString error = rig.install(entryFor(bytes, c.url));
        if (!c.name) {
            EXPECT_EQ(error, "Не удалось скачать обновление") << c.url;
            EXPECT_TRUE(rig.server.requests().isEmpty()) << c.url;
            EXPECT_TRUE(rig.folders().isEmpty()) << c.url;
            continue;
        }
        EXPECT_EQ(error, "") << c.url;
        ASSERT_EQ(rig.openedPaths.size(), 1) << c.url;
        EXPECT_EQ(QFileInfo(rig.openedPaths.first()).fileName(), QString::fromUtf8(c.name)) << c.url;
        EXPECT_EQ(QFileInfo(rig.openedPaths.first()).dir().dirName(), rig.folders().value(0)) << c.url;
    }
}

TEST(Download, UnreachableServerIsTheClientsOwnFailure) {
    const QByteArray bytes = installerBytes();
    QTemporaryDir temp;
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    UpdateService service(QStringLiteral("http://127.0.0.1:%1").arg(port), Rig::options(temp.path()));
    try {
        run(service.downloadAndOpen(AppRelease::fromJson(entryFor(bytes)))).take();
        ADD_FAILURE() << "the download did not fail";
    } catch (const TransportError& failure) {
        // The user reads it in the update dialog: Russian, and what to do.
        EXPECT_STREQ(failure.what(),
                     "Нет соединения с сервером. Проверьте подключение к интернету и попробуйте ещё раз.");
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

} // namespace
} // namespace veldorn::updates
