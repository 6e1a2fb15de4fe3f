#include "http/client_address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace veldorn::server::http {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isTrusted(const std::string& address, const std::vector<std::string>& trustedProxies) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
}

} // namespace

std::optional<std::string> canonicalAddress(std::string_view text) {
    // Longer than any IPv6 text; also keeps the copy below small.
    if (text.empty() || text.size() > 45)
        return std::nullopt;
    const std::string copy(text);
    char out[INET6_ADDRSTRLEN];
    in_addr v4{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1)
        return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
    in6_addr v6{};
    if (inet_pton(AF_INET6, copy.c_str(), &v6) != 1)
        return std::nullopt;
    // A dual-stack socket shows IPv4 clients as ::ffff:a.b.c.d; they count as the IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        return std::string(inet_ntop(AF_INET, &v4, out, sizeof out));
    }
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out));
}

std::string limitKey(std::string_view address) {
    // Canonical first, so that an IPv4 client seen through a dual-stack socket is still one address.
    const auto canonical = canonicalAddress(address);
    in6_addr v6{};
    if (!canonical || inet_pton(AF_INET6, canonical->c_str(), &v6) != 1)
        return canonical.value_or(std::string(address));
    std::memset(&v6.s6_addr[8], 0, 8);
    char out[INET6_ADDRSTRLEN];
    return std::string(inet_ntop(AF_INET6, &v6, out, sizeof out)) + "/64";
}

std::string clientAddress(const httplib::Request& req, const std::vector<std::string>& trustedProxies) {
    std::string peer = canonicalAddress(req.remote_addr).value_or(req.remote_addr);
    if (trustedProxies.empty() || !isTrusted(peer, trustedProxies))
        return peer;
    // Several header lines make one list, in order.
    std::string forwarded;
    const std::size_t lines = req.get_header_value_count("X-Forwarded-For");
    for (std::size_t i = 0; i < lines; ++i) {
        if (!forwarded.empty())
            forwarded += ',';
        forwarded += req.get_header_value("X-Forwarded-For", i);
    }
    if (forwarded.empty())
        return peer;
    std::string_view rest = forwarded;
    std::string leftmost;
    for (;;) {
        const auto comma = rest.rfind(',');
        const std::string_view entry =
            trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        const auto address = canonicalAddress(entry);
        if (!address)
            return peer;
        if (!isTrusted(*address, trustedProxies))
            return *address;
        leftmost = *address;
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(0, comma);
    }
    // Every entry is a proxy of ours: the furthest one back is the best known.
    return leftmost;
}

} // namespace veldorn::server::http
