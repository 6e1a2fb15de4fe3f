#include "api/routes.h"
#include "http/accept_encoding.h"
#include "http/body_reader.h"
#include "http/byte_answer.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/session.h"
#include "veldorn/domain/format_error.h"
#include "workspace/load_answer.h"
#include "workspace/save_body.h"
#include "workspace/snapshot_check.h"

namespace veldorn::server::api {
namespace {

void sendJsonBytes(httplib::Response& res, std::shared_ptr<const void> owner, std::string_view bytes) {
    http::sendBytes(res, std::move(owner), bytes, "application/json");
}

// A load is a single write of bytes kept per version: framed once, and compressed once for the
// clients that take gzip (every desktop client does), with no copy and no parsing per request.
void load(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    std::shared_ptr<const LoadAnswer> answer;
    if (session.workspaceVersion)
        answer = s.snapshots.find(session.orgId, *session.workspaceVersion);
    if (!answer) {
        auto workspace = s.store->loadWorkspace(session.orgId);
        if (!workspace)
            throw HttpError(404, "Рабочее пространство организации не найдено. Обратитесь в поддержку.");
        answer = std::make_shared<const LoadAnswer>(std::move(workspace->snapshot), workspace->version);
        s.snapshots.put(session.orgId, workspace->version, answer);
    }
    res.set_header("Vary", "Accept-Encoding");
    if (session.orgSuspended) {
        // Rare (an operator's suspension), so the read-only answer is made per request, and sent
        // plain rather than compressed per request.
        auto readOnly = std::make_shared<std::string>(answer->plain());
        readOnly->replace(readOnly->size() - 6, 6, "true}");
        sendJsonBytes(res, readOnly, *readOnly);
        return;
    }
    std::string acceptEncoding;
    for (auto [it, end] = req.headers.equal_range("Accept-Encoding"); it != end; ++it)
        acceptEncoding.append(it->second).append(",");
    if (http::acceptsGzip(acceptEncoding)) {
        res.set_header("Content-Encoding", "gzip");
        sendJsonBytes(res, answer, s.snapshots.gzipped(session.orgId, *answer));
        return;
    }
    sendJsonBytes(res, answer, answer->plain());
}

// The sent version, or nothing when it is not an integer at least 1.
std::optional<std::int64_t> sentVersion(const SaveBodyParts& parts) {
    if (!parts.version)
        return std::nullopt;
    try {
        const auto version = integralValue(parseJson(*parts.version));
        if (version && *version >= 1)
            return version;
    } catch (const JsonSyntaxError&) {
    }
    return std::nullopt;
}

[[noreturn]] void refuseBody(std::string_view body) {
    // The body is judged as a parsed document would be: broken JSON first, then its shape.
    try {
        (void)checkSentSnapshot(body);
    } catch (const JsonSyntaxError&) {
        throw HttpError(400, "Некорректный запрос: тело должно быть JSON-объектом в UTF-8.");
    } catch (const FormatError&) {
    }
    if (!locateSaveParts(body))
        throw HttpError(400, "Некорректный запрос: тело должно быть JSON-объектом.");
    throw HttpError(400, "Некорректный запрос: нужны поля «snapshot» (объект) и «version» (целое число).");
}

void save(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    // The body is read once, by the client's streaming reader; no document is built, and what is
    // stored is the snapshot's own bytes.
    const std::string_view body = req.body;
    const auto parts = locateSaveParts(body);
    const auto version = parts ? sentVersion(*parts) : std::nullopt;
    if (!version || !parts->snapshot || !parts->snapshot->starts_with('{'))
        refuseBody(body);
    http::requireWritable(session);
    // A save under an older version fails whatever the document holds, so it is told before the
    // reading; the statement that stores is still the judge, under concurrent saves.
    if (session.workspaceVersion && *session.workspaceVersion != *version)
        throw HttpError(409,
                        "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.");

    try {
        (void)checkSentSnapshot(body);
    } catch (const JsonSyntaxError&) {
        throw HttpError(400, "Некорректный запрос: тело должно быть JSON-объектом в UTF-8.");
    } catch (const FormatError& e) {
        throw HttpError(422, std::string("Изменения не сохранены: данные не прошли проверку (") + e.what() +
                                 "). Обновите данные и повторите.");
    }
    const std::string_view snapshot = *parts->snapshot;
    const SaveResult result = s.store->saveWorkspace(session.orgId, *version, snapshot, session.userId,
                                                     s.now(), s.config.historyKeep);
    switch (result.outcome) {
    case SaveResult::Outcome::Saved:
        s.snapshots.put(session.orgId, result.version,
                        std::make_shared<const LoadAnswer>(snapshot, result.version));
        http::sendJson(res, 200, json::object{{"version", result.version}});
        return;
    case SaveResult::Outcome::Stale:
        throw HttpError(409,
                        "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.");
    case SaveResult::Outcome::Missing:
        break;
    }
    throw HttpError(404, "Рабочее пространство организации не найдено. Обратитесь в поддержку.");
}

} // namespace

void registerWorkspaceRoutes(httplib::Server& server, Services& s) {
    server.Get("/api/v1/workspace", [&s](const auto& req, auto& res) { load(req, res, s); });
    server.Put("/api/v1/workspace",
               http::withBody(s.config.bodyLimit, [&s](const auto& req, auto& res) { save(req, res, s); }));
}

} // namespace veldorn::server::api
