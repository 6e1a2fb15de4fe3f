#include "workspace/save_body.h"

#include "workspace/json_scan.h"

namespace veldorn::server {

std::optional<SaveBodyParts> locateSaveParts(std::string_view text) {
    SaveBodyParts parts;
    const bool whole = jsonscan::forEachMember(text, [&](std::string_view key, std::string_view value) {
        if (key == "snapshot")
            parts.snapshot = value;
        else if (key == "version")
            parts.version = value;
        return true;
    });
    if (!whole)
        return std::nullopt;
    return parts;
}

} // namespace veldorn::server
