#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldorn::server::booking {

// How long a served booking form may be sent back.
inline constexpr std::int64_t kFormTokenLifetime = 2 * 60 * 60;

// The booking form's proof that this server (any instance on the database) served its page, for one
// booking link, to the browser holding the form cookie, at a known time: "ISSUED.MAC", the MAC an
// HMAC-SHA-256 under a server secret over the link's slug, the issue time and the cookie. Nobody
// without the secret can make one, so every booking needs a page view first, and an old page cannot
// be sent again and again forever.
class FormTokens {
public:
    // `hexKey`: the secret as 64 hex digits (Store::serverSecret).
    explicit FormTokens(std::string_view hexKey);

    [[nodiscard]] std::string issue(std::string_view slug, std::string_view cookie, std::int64_t now) const;
    // True for a token issued for this slug and cookie within the lifetime (and not more than a minute
    // ahead of `now`, which another instance's clock may be).
    [[nodiscard]] bool valid(std::string_view token, std::string_view slug, std::string_view cookie,
                             std::int64_t now) const;

private:
    [[nodiscard]] std::string mac(std::string_view slug, std::string_view cookie,
                                  std::int64_t issuedAt) const;

    unsigned char m_key[32];
};

} // namespace veldorn::server::booking
