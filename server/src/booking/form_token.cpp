#include "booking/form_token.h"

#include "core/secrets.h"

#include <charconv>
#include <sodium.h>
#include <stdexcept>

namespace veldorn::server::booking {

FormTokens::FormTokens(std::string_view hexKey) {
    std::size_t length = 0;
    if (sodium_hex2bin(m_key, sizeof m_key, hexKey.data(), hexKey.size(), nullptr, &length, nullptr) != 0 ||
        length != sizeof m_key)
        throw std::invalid_argument("the booking form key must be 32 bytes in hex");
}

std::string FormTokens::mac(std::string_view slug, std::string_view cookie, std::int64_t issuedAt) const {
    const std::string message =
        std::string(slug) + "\n" + std::to_string(issuedAt) + "\n" + std::string(cookie);
    unsigned char digest[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           m_key);
    char out[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return out;
}

std::string FormTokens::issue(std::string_view slug, std::string_view cookie, std::int64_t now) const {
    return std::to_string(now) + "." + mac(slug, cookie, now);
}

bool FormTokens::valid(std::string_view token, std::string_view slug, std::string_view cookie,
                       std::int64_t now) const {
    const auto dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::int64_t issuedAt = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + dot, issuedAt);
    if (error != std::errc() || end != token.data() + dot)
        return false;
    if (issuedAt > now + 60 || now - issuedAt > kFormTokenLifetime)
        return false;
    return secrets::equalSecrets(token.substr(dot + 1), mac(slug, cookie, issuedAt));
}

} // namespace veldorn::server::booking
