#include "workspace_session.h"

#include "api_exception.h"
#include "crm_api.h"
#include "off_thread.h"
#include "qt_text.h"
#include "record_changes.h"
#include "shown_line.h"

#include <QUuid>
#include <algorithm>
#include <optional>
#include <unordered_map>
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

WorkspaceSession::WorkspaceSession(QObject* parent) : QObject(parent), m_clock(&currentTime) {
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &WorkspaceSession::poll);
    // A session that has left the workspace asks nothing more.
    connect(this, &WorkspaceSession::signOutRequested, this, [this] { setLive(false); });
}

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

void WorkspaceSession::setLive(bool live) {
    if (m_live == live)
        return;
    m_live = live;
    if (live)
        m_poll.start();
    else
        m_poll.stop();
    Q_EMIT liveChanged();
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
constexpr int kNoRouteStatus = 404;
// A save that meets a newer version is sent again on it, up to this many sendings in all.
constexpr int kSendingsPerSave = 3;

// The orders this client added take the numbers the server gave them.
void takeServerNumbers(json::array& changes, const std::map<std::string, std::int64_t>& numbers) {
    if (numbers.empty())
        return;
    for (json::value& entry : changes) {
        json::object* change = entry.if_object();
        if (!change)
            continue;
        const json::value* collection = change->if_contains("collection");
        const json::value* action = change->if_contains("action");
        const json::value* id = change->if_contains("id");
        json::value* record = change->if_contains("record");
        if (!collection || !action || !id || !record || !record->is_object() || !id->is_string() ||
            *collection != "orders" || *action != "add")
            continue;
        if (const auto number = numbers.find(std::string(id->get_string())); number != numbers.end())
            record->get_object()["number"] = number->second;
    }
}

// The whole document a change that said only its record changes makes of the held one.
json::object documentWith(const OrderBoard& held, const json::array& changes) {
    const std::shared_ptr<const json::object> document = held.workspace().snapshot();
    if (!document)
        throw ApiException(QStringLiteral("Сервер вернул некорректные данные"));
    json::object changed(*document, json::storage_ptr());
    record_changes::apply(changed, changes);
    return changed;
}

bool touchesMoreThanOrders(const json::array& changes) {
    for (const json::value& entry : changes) {
        const json::object* change = entry.if_object();
        const json::value* collection = change ? change->if_contains("collection") : nullptr;
        if (!collection || *collection != "orders")
            return true;
    }
    return false;
}

// The held board with the changes. When they reach past the orders, a document some section asked
// for (stock, cash, tables, settings) is made again on the worker, so that section is redrawn at once
// instead of on demand. Changes of orders alone leave it to be made when asked: the board needs no
// document, an unchanged order reads its record from the held one, and copying a large book's
// document at every save is what the fold avoids.
std::shared_ptr<const OrderBoard> foldedBoard(const OrderBoard& held, const json::array& changes,
                                              std::int64_t version) {
    const bool keepDocument = held.workspace().snapshotIsBuilt() && touchesMoreThanOrders(changes);
    auto board = held.withChanges(changes, version);
    if (keepDocument)
        (void)board->workspace().snapshot();
    return board;
}

QString savedMessage(const WorkspaceSession::ChangeOutcome& outcome,
                     const std::map<std::string, std::int64_t>& numbers) {
    if (!outcome.newOrderId.empty())
        if (const auto number = numbers.find(outcome.newOrderId); number != numbers.end())
            return outcome.numberedMessage.arg(number->second);
    return outcome.message;
}

WorkspaceSession::BoardChange onDocument(WorkspaceSession::SnapshotChange change, QString message) {
    return [change = std::move(change), message = std::move(message)](const OrderBoard& held) {
        const std::shared_ptr<const json::object> document = held.workspace().snapshot();
        if (!document) // a workspace made by hand has nothing to change
            throw ApiException(QStringLiteral("Сервер вернул некорректные данные"));
        return WorkspaceSession::ChangeOutcome{change(*document), message, {}, {}};
    };
}

} // namespace

QString WorkspaceSession::newOperationId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<bool> WorkspaceSession::saveChange(BoardChange change, QString operationId) {
    return runSave(std::move(change), operationId.isEmpty() ? newOperationId() : std::move(operationId));
}

QCoro::Task<bool> WorkspaceSession::saveChange(SnapshotChange change, QString message, QString operationId) {
    return saveChange(onDocument(std::move(change), std::move(message)), std::move(operationId));
}

QCoro::Task<bool> WorkspaceSession::saveSnapshot(json::object document, QString message) {
    // Shared so the callable stays copyable; the document is freed on the worker once written.
    auto built = std::make_shared<json::object>(std::move(document));
    return runDocumentSave(
        [built = std::move(built), message = std::move(message)](const OrderBoard&) mutable {
            ChangeOutcome outcome{std::move(*built), message, {}, {}};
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

QCoro::Task<bool> WorkspaceSession::runDocumentSave(BoardChange change, int sendings) {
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
                if (outcome.changes)
                    outcome.document = documentWith(*held, *outcome.changes);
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

QCoro::Task<bool> WorkspaceSession::runSave(BoardChange change, QString operationId) {
    if (!m_board || m_board->workspace().readOnly || m_saving || !m_api)
        co_return false;
    if (!m_operationsRoute)
        co_return co_await runDocumentSave(std::move(change), kSendingsPerSave);
    QPointer<WorkspaceSession> self(this);
    QPointer<CrmApi> api = m_api;
    std::shared_ptr<const OrderBoard> held = m_board;
    setSaving(true);
    try {
        for (int sending = 1;; ++sending) {
            const bool readOnly = held->workspace().readOnly;
            if (readOnly)
                throw ApiException(QStringLiteral("Изменения недоступны: данные открыты только для чтения"));
            struct Made {
                ChangeOutcome outcome;
                std::optional<json::array> changes;
                QByteArray body;
            };
            if (wasApplied(operationId)) {
                // The feed showed this very operation applied: its answer was lost, the save is done.
                // Run on the caught-up board, the change names what was stored (a new order's number);
                // one that no longer applies there says what its first sending would have said.
                auto name = [held, change]() -> std::optional<QString> {
                    try {
                        return change(*held).message;
                    } catch (const std::exception&) {
                        return std::nullopt;
                    }
                };
                const std::optional<QString> named = co_await runOffThread(std::move(name));
                if (!self)
                    co_return false;
                QString message = named ? *named : sentMessage(operationId);
                if (message.isEmpty())
                    message = QStringLiteral("Изменения сохранены");
                setSaving(false);
                showActionMessage(message);
                co_return true;
            }
            // Named first: the compiler mishandles a lambda that is a temporary of the co_await.
            auto make = [held, change, operationId] {
                Made made{change(*held), std::nullopt, {}};
                if (made.outcome.changes)
                    made.changes = std::move(made.outcome.changes);
                else if (const auto document = held->workspace().snapshot())
                    made.changes = record_changes::between(*document, made.outcome.document);
                if (made.changes)
                    made.body = CrmApi::operationsBody(operationId, *made.changes);
                return made;
            };
            Made made = co_await runOffThread(std::move(make));
            if (!self || !api)
                co_return false;
            if (!made.changes) {
                // Records reordered or a key removed: only the whole document says that.
                setSaving(false);
                co_return co_await runDocumentSave(std::move(change), kSendingsPerSave);
            }
            if (made.changes->empty()) {
                setSaving(false);
                showActionMessage(made.outcome.message);
                co_return true;
            }
            std::optional<CrmApi::OperationAnswer> answer;
            bool noRoute = false;
            try {
                rememberSentMessage(operationId, made.outcome.message);
                answer = co_await api->sendOperations(std::move(made.body));
            } catch (const ApiException& failure) {
                noRoute = failure.statusCode() == kNoRouteStatus;
                if (!noRoute && (failure.statusCode() != kConflictStatus || sending >= kSendingsPerSave))
                    throw;
            }
            if (!self || !api)
                co_return false;
            if (noRoute) {
                // An older server: the whole document from now on.
                m_operationsRoute = false;
                setSaving(false);
                co_return co_await runDocumentSave(std::move(change), kSendingsPerSave);
            }
            if (!answer) {
                // A fact did not hold: the same change, under the same id, on what the server holds now.
                held = co_await bringUpToDate(api);
                if (!held || !self)
                    co_return false;
                continue;
            }
            const QString message = savedMessage(made.outcome, answer->numbers);
            if (answer->applied && answer->version == held->workspace().version + 1 && m_board == held) {
                // Nothing landed in between: the server holds exactly the held workspace with these
                // changes and the numbers it gave, which are folded into the held board.
                made.outcome.document = json::object();
                auto build = [held = std::move(held), changes = std::move(*made.changes),
                              numbers = answer->numbers, version = answer->version]() mutable {
                    takeServerNumbers(changes, numbers);
                    return foldedBoard(*held, changes, version);
                };
                auto board = co_await runOffThread(std::move(build));
                if (!self) {
                    releaseOffThread(std::move(board));
                    co_return false;
                }
                if (!m_board || m_board->workspace().version < board->workspace().version)
                    adopt(std::move(board));
                else
                    releaseOffThread(std::move(board));
            } else {
                held.reset();
                made.outcome.document = json::object();
                // Saved either way; a failed catch-up is left to the next poll.
                try {
                    (void)co_await bringUpToDate(api);
                } catch (const std::exception&) {
                }
                if (!self)
                    co_return false;
            }
            setSaving(false);
            showActionMessage(message);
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

QCoro::Task<std::shared_ptr<const OrderBoard>> WorkspaceSession::bringUpToDate(QPointer<CrmApi> api) {
    QPointer<WorkspaceSession> self(this);
    const std::shared_ptr<const OrderBoard> from = m_board;
    if (!from || !api)
        co_return std::shared_ptr<const OrderBoard>(from);
    CrmApi::WorkspaceChanges answer;
    try {
        answer = co_await api->loadChanges(from->workspace().version);
    } catch (const ApiException& failure) {
        // A server without the feed: the whole load.
        if (failure.statusCode() != kNoRouteStatus)
            throw;
        answer.reload = true;
    }
    if (!self || !api)
        co_return std::shared_ptr<const OrderBoard>();
    if (answer.reload)
        co_return co_await reloadForSave(api);
    // Nothing new, or someone else moved the board meanwhile (their result is at least as new).
    // QCoro's co_return moves from an lvalue it is given: the held board is returned as a copy.
    if ((answer.changes.empty() && answer.version == from->workspace().version) || m_board != from)
        co_return std::shared_ptr<const OrderBoard>(m_board);
    noteAppliedOperations(answer.changes);
    // The changes are folded into the held board off the UI thread; a change that does not fit what
    // is held means the whole load.
    auto fold = [from, changes = std::move(answer.changes),
                 version = answer.version]() -> std::shared_ptr<const OrderBoard> {
        try {
            return foldedBoard(*from, changes, version);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    auto board = co_await runOffThread(std::move(fold));
    if (!self) {
        releaseOffThread(std::move(board));
        co_return std::shared_ptr<const OrderBoard>();
    }
    if (!board)
        co_return co_await reloadForSave(api);
    if (m_board == from)
        adopt(board);
    else
        releaseOffThread(std::move(board));
    co_return std::shared_ptr<const OrderBoard>(m_board);
}

void WorkspaceSession::noteAppliedOperations(const json::array& changes) {
    constexpr std::size_t kRemembered = 256;
    for (const json::value& entry : changes) {
        const json::object* change = entry.if_object();
        const json::value* id = change ? change->if_contains("operationId") : nullptr;
        if (!id || !id->is_string())
            continue;
        const QString operation = toQString(std::string_view(id->get_string()));
        if (wasApplied(operation))
            continue;
        if (m_appliedOperations.size() >= kRemembered)
            m_appliedOperations.erase(m_appliedOperations.begin());
        m_appliedOperations.push_back(operation);
    }
}

void WorkspaceSession::rememberSentMessage(const QString& operationId, const QString& message) {
    constexpr std::size_t kRememberedMessages = 64;
    for (auto& sent : m_sentMessages)
        if (sent.first == operationId) {
            sent.second = message;
            return;
        }
    if (m_sentMessages.size() >= kRememberedMessages)
        m_sentMessages.erase(m_sentMessages.begin());
    m_sentMessages.emplace_back(operationId, message);
}

QString WorkspaceSession::sentMessage(const QString& operationId) const {
    for (const auto& sent : m_sentMessages)
        if (sent.first == operationId)
            return sent.second;
    return {};
}

bool WorkspaceSession::wasApplied(const QString& operationId) const {
    return std::find(m_appliedOperations.begin(), m_appliedOperations.end(), operationId) !=
           m_appliedOperations.end();
}

QCoro::Task<> WorkspaceSession::catchUp() {
    if (m_catchingUp || !m_board || !m_api)
        co_return;
    QPointer<WorkspaceSession> self(this);
    m_catchingUp = true;
    try {
        (void)co_await bringUpToDate(m_api);
    } catch (const ApiException& failure) {
        if (self && failure.statusCode() == 401)
            Q_EMIT signOutRequested();
    } catch (const std::exception&) {
        // Kept as held; the next poll tries again.
    }
    if (self)
        m_catchingUp = false;
}

void WorkspaceSession::poll() {
    // A save brings the board to its own answer; a load replaces it whole.
    if (m_saving || m_loading || m_catchingUp || !m_board)
        return;
    catchUp();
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
