#pragma once

#include <string_view>

namespace veldorn::server::http {

// Whether an Accept-Encoding value (several headers joined with ",") lets the answer be gzip: "gzip"
// (or its old alias "x-gzip") listed with a weight above zero, or, when neither is named, "*" with
// one. A weight of zero refuses ("gzip;q=0"); a weight that is not a number is no consent at all.
// An absent or empty header allows nothing but the plain answer.
[[nodiscard]] bool acceptsGzip(std::string_view acceptEncoding);

} // namespace veldorn::server::http
