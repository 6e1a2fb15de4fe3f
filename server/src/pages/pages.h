#pragma once

#include "app/services.h"

#include <httplib.h>
#include <string>
#include <string_view>

// The HTML pages people open from e-mails and from the shop's booking link.
namespace veldorn::server::pages {

void registerResetPasswordPage(httplib::Server& server, Services& services);
void registerInvitationPage(httplib::Server& server, Services& services);
void registerConfirmEmailPage(httplib::Server& server, Services& services);
void registerBookingPage(httplib::Server& server, Services& services);

// The pages anyone may open without a session; every request to them is counted per client address.
[[nodiscard]] inline bool isPublicPage(std::string_view path) {
    return path.starts_with("/book/") || path == "/invitation" || path == "/reset-password";
}

// A form or query field as valid UTF-8 text of at most `maxBytes`; HttpError 400 otherwise.
[[nodiscard]] std::string formField(const httplib::Request& req, const char* name,
                                    std::size_t maxBytes = 4096);

} // namespace veldorn::server::pages
