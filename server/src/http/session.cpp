/*
 * Ties a browser cookie to a stored session. startSession hands out the raw token and
 * sessionCookie wraps it for the client; on later requests cookieValue finds it again, and
 * requireSession hashes it and looks the record up by that hash. The checks in requireSession run
 * from cheapest to most specific, and a session that passes them may get its last-seen time
 * renewed. requireWritable and canManageTeam work on the record it returns and ask the store
 * nothing.
 */
#include "http/session.h"

#include "core/secrets.h"
#include "http/http_error.h"

namespace veldorn::server::http {
namespace {

constexpr const char* kSignInAgain = "Сессия истекла или недействительна. Войдите снова.";
// Writing last-seen on every request would turn every read into a write.
constexpr std::int64_t kTouchInterval = 300;

} // namespace

// Cuts the header at each ";" and compares names exactly, case included. For "a=1; b=2=3" and the
// name "b" the second pair loses its leading space and gives "2=3", since only the first "="
// splits. The first match wins, and a pair without "=" is skipped.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto semicolon = header.find(';');
        std::string_view pair = header.substr(0, semicolon);
        header = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name)
            return std::string(pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> cookieValue(const httplib::Request& req, std::string_view name) {
    const auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        if (auto value = cookieValue(it->second, name))
            return value;
    }
    return std::nullopt;
}

std::string sessionCookie(const Config& config, const std::string& token) {
    std::string cookie = std::string(kSessionCookie) + "=" + token +
                         "; Path=/; Max-Age=" + std::to_string(config.sessionAbsoluteSeconds) +
                         "; HttpOnly; SameSite=Lax";
    if (config.secureCookies())
        cookie += "; Secure";
    return cookie;
}

std::string expiredSessionCookie(const Config& config) {
    // Name and Path match those of sessionCookie, because a browser replaces a cookie only when
    // they agree; Max-Age=0 makes it drop the cookie at once.
    std::string cookie = std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax";
    if (config.secureCookies())
        cookie += "; Secure";
    return cookie;
}

std::string startSession(Services& services, const std::string& userId) {
    std::string token = secrets::newToken();
    services.store->createSession(secrets::tokenHash(token), userId, services.now());
    return token;
}

SessionRecord requireSession(const httplib::Request& req, Services& services) {
    return requireSession(cookieValue(req, kSessionCookie), services);
}

SessionRecord requireSession(const std::optional<std::string>& token, Services& services) {
    // Refuses a missing, empty or overlong token before spending a hash and a store lookup on it.
    if (!token || token->empty() || token->size() > 128)
        throw HttpError(401, kSignInAgain);
    const std::string hash = secrets::tokenHash(*token);
    auto session = services.store->findSession(hash);
    if (!session)
        throw HttpError(401, kSignInAgain);
    const std::int64_t now = services.now();
    const Config& config = services.config;
    // Either limit ends the session: its total age, however busy it was, or the time since the
    // last stored use.
    if (now - session->createdAt >= config.sessionAbsoluteSeconds ||
        now - session->lastSeenAt >= config.sessionIdleSeconds) {
        services.store->deleteSession(hash);
        throw HttpError(401, kSignInAgain);
    }
    if (!session->userActive)
        throw HttpError(401, "Доступ к организации отключён. Обратитесь к владельцу или администратору.");
    // The stored time may lag real use by up to 300 seconds, so idle expiry is measured from that
    // slightly older moment. The record returned keeps the old value.
    if (now - session->lastSeenAt >= kTouchInterval)
        services.store->touchSession(hash, now);
    return *session;
}

void requireWritable(const SessionRecord& session) {
    if (session.orgSuspended)
        throw HttpError(403, "Организация приостановлена: данные доступны только для чтения. "
                             "Обратитесь в поддержку.");
}

bool canManageTeam(const SessionRecord& session) {
    return session.role == "owner" || session.role == "admin";
}

} // namespace veldorn::server::http
