#include "crm_api.h"

#include "api_exception.h"
#include "detail/http_exchange.h"
#include "detail/path_segment.h"
#include "detail/response_judge.h"
#include "detail/response_text.h"
#include "detail/session_cookie.h"
#include "off_thread.h"
#include "veldorn/domain/format_error.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace veldorn {
namespace {

using api::HttpResponse;

json::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return json::string(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray jsonBody(const json::object& body) {
    const std::string text = serializeJson(body);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A JSON number with its fractional part dropped; none for other kinds and for numbers that do
// not fit in 64 bits.
std::optional<std::int64_t> truncatedNumber(const json::value& value) {
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64())
        return integralValue(value);
    if (!value.is_double())
        return std::nullopt;
    const double whole = std::trunc(value.get_double());
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

} // namespace

CrmApi::CrmApi(const QString& baseUrl, QObject* parent)
    : QObject(parent), m_baseUrl(baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl),
      m_client(new QNetworkAccessManager(this)) {
    api::configureClient(*m_client);
}

CrmApi::~CrmApi() = default;

QCoro::Task<void> CrmApi::signIn(QString email, QString password) {
    json::object body;
    body["email"] = utf8(email.trimmed());
    body["password"] = utf8(password);
    body["rememberMe"] = true;
    QPointer<CrmApi> self(this);
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/auth/sign-in"));
    HttpResponse response = co_await api::exchange(m_client, url, api::requestHeaders(true, std::nullopt),
                                                   "POST", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось войти"));
    if (!self)
        co_return;
    if (auto cookie = api::cookieFromSetCookie(response.setCookie))
        self->m_cookie = std::move(cookie);
}

QCoro::Task<void> CrmApi::signUp(QString email, QString name, QString password) {
    json::object body;
    body["name"] = utf8(name.trimmed());
    body["email"] = utf8(email.trimmed());
    body["password"] = utf8(password);
    QPointer<CrmApi> self(this);
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/auth/sign-up"));
    HttpResponse response = co_await api::exchange(m_client, url, api::requestHeaders(true, std::nullopt),
                                                   "POST", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось создать аккаунт"));
    if (!self)
        co_return;
    if (auto cookie = api::cookieFromSetCookie(response.setCookie))
        self->m_cookie = std::move(cookie);
}

QCoro::Task<void> CrmApi::signOut() {
    QPointer<CrmApi> self(this);
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/auth/sign-out"));
    try {
        // The answer's status is not judged: any answer means signed out.
        (void)co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie), "POST",
                                     QByteArray());
    } catch (...) {
        if (self)
            self->m_cookie.reset();
        throw;
    }
    if (self)
        self->m_cookie.reset();
}

QCoro::Task<void> CrmApi::requestPasswordReset(QString email) {
    json::object body;
    body["email"] = utf8(email.trimmed());
    body["redirectTo"] = utf8(m_baseUrl + QStringLiteral("/reset-password"));
    const QUrl url(m_baseUrl + QStringLiteral("/api/auth/request-password-reset"));
    const HttpResponse response = co_await api::exchange(
        m_client, url, api::requestHeaders(true, std::nullopt), "POST", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось отправить письмо для восстановления"));
}

QCoro::Task<Workspace> CrmApi::loadWorkspace() {
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/workspace"));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie), "GET", std::nullopt);
    api::ensureSuccess(response, QStringLiteral("Не удалось загрузить заказы"));
    // Read on the worker as a named callable: the compiler mishandles objects moved into a lambda
    // that is a temporary of the co_await expression itself.
    auto read = [body = std::move(response.body), type = response.contentType]() mutable {
        // Text that is not JSON at all passes as the parser's own error.
        try {
            return api::readWorkspaceBody(std::move(body), type);
        } catch (const FormatError&) {
            // An answer that is not an object, or a broken record: the message is for developers;
            // the user learns only that the data is broken.
            api::throwInvalidData();
        }
    };
    co_return co_await runOffThread(std::move(read));
}

QByteArray CrmApi::workspaceSaveBody(const json::object& snapshot, std::int64_t version) {
    // {"snapshot": document, "version": version}, numbers written as the records write them.
    std::string text = "{\"snapshot\":";
    appendJson(text, snapshot);
    text += ",\"version\":";
    text += std::to_string(version);
    text += '}';
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QCoro::Task<std::int64_t> CrmApi::sendWorkspaceSave(QByteArray body) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/workspace"));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "PUT", std::move(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось сохранить изменения"));
    const json::value answer = api::parseBody(std::move(response.body), response.contentType);
    if (!answer.is_object())
        api::throwInvalidData();
    const std::optional<std::int64_t> saved = truncatedNumber(valueAt(answer.get_object(), "version"));
    if (!saved)
        api::throwInvalidData();
    co_return *saved;
}

QCoro::Task<std::int64_t> CrmApi::saveWorkspace(std::shared_ptr<const json::object> snapshot,
                                                std::int64_t version) {
    if (!snapshot)
        throw std::invalid_argument("saveWorkspace needs a snapshot document");
    auto write = [snapshot = std::move(snapshot), version] { return workspaceSaveBody(*snapshot, version); };
    QByteArray body = co_await runOffThread(std::move(write));
    co_return co_await sendWorkspaceSave(std::move(body));
}

QByteArray CrmApi::operationsBody(const QString& operationId, const json::array& changes) {
    std::string text = "{\"operationId\":";
    appendJson(text, json::value(utf8(operationId)));
    text += ",\"changes\":";
    appendJson(text, json::value(changes));
    text += '}';
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QCoro::Task<CrmApi::OperationAnswer> CrmApi::sendOperations(QByteArray body) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/workspace/operations"));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "POST", std::move(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось сохранить изменения"));
    const json::object answer = api::decodeObject(std::move(response));
    OperationAnswer read;
    const std::optional<std::int64_t> version = truncatedNumber(valueAt(answer, "version"));
    const json::value& applied = valueAt(answer, "applied");
    if (!version || *version < 1 || !applied.is_bool())
        api::throwInvalidData();
    read.version = *version;
    read.applied = applied.get_bool();
    if (const json::value* numbers = answer.if_contains("numbers"); numbers && !numbers->is_null()) {
        if (!numbers->is_object())
            api::throwInvalidData();
        for (const auto& entry : numbers->get_object()) {
            const std::optional<std::int64_t> number = integralValue(entry.value());
            if (!number)
                api::throwInvalidData();
            read.numbers.emplace(std::string(entry.key()), *number);
        }
    }
    co_return read;
}

QCoro::Task<CrmApi::WorkspaceChanges> CrmApi::loadChanges(std::int64_t since) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/v1/workspace/changes?since=%1").arg(since));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie), "GET", std::nullopt);
    api::ensureSuccess(response, QStringLiteral("Не удалось загрузить изменения"));
    json::object answer = api::decodeObject(std::move(response));
    WorkspaceChanges read;
    const std::optional<std::int64_t> version = truncatedNumber(valueAt(answer, "version"));
    if (!version || *version < 0)
        api::throwInvalidData();
    read.version = *version;
    const json::value& reload = valueAt(answer, "reload");
    if (!reload.is_null() && !reload.is_bool())
        api::throwInvalidData();
    read.reload = reload.is_bool() && reload.get_bool();
    if (read.reload)
        co_return read;
    json::value* changes = answer.if_contains("changes");
    if (!changes || !changes->is_array())
        api::throwInvalidData();
    // Kept in storage of its own: the answer's arena goes with the answer.
    read.changes = json::array(std::move(changes->get_array()), json::storage_ptr());
    co_return read;
}

QCoro::Task<std::vector<json::object>> CrmApi::loadAppointments() {
    const QUrl url(m_baseUrl + QStringLiteral("/api/appointments"));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie), "GET", std::nullopt);
    api::ensureSuccess(response, QStringLiteral("Не удалось загрузить онлайн-записи"));
    json::object answer = api::decodeObject(std::move(response));
    json::value* list = answer.if_contains("appointments");
    if (!list || !list->is_array())
        api::throwInvalidData();
    std::vector<json::object> appointments;
    appointments.reserve(list->get_array().size());
    for (json::value& element : list->get_array()) {
        if (!element.is_object())
            api::throwInvalidData();
        appointments.push_back(std::move(element.get_object()));
    }
    co_return appointments;
}

QCoro::Task<void> CrmApi::markAppointmentsRead() {
    json::object body;
    body["markAllRead"] = true;
    const QUrl url(m_baseUrl + QStringLiteral("/api/appointments"));
    const HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "PATCH", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось отметить записи"));
}

QCoro::Task<void> CrmApi::updateAppointment(QString appointmentId, QString status) {
    json::object body;
    body["status"] = utf8(status);
    body["isRead"] = true;
    const QUrl url(m_baseUrl + QStringLiteral("/api/appointments/") + api::encodePathSegment(appointmentId));
    const HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "PATCH", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось обновить онлайн-запись"));
}

QCoro::Task<json::object> CrmApi::loadTeam() {
    const QUrl url(m_baseUrl + QStringLiteral("/api/team"));
    HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie), "GET", std::nullopt);
    api::ensureSuccess(response, QStringLiteral("Не удалось загрузить команду"));
    co_return api::decodeObject(std::move(response));
}

QCoro::Task<void> CrmApi::inviteTeamMember(QString email, QString role) {
    json::object body;
    body["email"] = utf8(email.trimmed());
    body["role"] = utf8(role);
    const QUrl url(m_baseUrl + QStringLiteral("/api/team/invitations"));
    const HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "POST", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось отправить приглашение"));
}

QCoro::Task<std::optional<QString>> CrmApi::updateTeamMember(QString memberId, json::object changes) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/team/members/") + api::encodePathSegment(memberId));
    const HttpResponse response = co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie),
                                                         "PATCH", jsonBody(changes));
    api::ensureSuccess(response, QStringLiteral("Не удалось обновить сотрудника"));
    // The change itself has been made; an answer without the key (or not JSON) only means no address
    // is waiting.
    json::value answer;
    try {
        answer = parseJson(std::string_view(response.body.constData(), static_cast<std::size_t>(response.body.size())));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!answer.is_object())
        co_return std::nullopt;
    const json::value* change = answer.as_object().if_contains("emailChange");
    const json::value* email = change && change->is_object() ? change->as_object().if_contains("email") : nullptr;
    if (!email || !email->is_string())
        co_return std::nullopt;
    co_return QString::fromUtf8(email->as_string().data(), static_cast<qsizetype>(email->as_string().size()));
}

QCoro::Task<void> CrmApi::revokeTeamInvitation(QString invitationId) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/team/invitations/") + api::encodePathSegment(invitationId));
    const HttpResponse response = co_await api::exchange(m_client, url, api::requestHeaders(false, m_cookie),
                                                         "DELETE", std::nullopt);
    api::ensureSuccess(response, QStringLiteral("Не удалось отозвать приглашение"));
}

QCoro::Task<void> CrmApi::createLocation(QString name, QString address, QString phone, QString workHours) {
    json::object body;
    body["name"] = utf8(name.trimmed());
    body["address"] = utf8(address.trimmed());
    body["phone"] = utf8(phone.trimmed());
    body["workHours"] = utf8(workHours.trimmed());
    const QUrl url(m_baseUrl + QStringLiteral("/api/team/locations"));
    const HttpResponse response =
        co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie), "POST", jsonBody(body));
    api::ensureSuccess(response, QStringLiteral("Не удалось создать филиал"));
}

QCoro::Task<void> CrmApi::updateLocation(QString locationId, json::object changes) {
    const QUrl url(m_baseUrl + QStringLiteral("/api/team/locations/") + api::encodePathSegment(locationId));
    const HttpResponse response = co_await api::exchange(m_client, url, api::requestHeaders(true, m_cookie),
                                                         "PATCH", jsonBody(changes));
    api::ensureSuccess(response, QStringLiteral("Не удалось обновить филиал"));
}

} // namespace veldorn
