#pragma once

#include "qt_text.h"

#include <QString>
#include <optional>
#include <string>
#include <veldorn/domain/json_fields.h>

namespace veldorn {

// A text of a side record as a row shows it: trimmed, and the fallback when missing or blank.
inline QString textOr(const std::optional<std::string>& text, const QString& fallback) {
    if (!text)
        return fallback;
    const std::string_view trimmed = fields::trimmed(*text);
    return trimmed.empty() ? fallback : toQString(trimmed);
}

} // namespace veldorn
