/*
 * Applies a desk's batch of record changes to the organisation's workspace and tells other desks
 * what changed since the version they hold. Both handlers hand the work to the store and translate
 * its result into JSON; the workspace version ties them together, since applyOperation answers
 * with a version and changes takes one as its starting point. Parts of the answers arrive from the
 * store as finished JSON text and are spliced in, which is why some are sent raw.
 */
#include "api/routes.h"
#include "http/body_reader.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/session.h"
#include "workspace/change_roles.h"
#include "workspace/operation_body.h"

#include <charconv>

namespace veldorn::server::api {
namespace {

constexpr std::string_view kStaleMessage =
    "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.";

// Refusals of these routes carry "error" (what the desk shows) and "message" (as every other route's).
json::object refusalBody(std::string_view message) {
    return json::object{{"error", message}, {"message", message}};
}

void applyOperation(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    Operation operation;
    // Parsed before requireWritable, so an unreadable body gets 400 whatever the session may do.
    try {
        operation = readOperation(req.body);
    } catch (const OperationBodyError& e) {
        http::sendJson(res, 400, refusalBody(e.what()));
        return;
    }
    http::requireWritable(session);
    // One change the role may not make refuses the whole operation, before the store has seen any
    // of it.
    for (const RecordChange& change : operation.changes)
        if (!roleMayChange(session.role, change.name)) {
            http::sendJson(res, 403, refusalBody("Недостаточно прав для этого изменения."));
            return;
        }
    const OperationResult result =
        s.store->applyOperation(session.orgId, operation, session.userId, s.now(), s.config.logKeepDays);
    switch (result.outcome) {
    // A repeated operation is answered like a first one, with 200, and differs only in "applied":
    // false, so a client that lost the first answer can simply send it again.
    case OperationResult::Outcome::Applied:
    case OperationResult::Outcome::AlreadyApplied:
        http::sendRawJson(res, 200,
                          "{\"version\":" + std::to_string(result.version) + ",\"applied\":" +
                              (result.outcome == OperationResult::Outcome::Applied ? "true" : "false") +
                              ",\"numbers\":" + result.numbers + "}");
        return;
    case OperationResult::Outcome::Conflict: {
        // A conflict over a key names just the key; one over a record names its collection and id.
        // "current" carries the stored value for the desk to show, or null when the result has
        // none.
        json::object conflict;
        conflict[result.conflictIsKey ? "key" : "collection"] = result.conflictName;
        if (!result.conflictIsKey)
            conflict["id"] = result.conflictId;
        conflict["current"] = result.current ? parseJson(*result.current) : json::value(nullptr);
        json::object body = refusalBody(kStaleMessage);
        body["version"] = result.version;
        body["conflict"] = std::move(conflict);
        http::sendJson(res, 409, body);
        return;
    }
    case OperationResult::Outcome::Invalid:
        http::sendJson(res, 422,
                       refusalBody("Изменения не сохранены: данные не прошли проверку (" + result.rule +
                                   "). Обновите данные и повторите."));
        return;
    // The one outcome that leaves the switch, to reach the 404 below.
    case OperationResult::Outcome::Missing:
        break;
    }
    throw HttpError(404, "Рабочее пространство организации не найдено. Обратитесь в поддержку.");
}

// Polled by every open desk: when nothing changed, the session's own read (which carries the current
// version) is the only one.
void changes(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    const std::string since = req.get_param_value("since");
    // from_chars may stop early, so the end is compared too: "12a" parses as 12 but ends before
    // the "a" and is refused, "-5" fails the sign test, and a number too large for 64 bits sets
    // the error.
    std::int64_t version = -1;
    const auto [end, error] = std::from_chars(since.data(), since.data() + since.size(), version);
    if (since.empty() || error != std::errc() || end != since.data() + since.size() || version < 0) {
        http::sendJson(res, 400, refusalBody("Некорректный запрос: нужен параметр «since» (целое число)."));
        return;
    }
    // A session without a workspace version skips this shortcut and leaves the answer to the
    // store.
    if (session.workspaceVersion && *session.workspaceVersion == version) {
        http::sendRawJson(res, 200, "{\"version\":" + since + ",\"changes\":[]}");
        return;
    }
    const ChangesResult result = s.store->changesSince(session.orgId, version);
    // The store could not give a list of changes from that version, so the desk is told to load
    // everything again.
    if (result.reload) {
        http::sendRawJson(res, 200, "{\"version\":" + std::to_string(result.version) + ",\"reload\":true}");
        return;
    }
    http::sendRawJson(
        res, 200, "{\"version\":" + std::to_string(result.version) + ",\"changes\":" + result.changes + "}");
}

} // namespace

void registerOperationRoutes(httplib::Server& server, Services& s) {
    // Operations may be as large as the configured body limit, not the small one the other routes
    // use.
    server.Post("/api/v1/workspace/operations",
                http::withBody(s.config.bodyLimit,
                               [&s](const auto& req, auto& res) { applyOperation(req, res, s); }));
    server.Get("/api/v1/workspace/changes", [&s](const auto& req, auto& res) { changes(req, res, s); });
}

} // namespace veldorn::server::api
