#pragma once

#include "app/services.h"
#include "storage/records.h"

#include <httplib.h>
#include <optional>
#include <string>

namespace veldorn::server::http {

inline constexpr const char* kSessionCookie = "veldorn_session";

[[nodiscard]] std::optional<std::string> cookieValue(const httplib::Request& req, std::string_view name);
// The cookie's value in one Cookie header's text.
[[nodiscard]] std::optional<std::string> cookieValue(std::string_view header, std::string_view name);
// The Set-Cookie value for a new session: name=token first (the client keeps the text before the
// first ";"), then HttpOnly, SameSite=Lax, Path=/ and Secure when served over https.
[[nodiscard]] std::string sessionCookie(const Config& config, const std::string& token);
[[nodiscard]] std::string expiredSessionCookie(const Config& config);

// Starts a session for the user: a fresh random token, only its hash stored.
[[nodiscard]] std::string startSession(Services& services, const std::string& userId);

// The session of the request, or HttpError 401. Expired sessions are deleted on the way.
[[nodiscard]] SessionRecord requireSession(const httplib::Request& req, Services& services);
// The same for a session token taken from anywhere (the connection gate reads it from the raw head).
[[nodiscard]] SessionRecord requireSession(const std::optional<std::string>& token, Services& services);
// HttpError 403 when the organisation is suspended (read-only).
void requireWritable(const SessionRecord& session);
[[nodiscard]] bool canManageTeam(const SessionRecord& session);

} // namespace veldorn::server::http
