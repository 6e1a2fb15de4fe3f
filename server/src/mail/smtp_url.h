#pragma once

#include <string>

namespace veldorn::server {

// Where and how to reach the mail relay, read from
// smtp://[user[:password]@]host[:port]  (port 25; STARTTLS when the relay offers it) or
// smtps://[user[:password]@]host[:port] (port 465; TLS from the first byte).
// User and password may be percent-encoded ("%40" for "@"); an IPv6 host goes in brackets.
struct SmtpRelay {
    bool implicitTls = false;
    std::string host;
    int port = 25;
    std::string user;
    std::string password;
};

// Throws MailError on a malformed address; the message never repeats the credentials.
[[nodiscard]] SmtpRelay parseSmtpUrl(const std::string& url);

} // namespace veldorn::server
