#pragma once

#include "app/config.h"

#include <httplib.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The address a request comes from, as every per-address limit counts it. Behind a reverse proxy the
// connection's peer is the proxy for everyone, so a proxy named as trusted may say who its client is
// in X-Forwarded-For; anyone else's header is ignored, or any client could pick its own address.
namespace veldorn::server::http {

// The canonical text of an IPv4 or IPv6 address (an IPv4-mapped IPv6 address as plain IPv4), or none
// when `text` is not an address.
[[nodiscard]] std::optional<std::string> canonicalAddress(std::string_view text);

// The peer address, unless the peer is one of `trustedProxies` (canonical texts). Then the
// X-Forwarded-For entries are read from the right (the one the peer added itself) and the first that
// is not a trusted proxy is the client; entries further left were written by that client and prove
// nothing. A missing or empty header, or an entry that is not an address, gives the peer address.
[[nodiscard]] std::string clientAddress(const httplib::Request& req,
                                        const std::vector<std::string>& trustedProxies);
[[nodiscard]] inline std::string clientAddress(const httplib::Request& req, const Config& config) {
    return clientAddress(req, config.trustedProxies);
}

// What a per-address limit counts an address as: an IPv4 address itself, an IPv6 address by
// its /64 network ("2001:db8:1:2::/64"). One subscriber's line is given a whole /64, so counting its
// single addresses would give one machine 2^64 allowances. Anything else is taken as it is.
[[nodiscard]] std::string limitKey(std::string_view address);

// The client's limit key: limitKey(clientAddress(...)).
[[nodiscard]] inline std::string clientLimitKey(const httplib::Request& req, const Config& config) {
    return limitKey(clientAddress(req, config));
}

} // namespace veldorn::server::http
