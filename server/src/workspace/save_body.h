#pragma once

#include <optional>
#include <string_view>

namespace veldorn::server {

// The top-level values of a JSON object's text, located without building anything: where the
// snapshot's bytes are and the version's text. The last of repeated keys wins, as in a parsed document.
struct SaveBodyParts {
    std::optional<std::string_view> snapshot;
    std::optional<std::string_view> version;
};

// Only the structure needed to find the values is looked at: a text this accepts may still be
// broken inside a value, so the strict reading that follows stays the judge of the syntax. Nothing
// when the text is not an object or its top level is broken.
[[nodiscard]] std::optional<SaveBodyParts> locateSaveParts(std::string_view text);

} // namespace veldorn::server
