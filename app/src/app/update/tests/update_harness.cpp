#include "update_harness.h"

#include "support/manifest_signing.h"

#include <QCryptographicHash>

namespace veldorn::updates::testing {
namespace {

const QString kChannel = QStringLiteral("ru.veldorn.crm.tests/gate");
const QByteArray kInstaller(20'000, 'p');
const QByteArray kInstallerPath = "/api/v1/updates/files/veldorn-1.1.0.pkg";

QByteArray manifest(bool mandatory, const char* notes) {
    json::object entry = releaseJson(7, "1.1.0");
    entry["url"] = "files/veldorn-1.1.0.pkg";
    entry["sizeBytes"] = kInstaller.size();
    entry["sha256"] = QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex().toStdString();
    entry["mandatory"] = mandatory;
    entry["notes"] = notes;
    return signedEnvelope(manifestPayload(json::array{entry}), developmentKey());
}

} // namespace

UpdateHarness::UpdateHarness(QObject* parent) : QObject(parent) {
    InstallerChannel::named(kChannel).setHandler([this](const QString&, const QVariant&) {
        ++m_handOffs;
        return MethodReply::success();
    });
}

UpdateHarness::~UpdateHarness() {
    InstallerChannel::named(kChannel).setHandler({});
}

UpdateService* UpdateHarness::serviceFor(const QString& scenario) {
    delete m_server;
    m_server = new veldorn::testing::ScriptedHttpServer(this);
    // "none": the manifest was never published, so its address is unknown to the server.
    m_server->answerUnexpectedWith({404, "not found"});
    m_handOffs = 0;
    const QByteArray manifestPath = "/api/v1/updates/manifest.json";
    QString base = m_server->url();
    if (scenario == QLatin1String("optional"))
        m_server->serve("GET", manifestPath, {200, manifest(false, "  Быстрее и надёжнее.  ")});
    else if (scenario == QLatin1String("mandatory"))
        m_server->serve("GET", manifestPath, {200, manifest(true, "Важное исправление.")});
    else if (scenario == QLatin1String("blankNotes"))
        m_server->serve("GET", manifestPath, {200, manifest(false, " \n\t ")});
    else if (scenario == QLatin1String("unavailable"))
        m_server->serve("GET", manifestPath, {503, ""});
    else if (scenario == QLatin1String("broken"))
        m_server->serve("GET", manifestPath,
                        {200, signedEnvelope("{\"schema\":2,\"releases\":[]}", developmentKey())});
    else if (scenario == QLatin1String("unreachable"))
        base = QStringLiteral("http://127.0.0.1:%1").arg(veldorn::testing::closedPort());
    setInstallerServed(true);

    UpdateServiceOptions options;
    options.target = UpdateTarget{QStringLiteral("macos"), QStringLiteral("x64")};
    options.publicKeyBase64 = developmentKey().publicKeyBase64;
    options.channelName = kChannel;
    options.temporaryRoot = m_temp.path();
    return new UpdateService(base, options, this);
}

void UpdateHarness::setInstallerServed(bool served) {
    m_server->serve("GET", kInstallerPath,
                    served ? veldorn::testing::ScriptedReply{200, kInstaller}
                           : veldorn::testing::ScriptedReply{500, "down"});
}

int UpdateHarness::manifestRequests() const {
    int count = 0;
    for (const veldorn::testing::RecordedRequest& request : m_server->requests())
        count += request.path.endsWith("manifest.json") ? 1 : 0;
    return count;
}

} // namespace veldorn::updates::testing
