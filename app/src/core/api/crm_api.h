#pragma once

#include "veldorn/domain/json.h"
#include "veldorn/domain/workspace.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QNetworkAccessManager;

namespace veldorn {

// The application's one client of the backend's REST interface. It keeps the session cookie that
// sign-in and registration receive and sends it with every later call except the account calls.
// Every call is a coroutine on the caller's (UI) thread; several may be in flight at once.
// A failed answer raises ApiException; a transport failure raises TransportError. A request that a
// stale keep-alive connection or a 408 kept from the server is sent once more on a new connection.
class CrmApi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one client is made at start-up")

public:
    // Keeps the address with one trailing "/" removed. Sends nothing.
    explicit CrmApi(const QString& baseUrl, QObject* parent = nullptr);
    ~CrmApi() override;

    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    // "name=value" of the session cookie, or none before sign-in and after sign-out.
    [[nodiscard]] std::optional<QString> cookie() const { return m_cookie; }

    // Account calls. Sign-in and registration catch the session cookie; none of these four sends it.
    [[nodiscard]] QCoro::Task<void> signIn(QString email, QString password);
    [[nodiscard]] QCoro::Task<void> signUp(QString email, QString name, QString password);
    // Forgets the cookie once the request is over, whatever the answer (and on a transport failure).
    [[nodiscard]] QCoro::Task<void> signOut();
    [[nodiscard]] QCoro::Task<void> requestPasswordReset(QString email);

    // The workspace document with its version; any broken record reads as invalid server data. The
    // answer is read off the UI thread.
    [[nodiscard]] QCoro::Task<Workspace> loadWorkspace();
    // The body of a save: the whole document under the version the caller holds. Pure and safe on any
    // thread, so a caller writes a large document away from the UI thread.
    [[nodiscard]] static QByteArray workspaceSaveBody(const json::object& snapshot, std::int64_t version);
    // Sends a body made by workspaceSaveBody; gives the server's new version.
    [[nodiscard]] QCoro::Task<std::int64_t> sendWorkspaceSave(QByteArray body);
    // Both in one: the body written off the UI thread, then sent.
    [[nodiscard]] QCoro::Task<std::int64_t> saveWorkspace(std::shared_ptr<const json::object> snapshot,
                                                          std::int64_t version);

    // What the operations route answered: the version that holds the operation, whether this sending
    // applied it (false: an earlier sending of the same id did, and nothing changed now), and the
    // numbers the server gave new orders, by order id.
    struct OperationAnswer {
        std::int64_t version = 0;
        bool applied = false;
        std::map<std::string, std::int64_t> numbers;
    };
    // The body of a save as record changes under one operation id. Pure and safe on any thread.
    [[nodiscard]] static QByteArray operationsBody(const QString& operationId, const json::array& changes);
    // Sends a body made by operationsBody. A refused operation raises ApiException with the status
    // (409: a fact no longer held; 404: a server without the route).
    [[nodiscard]] QCoro::Task<OperationAnswer> sendOperations(QByteArray body);
    // The changes after version `since`, oldest first, or `reload` when the whole workspace must be
    // loaded instead.
    struct WorkspaceChanges {
        std::int64_t version = 0;
        bool reload = false;
        json::array changes;
    };
    [[nodiscard]] QCoro::Task<WorkspaceChanges> loadChanges(std::int64_t since);

    [[nodiscard]] QCoro::Task<std::vector<json::object>> loadAppointments();
    [[nodiscard]] QCoro::Task<void> markAppointmentsRead();
    [[nodiscard]] QCoro::Task<void> updateAppointment(QString appointmentId, QString status);

    [[nodiscard]] QCoro::Task<json::object> loadTeam();
    [[nodiscard]] QCoro::Task<void> inviteTeamMember(QString email, QString role);
    // The new address that now waits for confirmation through the link sent to it, when the changes
    // asked for one (the server answers with {"emailChange": {"email": ...}}); none otherwise.
    [[nodiscard]] QCoro::Task<std::optional<QString>> updateTeamMember(QString memberId, json::object changes);
    [[nodiscard]] QCoro::Task<void> revokeTeamInvitation(QString invitationId);
    [[nodiscard]] QCoro::Task<void> createLocation(QString name, QString address, QString phone,
                                                   QString workHours);
    [[nodiscard]] QCoro::Task<void> updateLocation(QString locationId, json::object changes);

private:
    QString m_baseUrl;
    QNetworkAccessManager* m_client; // owned as a child
    std::optional<QString> m_cookie;
};

} // namespace veldorn
