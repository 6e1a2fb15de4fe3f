#pragma once

#include "app/config.h"

#include <httplib.h>
#include <optional>
#include <string>

// What keeps other web sites out of the JSON API. A session cookie goes with every request a browser
// makes to this server, whichever page asked, and SameSite=Lax still lets a top-level form post
// through; so the API takes only requests a page elsewhere cannot make without a CORS preflight
// (which this server never grants): JSON bodies declared as such, and no foreign Origin.
namespace veldorn::server::http {

struct Refusal {
    int status = 0;
    std::string message;
};

// "scheme://host[:port]" of an absolute URL, lower-cased, the scheme's default port left out: the
// form a browser sends in the Origin header.
[[nodiscard]] std::string originOf(const std::string& url);

// The refusal for an API request from a foreign origin (403) or with a body that is not declared
// JSON (415); none when the request may go on. Requests outside /api/ are not judged here.
[[nodiscard]] std::optional<Refusal> refuseForeignRequest(const httplib::Request& req, const Config& config);

} // namespace veldorn::server::http
