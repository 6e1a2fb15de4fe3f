#include "mail/smtp_url.h"

#include "mail/mail_error.h"

#include <charconv>

namespace veldorn::server {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%40" gives 4 * 16 + 0 = 64, the "@", while "%4" at the end
        // of the text fails the bounds test and is refused.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            throw MailError("the SMTP address has a broken %-escape in its user or password");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

SmtpRelay parseSmtpUrl(const std::string& url) {
    SmtpRelay relay;
    std::string rest;
    if (url.starts_with("smtp://")) {
        rest = url.substr(7);
    } else if (url.starts_with("smtps://")) {
        rest = url.substr(8);
        relay.implicitTls = true;
        relay.port = 465;
    } else {
        throw MailError("the SMTP address must start with smtp:// or smtps://");
    }
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    // The last "@" ends the credentials, so an unescaped "@" in a password still works.
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The first ":" splits, so a password may hold bare colons but a user name has to write
        // them as %3A. Without a colon, substr(0, npos) takes everything as the user.
        const auto colon = credentials.find(':');
        relay.user = percentDecode(credentials.substr(0, colon));
        relay.password = colon == std::string::npos ? "" : percentDecode(credentials.substr(colon + 1));
    }
    std::string port;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            throw MailError("the SMTP address has an unclosed [ around its host");
        relay.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                throw MailError("the SMTP address has text after its host");
            port = after.substr(1);
        }
    } else if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        relay.host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    } else {
        relay.host = rest;
    }
    if (relay.host.empty())
        throw MailError("the SMTP address has no host");
    // Catches an IPv6 host without brackets: "::1" was split at its last colon into host ":" and
    // port "1".
    if (relay.host.find_first_of("/?#:[] ") != std::string::npos && !rest.starts_with('['))
        throw MailError("the SMTP address has a malformed host");
    // "host:" goes to the number parser to fail there, rather than quietly keeping the default
    // port.
    if (!port.empty() || rest.ends_with(':')) {
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            throw MailError("the SMTP address has a bad port");
        relay.port = value;
    }
    return relay;
}

} // namespace veldorn::server
