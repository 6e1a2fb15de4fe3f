#pragma once

#include "crm_api.h"
#include "order_board.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <functional>
#include <optional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>
#include <veldorn/domain/appointment.h>
#include <veldorn/domain/json.h>
#include <veldorn/domain/team.h>

namespace veldorn {

// What every section of the workspace shares: the loaded workspace (as an OrderBoard: the records,
// their newest-first sequence and search index), the appointments and the team loaded beside it, the
// signed-in user, and the road by which a change reaches the server: as record changes under one
// operation id (saveChange), or, for what replaces the document and for an older server, the whole
// document (saveSnapshot). While live, it follows other desks' changes.
// Sections report through showActionMessage(); the window's message bar listens to actionMessage().
class WorkspaceSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veldorn::CrmApi* api READ api WRITE setApi NOTIFY apiChanged REQUIRED)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY userChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace NOTIFY stateChanged)
    Q_PROPERTY(bool readOnly READ isReadOnly NOTIFY stateChanged)
    Q_PROPERTY(bool canChange READ canChange NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString organizationName READ organizationName NOTIFY stateChanged)
    Q_PROPERTY(QString shownOrganizationName READ shownOrganizationName NOTIFY stateChanged)
    Q_PROPERTY(qlonglong version READ version NOTIFY stateChanged)
    // The theme in use, as the window's switch sets it (the settings section shows it).
    Q_PROPERTY(bool isDark READ isDark WRITE setDark NOTIFY themeChanged)
    // While live and a workspace is held, other desks' changes are fetched every pollInterval ms
    // when no save runs; sign-out stops it.
    Q_PROPERTY(bool live READ isLive WRITE setLive NOTIFY liveChanged)

public:
    explicit WorkspaceSession(QObject* parent = nullptr);
    ~WorkspaceSession() override;

    [[nodiscard]] CrmApi* api() const { return m_api; }
    void setApi(CrmApi* api);
    [[nodiscard]] QString userName() const { return m_userName; }
    void setUserName(const QString& name);
    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString& email);
    // The clock of the workspace (overdue orders, time stamps of saved records). Tests pin it.
    void setClock(std::function<DateTime()> clock);
    [[nodiscard]] DateTime now() const { return m_clock(); }

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] bool hasWorkspace() const { return m_board != nullptr; }
    [[nodiscard]] bool isReadOnly() const { return m_board && m_board->workspace().readOnly; }
    // A workspace is shown, may be changed and no save runs: what every "change" action needs.
    [[nodiscard]] bool canChange() const { return m_board && !isReadOnly() && !m_saving; }
    // Why saveSnapshot would refuse a save now, as the message bar says it (read-only, or a save
    // running); empty otherwise.
    [[nodiscard]] QString saveRefusal() const;
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString organizationName() const;
    // The name as the shell shows it on one line: cut to what a line can show (shownLine), so a
    // document with a name of megabytes lays out no more than a long line.
    [[nodiscard]] QString shownOrganizationName() const;
    [[nodiscard]] qlonglong version() const { return m_board ? m_board->workspace().version : 0; }
    [[nodiscard]] bool isDark() const { return m_dark; }
    void setDark(bool dark);
    [[nodiscard]] bool isLive() const { return m_live; }
    void setLive(bool live);
    static constexpr int kPollIntervalMs = 1500;
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

    // The workspace held now, or null before the first load. Shared read-only; it is replaced whole.
    [[nodiscard]] std::shared_ptr<const OrderBoard> board() const { return m_board; }
    [[nodiscard]] const std::vector<Appointment>& appointments() const { return m_appointments; }
    [[nodiscard]] const Team& team() const { return m_team; }
    // Replace a side record whole (after a change the caller made on the server).
    void setTeam(Team team);
    void setAppointments(std::vector<Appointment> appointments);

    // Loads the workspace, then the appointments and the team side by side.
    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();
    // Reload one side record and replace it whole (after a team or appointment change). A failure
    // leaves what is held, with no message.
    QCoro::Task<> reloadTeam();
    QCoro::Task<> reloadAppointments();
    // Signs out on the server, then leaves the workspace (signOutRequested). A transport failure keeps
    // the page, with no message.
    Q_INVOKABLE void signOut();
    // Shows `text` in the window's message bar.
    Q_INVOKABLE void showActionMessage(const QString& text);

    // A change of the snapshot document: given the document held when the save starts, the new one.
    // It runs off the UI thread, so it may only read what it is given and what it captured. It raises
    // ApiException with the message to show when the held document cannot take it, SaveConflict when
    // the facts it relies on no longer hold.
    using SnapshotChange = std::function<json::object(const json::object& held)>;

    // What a change made of the workspace it met: the new document and the message to show once saved
    // (a new order names the number it finally got).
    // An everyday change (an order edited or added, a payment) says its record changes itself and
    // leaves the document empty: nothing of the workspace is copied. Any other change gives the new
    // document, and the record changes are found between the held one and it.
    struct ChangeOutcome {
        json::object document;
        QString message;
        // A new order whose number the server may give anew: the message shown is then
        // numberedMessage with %1 as the number the server answered.
        std::string newOrderId;
        QString numberedMessage;
        // The record changes, as record_changes::between would give them (with "expect").
        std::optional<json::array> changes;
    };
    // A change as an operation on the held workspace, with the same rules as SnapshotChange.
    using BoardChange = std::function<ChangeOutcome(const OrderBoard& held)>;

    // A new operation id: made once when the user presses save, and kept by whoever resends it.
    [[nodiscard]] static QString newOperationId();

    // The save road. The change is applied to the held document off the UI thread and sent as the
    // record changes between the two under `operationId`; the server applies an id once, so a
    // resend after a lost answer stores nothing twice. On success the session holds the answered
    // version (its own document when nothing else landed in between, else caught up) and shows the
    // message. When a fact no longer holds on the server (409), the session catches up and applies
    // the same change to the newer workspace, sent under the same id: three sendings at most, then
    // the server's message. A server without the operations route gets the whole document under the
    // held version (re-applied after a 409 on a reload), and so does a change record changes cannot
    // say. Refused (false, nothing sent, no message) without a workspace, when read-only or while
    // another save runs. Without an id a new one is made (one press).
    QCoro::Task<bool> saveChange(BoardChange change, QString operationId = {});
    QCoro::Task<bool> saveChange(SnapshotChange change, QString message, QString operationId = {});
    // A document already built replaces the held one only under the held version: it is not
    // re-applied after a 409.
    QCoro::Task<bool> saveSnapshot(json::object document, QString message);

    // Shows a workspace obtained elsewhere, as a finished load would (benchmarks, tests).
    void adoptWorkspace(Workspace workspace);

    // Brings the held workspace to the server's newest version: the changes since the held version
    // folded into the held board (OrderBoard::withChanges) off the UI thread, or the whole load when the server asks for it. A failure keeps
    // what is held, with no message. What the poller runs.
    QCoro::Task<> catchUp();

Q_SIGNALS:
    void apiChanged();
    void userChanged();
    void stateChanged();
    // The held workspace was replaced (a load or a save ended).
    void workspaceChanged();
    void teamChanged();
    void appointmentsChanged();
    void actionMessage(const QString& text);
    void signOutRequested();
    void themeChanged();
    void liveChanged();

private:
    QCoro::Task<bool> runSave(BoardChange change, QString operationId);
    // The whole-document road.
    QCoro::Task<bool> runDocumentSave(BoardChange change, int sendings);
    // The held workspace brought to the server's newest version; raises what the exchange raised.
    // Gives the board held at the end (null when the session went away).
    QCoro::Task<std::shared_ptr<const OrderBoard>> bringUpToDate(QPointer<CrmApi> api);
    void poll();
    // The newest workspace after a 409, adopted on screen; null when the session went away.
    QCoro::Task<std::shared_ptr<const OrderBoard>> reloadForSave(QPointer<CrmApi> api);
    QCoro::Task<> runSignOut();
    void adopt(std::shared_ptr<const OrderBoard> board);
    void setLoading(bool loading);
    void setSaving(bool saving);
    void setError(const QString& error);

    QPointer<CrmApi> m_api;
    std::function<DateTime()> m_clock;
    QString m_userName, m_email;
    std::shared_ptr<const OrderBoard> m_board;
    std::vector<Appointment> m_appointments;
    Team m_team;
    QString m_error;
    bool m_loading = true;
    bool m_saving = false;
    bool m_dark = false;
    bool m_live = false;
    bool m_catchingUp = false;
    // Operation ids the change feed showed applied, newest last and bounded: a save under one of them
    // (its answer was lost, then the feed brought it) is done, not a conflict with itself.
    std::vector<QString> m_appliedOperations;
    // The message each recently sent operation would show once saved, by operation id: what a save whose
    // answer was lost says when the feed shows it applied and its change no longer applies as such.
    std::vector<std::pair<QString, QString>> m_sentMessages;
    void rememberSentMessage(const QString& operationId, const QString& message);
    [[nodiscard]] QString sentMessage(const QString& operationId) const;
    void noteAppliedOperations(const json::array& changes);
    [[nodiscard]] bool wasApplied(const QString& operationId) const;
    // Cleared when the server answers that it has no operations route (an older server).
    bool m_operationsRoute = true;
    QTimer m_poll;
};

} // namespace veldorn
