#include "workspace_session.h"

#include "api_exception.h"
#include "crm_api.h"
#include "off_thread.h"
#include "qt_text.h"
#include "shown_line.h"

#include <optional>
#include <utility>

namespace veldorn {

namespace {

// The side records are loaded beside the workspace; a failure reads as empty and shows nothing.
QCoro::Task<std::vector<Appointment>> fetchAppointments(QPointer<CrmApi> api) {
    try {
        co_return Appointment::listFromJson(co_await api->loadAppointments());
    } catch (const std::exception&) {
        co_return {};
    }
}

QCoro::Task<std::optional<Team>> fetchTeam(QPointer<CrmApi> api) {
    try {
        co_return Team::fromJson(co_await api->loadTeam());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

WorkspaceSession::WorkspaceSession(QObject* parent) : QObject(parent), m_clock(&currentTime) {}

WorkspaceSession::~WorkspaceSession() = default;

void WorkspaceSession::setApi(CrmApi* api) {
    if (m_api == api)
        return;
    m_api = api;
    Q_EMIT apiChanged();
}

void WorkspaceSession::setUserName(const QString& name) {
    if (name == m_userName)
        return;
    m_userName = name;
    Q_EMIT userChanged();
}

void WorkspaceSession::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT userChanged();
}

void WorkspaceSession::setClock(std::function<DateTime()> clock) {
    m_clock = std::move(clock);
}

QString WorkspaceSession::organizationName() const {
    return m_board ? toQString(m_board->workspace().organizationName) : toQString(kDefaultOrganizationName);
}

QString WorkspaceSession::shownOrganizationName() const {
    return shownLine(m_board ? std::string_view(m_board->workspace().organizationName) : kDefaultOrganizationName);
}

void WorkspaceSession::setDark(bool dark) {
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT themeChanged();
}

QString WorkspaceSession::saveRefusal() const {
    if (isReadOnly())
        return QStringLiteral("Изменения недоступны: данные открыты только для чтения");
    if (m_saving)
        return QStringLiteral("Дождитесь окончания сохранения");
    return {};
}

void WorkspaceSession::adopt(std::shared_ptr<const OrderBoard> board) {
    std::shared_ptr<const OrderBoard> previous = std::exchange(m_board, std::move(board));
    Q_EMIT workspaceChanged();
    Q_EMIT stateChanged();
    // Whoever listened has moved to the new board by now.
    releaseOffThread(std::move(previous));
}

void WorkspaceSession::adoptWorkspace(Workspace workspace) {
    adopt(std::make_shared<const OrderBoard>(std::move(workspace)));
    setLoading(false);
}

void WorkspaceSession::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT stateChanged();
}

void WorkspaceSession::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT stateChanged();
}

void WorkspaceSession::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT stateChanged();
}

void WorkspaceSession::showActionMessage(const QString& text) {
    Q_EMIT actionMessage(text);
}

void WorkspaceSession::load() {
    loadTask();
}

QCoro::Task<> WorkspaceSession::loadTask() {
    QPointer<WorkspaceSession> self(this);
    QPointer<CrmApi> api = m_api;
    setLoading(true);
    setError({});
    try {
        if (!api)
            throw ApiException(QStringLiteral("Не удалось загрузить заказы"));
        Workspace workspace = co_await api->loadWorkspace();
        if (!self || !api)
            co_return;
        // Both side loads start before either is awaited, so they run together.
        auto appointmentsTask = fetchAppointments(api);
        auto teamTask = fetchTeam(api);
        std::vector<Appointment> appointments = co_await std::move(appointmentsTask);
        std::optional<Team> team = co_await std::move(teamTask);
        auto index = [workspace = std::move(workspace)]() mutable {
            return std::make_shared<const OrderBoard>(std::move(workspace));
        };
        auto board = co_await runOffThread(std::move(index));
        if (!self) {
            releaseOffThread(std::move(board));
            co_return;
        }
        m_appointments = std::move(appointments);
        m_team = team ? std::move(*team) : Team();
        Q_EMIT appointmentsChanged();
        Q_EMIT teamChanged();
        adopt(std::move(board));
    } catch (const ApiException& failure) {
        if (failure.statusCode() == 401) {
            // The session is gone: back to sign-in, with no message.
            if (self)
                Q_EMIT signOutRequested();
        } else if (self) {
            setError(failure.message());
        }
    } catch (const std::exception& failure) {
        if (self)
            setError(errorText(failure));
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> WorkspaceSession::reloadTeam() {
    QPointer<WorkspaceSession> self(this);
    if (!m_api)
        co_return;
    std::optional<Team> team = co_await fetchTeam(m_api);
    if (!self || !team)
        co_return;
    setTeam(std::move(*team));
}

void WorkspaceSession::setTeam(Team team) {
    m_team = std::move(team);
    Q_EMIT teamChanged();
}

void WorkspaceSession::setAppointments(std::vector<Appointment> appointments) {
    m_appointments = std::move(appointments);
    Q_EMIT appointmentsChanged();
}

QCoro::Task<> WorkspaceSession::reloadAppointments() {
    QPointer<WorkspaceSession> self(this);
    QPointer<CrmApi> api = m_api;
    if (!api)
        co_return;
    try {
        std::vector<Appointment> appointments = Appointment::listFromJson(co_await api->loadAppointments());
        if (!self)
            co_return;
        setAppointments(std::move(appointments));
    } catch (const std::exception&) {
        // Kept as held.
    }
}

namespace {

constexpr int kConflictStatus = 409;
// A save that meets a newer version is sent again on it, up to this many sendings in all.
constexpr int kSendingsPerSave = 3;

} // namespace

QCoro::Task<bool> WorkspaceSession::saveChange(BoardChange change) {
    return runSave(std::move(change), kSendingsPerSave);
}

QCoro::Task<bool> WorkspaceSession::saveChange(SnapshotChange change, QString message) {
    return runSave(
        [change = std::move(change), message = std::move(message)](const OrderBoard& held) {
            const std::shared_ptr<const json::object> document = held.workspace().snapshot();
            if (!document) // a workspace made by hand has nothing to change
                throw ApiException(QStringLiteral("Сервер вернул некорректные данные"));
            return ChangeOutcome{change(*document), message};
        },
        kSendingsPerSave);
}

QCoro::Task<bool> WorkspaceSession::saveSnapshot(json::object document, QString message) {
    // Shared so the callable stays copyable; the document is freed on the worker once written.
    auto built = std::make_shared<json::object>(std::move(document));
    return runSave(
        [built = std::move(built), message = std::move(message)](const OrderBoard&) mutable {
            ChangeOutcome outcome{std::move(*built), message};
            built.reset();
            return outcome;
        },
        1);
}

QCoro::Task<std::shared_ptr<const OrderBoard>> WorkspaceSession::reloadForSave(QPointer<CrmApi> api) {
    QPointer<WorkspaceSession> self(this);
    Workspace workspace = co_await api->loadWorkspace();
    if (!self)
        co_return std::shared_ptr<const OrderBoard>();
    auto index = [workspace = std::move(workspace)]() mutable {
        return std::make_shared<const OrderBoard>(std::move(workspace));
    };
    auto board = co_await runOffThread(std::move(index));
    if (!self) {
        releaseOffThread(std::move(board));
        co_return std::shared_ptr<const OrderBoard>();
    }
    adopt(board);
    co_return board;
}

QCoro::Task<bool> WorkspaceSession::runSave(BoardChange change, int sendings) {
    if (!m_board || m_board->workspace().readOnly || m_saving || !m_api)
        co_return false;
    QPointer<WorkspaceSession> self(this);
    QPointer<CrmApi> api = m_api;
    std::shared_ptr<const OrderBoard> held = m_board;
    // A document some section asked for (stock, cash, tables, settings) is built again for the saved
    // workspace on the worker, so that section is redrawn at once instead of building it on demand.
    const bool keepDocument = held->workspace().snapshotIsBuilt();
    setSaving(true);
    try {
        for (int sending = 1;; ++sending) {
            const bool readOnly = held->workspace().readOnly;
            if (readOnly)
                throw ApiException(QStringLiteral("Изменения недоступны: данные открыты только для чтения"));
            struct Made {
                QByteArray body;
                QString message;
            };
            // Each callable for the worker is named first: the compiler mishandles objects moved into
            // a lambda that is a temporary of the co_await expression itself.
            auto make = [held, change] {
                ChangeOutcome outcome = change(*held);
                return Made{CrmApi::workspaceSaveBody(outcome.document, held->workspace().version),
                            std::move(outcome.message)};
            };
            Made made = co_await runOffThread(std::move(make));
            // The held board is not kept alive by the save any longer than it needs.
            held.reset();
            if (!self || !api)
                co_return false;
            std::optional<std::int64_t> version;
            try {
                version = co_await api->sendWorkspaceSave(made.body);
            } catch (const ApiException& failure) {
                if (failure.statusCode() != kConflictStatus || sending >= sendings)
                    throw;
            }
            if (!version) {
                // Someone saved first: the same change goes again on what they saved.
                held = co_await reloadForSave(api);
                if (!held || !self)
                    co_return false;
                continue;
            }
            // The workspace is read back from exactly what was sent, under the new version; its text
            // is the sent body itself, so nothing of the document is held twice.
            auto readBack = [body = std::move(made.body), version = *version, readOnly,
                             keepDocument]() mutable {
                auto sent = std::make_shared<const QByteArray>(std::move(body));
                const std::string_view text(sent->constData(), static_cast<std::size_t>(sent->size()));
                Workspace workspace = Workspace::fromSentText(text, sent, version, readOnly);
                if (keepDocument)
                    (void)workspace.snapshot();
                return std::make_shared<const OrderBoard>(std::move(workspace));
            };
            auto board = co_await runOffThread(std::move(readBack));
            if (!self) {
                releaseOffThread(std::move(board));
                co_return false;
            }
            adopt(std::move(board));
            setSaving(false);
            showActionMessage(made.message);
            co_return true;
        }
    } catch (const ApiException& failure) {
        if (self)
            showActionMessage(failure.message());
    } catch (const std::exception& failure) {
        if (self)
            showActionMessage(errorText(failure));
    }
    if (self)
        setSaving(false);
    co_return false;
}

void WorkspaceSession::signOut() {
    runSignOut();
}

QCoro::Task<> WorkspaceSession::runSignOut() {
    QPointer<WorkspaceSession> self(this);
    QPointer<CrmApi> api = m_api;
    if (!api) {
        // No client, so no server session to end: the user still leaves the workspace.
        Q_EMIT signOutRequested();
        co_return;
    }
    try {
        co_await api->signOut();
        if (self)
            Q_EMIT signOutRequested();
    } catch (const std::exception&) {
        // Unreachable server: the client has forgotten its cookie; the page stays, with no message.
    }
}

} // namespace veldorn
