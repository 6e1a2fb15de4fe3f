// The gate's single check and the prompt's install flow, driven without a window.
#include "scripted_http_server.h"
#include "support/manifest_signing.h"
#include "task_runner.h"
#include "update_gate_model.h"
#include "update_service.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veldorn::updates {
namespace {

using namespace veldorn::updates::testing;
using namespace veldorn::testing;

const QString kChannel = QStringLiteral("ru.veldorn.crm.tests/models");
const QByteArray kManifestPath = "/api/v1/updates/manifest.json";

UpdateServiceOptions options(const QString& temporaryRoot) {
    UpdateServiceOptions options;
    options.target = UpdateTarget{QStringLiteral("macos"), QStringLiteral("x64")};
    options.publicKeyBase64 = developmentKey().publicKeyBase64;
    options.channelName = kChannel;
    options.temporaryRoot = temporaryRoot;
    return options;
}

TEST(UpdateGateModel, ChecksOnceAfterTheFirstFrameAndOffersTheRelease) {
    ScriptedHttpServer server;
    server.serve(
        "GET", kManifestPath,
        {200, signedEnvelope(manifestPayload(json::array{releaseJson(7, "1.1.0")}), developmentKey())});
    UpdateService service(server.url(), options({}));
    UpdateGateModel gate;
    gate.setService(&service);

    gate.frameDrawn(); // a frame before the gate was scheduled starts nothing
    EXPECT_EQ(gate.state(), UpdateGateModel::State::NotScheduled);
    gate.schedule();
    EXPECT_TRUE(gate.waitingForFrame());
    gate.schedule();
    gate.frameDrawn();
    gate.frameDrawn();
    gate.schedule();
    EXPECT_EQ(gate.state(), UpdateGateModel::State::Checked);

    ASSERT_TRUE(waitUntil([&] { return gate.offer() != nullptr; }));
    EXPECT_EQ(gate.offer()->title(), "Доступна версия 1.1.0");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(UpdateGateModel, FailedOrEmptyChecksOfferNothing) {
    for (const ScriptedReply& response :
         {ScriptedReply{404, ""}, ScriptedReply{503, ""}, ScriptedReply{500, ""}, ScriptedReply{200, "{}"},
          ScriptedReply{200, signedEnvelope(manifestPayload({}), developmentKey())}}) {
        ScriptedHttpServer server;
        server.serve("GET", kManifestPath, response);
        UpdateService service(server.url(), options({}));
        UpdateGateModel gate;
        gate.setService(&service);
        QSignalSpy offers(&gate, &UpdateGateModel::offerChanged);
        gate.schedule();
        gate.frameDrawn();
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(gate.offer(), nullptr) << response.status;
        EXPECT_EQ(offers.count(), 0) << response.status;
    }
}

struct PromptRig {
    QTemporaryDir temp;
    ScriptedHttpServer server;
    UpdateService service{server.url(), options(temp.path())};
    int handOffs = 0;
    const QByteArray bytes = QByteArray(5000, 'i');

    PromptRig() {
        server.serve("GET", "/api/v1/updates/files/crm.pkg", {200, bytes});
        InstallerChannel::named(kChannel).setHandler([this](const QString&, const QVariant&) {
            ++handOffs;
            return MethodReply::success();
        });
    }
    ~PromptRig() { InstallerChannel::named(kChannel).setHandler({}); }

    AppRelease release(bool mandatory, const QByteArray& digestOf, const char* notes = "  Быстрее  \n") {
        json::object entry = releaseJson(7, "1.1.0");
        entry["url"] = "files/crm.pkg";
        entry["sizeBytes"] = bytes.size();
        entry["sha256"] =
            QCryptographicHash::hash(digestOf, QCryptographicHash::Sha256).toHex().toStdString();
        entry["mandatory"] = mandatory;
        entry["notes"] = notes;
        return AppRelease::fromJson(entry);
    }
};

TEST(UpdatePromptModel, ShowsTheReleaseTexts) {
    PromptRig rig;
    const UpdatePromptModel optional(&rig.service, rig.release(false, rig.bytes));
    EXPECT_EQ(optional.title(), "Доступна версия 1.1.0");
    EXPECT_EQ(optional.message(), "Можно установить обновление сейчас.");
    EXPECT_EQ(optional.notes(), "Быстрее");
    EXPECT_EQ(optional.installText(), "Установить");
    const UpdatePromptModel mandatory(&rig.service, rig.release(true, rig.bytes, " \t\n "));
    EXPECT_EQ(mandatory.message(), "Это обязательное обновление.");
    EXPECT_EQ(mandatory.notes(), "");
}

TEST(UpdatePromptModel, InstallRunsBusyThenClosesOrShowsTheError) {
    const struct {
        const char* name;
        bool mandatory;
        bool goodDigest;
        bool closes;
        const char* error;
    } cases[] = {
        {"optional_success", false, true, true, ""},
        {"mandatory_success_stays_open", true, true, false, ""},
        {"optional_failure", false, false, false, "Контрольная сумма обновления не совпадает"},
        {"mandatory_failure", true, false, false, "Контрольная сумма обновления не совпадает"},
    };
    for (const auto& c : cases) {
        PromptRig rig;
        UpdatePromptModel prompt(&rig.service, rig.release(c.mandatory, c.goodDigest ? rig.bytes : "other"));
        QSignalSpy closes(&prompt, &UpdatePromptModel::closeRequested);
        prompt.install();
        EXPECT_TRUE(prompt.busy()) << c.name;
        EXPECT_EQ(prompt.installText(), "Скачиваем...") << c.name;
        prompt.install(); // ignored while busy
        ASSERT_TRUE(waitUntil([&] { return !prompt.busy() || closes.count() > 0; })) << c.name;
        EXPECT_EQ(closes.count(), c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(prompt.errorText(), QString::fromUtf8(c.error)) << c.name;
        EXPECT_EQ(rig.handOffs, c.goodDigest ? 1 : 0) << c.name;
        EXPECT_EQ(rig.server.requests().size(), 1) << c.name;
    }
}

TEST(UpdatePromptModel, RetryClearsTheErrorAndAClosedPromptIsLeftAlone) {
    PromptRig rig;
    UpdatePromptModel prompt(&rig.service, rig.release(true, rig.bytes));
    rig.server.serve("GET", "/api/v1/updates/files/crm.pkg", {500, ""});
    prompt.install();
    ASSERT_TRUE(waitUntil([&] { return !prompt.busy(); }));
    EXPECT_EQ(prompt.errorText(), "Не удалось скачать обновление");

    rig.server.serve("GET", "/api/v1/updates/files/crm.pkg", {200, rig.bytes});
    prompt.install();
    EXPECT_EQ(prompt.errorText(), "") << "cleared as the attempt starts";
    ASSERT_TRUE(waitUntil([&] { return !prompt.busy(); }));
    EXPECT_EQ(rig.handOffs, 1);

    // Closed while working: the hand-off still happens, but the prompt is not touched afterwards.
    UpdatePromptModel optional(&rig.service, rig.release(false, rig.bytes));
    QSignalSpy closes(&optional, &UpdatePromptModel::closeRequested);
    optional.install();
    optional.markClosed();
    ASSERT_TRUE(waitUntil([&] { return rig.handOffs == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(closes.count(), 0);
    EXPECT_TRUE(optional.busy());
}

} // namespace
} // namespace veldorn::updates
