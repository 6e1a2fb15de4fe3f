#include "http/request_guard.h"

#include <algorithm>
#include <cctype>

namespace veldorn::server::http {
namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool hasBody(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding"))
        return true;
    const std::string length = req.get_header_value("Content-Length");
    return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

// The media type without its parameters: "application/json; charset=utf-8" is JSON.
bool declaresJson(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    return lowered(std::string(trimmed(std::string_view(type).substr(0, type.find(';'))))) ==
           "application/json";
}

} // namespace

std::string originOf(const std::string& url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return lowered(url);
    const std::string scheme = lowered(url.substr(0, schemeEnd));
    const auto hostStart = schemeEnd + 3;
    const auto hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = lowered(
        url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart));
    const std::string defaultPort = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
    if (!defaultPort.empty() && authority.ends_with(defaultPort))
        authority.resize(authority.size() - defaultPort.size());
    return scheme + "://" + authority;
}

std::optional<Refusal> refuseForeignRequest(const httplib::Request& req, const Config& config) {
    if (!req.path.starts_with("/api/"))
        return std::nullopt;
    // Browsers send Origin with every cross-site request that is not a plain navigation; the desktop
    // client sends none.
    if (req.has_header("Origin") && lowered(req.get_header_value("Origin")) != originOf(config.publicUrl))
        return Refusal{403, "Запрос с другого сайта отклонён."};
    if (hasBody(req) && !declaresJson(req))
        return Refusal{415, "Некорректный запрос: данные нужно отправлять в формате JSON "
                            "(Content-Type: application/json)."};
    return std::nullopt;
}

} // namespace veldorn::server::http
