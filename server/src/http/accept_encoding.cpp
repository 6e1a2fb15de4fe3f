#include "http/accept_encoding.h"

#include <optional>

namespace veldorn::server::http {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A qvalue: "0", "1", "0.xxx" or "1.000" with up to three decimals. Only "is it zero" matters.
std::optional<bool> isZeroWeight(std::string_view q) {
    if (q.empty() || (q[0] != '0' && q[0] != '1'))
        return std::nullopt;
    bool zero = q[0] == '0';
    if (q.size() == 1)
        return zero;
    if (q[1] != '.' || q.size() > 5)
        return std::nullopt;
    for (const char c : q.substr(2)) {
        if (c < '0' || c > '9' || (q[0] == '1' && c != '0'))
            return std::nullopt;
        zero = zero && c == '0';
    }
    return zero;
}

// The weight of one element ("gzip;q=0.5"): true when above zero, nothing when malformed.
std::optional<bool> allowed(std::string_view params) {
    bool result = true;
    while (!params.empty()) {
        const auto semicolon = params.find(';');
        const std::string_view param = trimmed(params.substr(0, semicolon));
        params = semicolon == std::string_view::npos ? std::string_view{} : params.substr(semicolon + 1);
        const auto equals = param.find('=');
        if (equals == std::string_view::npos || !sameLetters(trimmed(param.substr(0, equals)), "q"))
            continue; // other parameters carry no weight
        const auto zero = isZeroWeight(trimmed(param.substr(equals + 1)));
        if (!zero)
            return std::nullopt;
        result = !*zero;
    }
    return result;
}

} // namespace

bool acceptsGzip(std::string_view acceptEncoding) {
    std::optional<bool> named;
    std::optional<bool> anything;
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        const std::string_view element = acceptEncoding.substr(0, comma);
        acceptEncoding =
            comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
        const auto semicolon = element.find(';');
        const std::string_view coding = trimmed(element.substr(0, semicolon));
        const std::string_view params =
            semicolon == std::string_view::npos ? std::string_view{} : element.substr(semicolon + 1);
        const bool isGzip = sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip");
        if (!isGzip && coding != "*")
            continue;
        const auto weight = allowed(params);
        if (!weight)
            continue;
        // A refusal of gzip anywhere in the list stands over a consent elsewhere.
        std::optional<bool>& slot = isGzip ? named : anything;
        slot = slot.value_or(true) && *weight;
    }
    return named ? *named : anything.value_or(false);
}

} // namespace veldorn::server::http
