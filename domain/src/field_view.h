#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldorn {

// One JSON value as the record rules read it: its kind, its scalar and, for a text, a view of the
// characters (into a document or into the answer's text). The rules are written once against this,
// so a record read from a document and one read straight from the text follow the same checks.
struct FieldView {
    json::kind kind = json::kind::null; // a missing key reads as null
    bool boolean = false;
    std::int64_t int64 = 0;
    std::uint64_t uint64 = 0;
    double number = 0;
    std::string_view text;

    [[nodiscard]] static FieldView of(const json::value& value);
    [[nodiscard]] static FieldView of(const json::value* value) { return value ? of(*value) : FieldView{}; }
};

[[nodiscard]] std::optional<std::int64_t> integralValue(const FieldView& value);
[[nodiscard]] std::optional<double> numberValue(const FieldView& value);

// Strict readers; each raises FormatError with a message that begins with the key.
namespace rules {

[[noreturn]] void fail(std::string_view key, std::string_view rule);
// A text that is not blank (Unicode white space as the UI toolkit trims it).
[[nodiscard]] std::string_view requiredText(const FieldView& value, std::string_view key);
// Any text, blank included.
[[nodiscard]] std::string_view anyText(const FieldView& value, std::string_view key);
[[nodiscard]] std::int64_t nonNegativeInt(const FieldView& value, std::string_view key);
[[nodiscard]] std::int64_t positiveInt(const FieldView& value, std::string_view key);
[[nodiscard]] DateTime isoDate(const FieldView& value, std::string_view key);
// Null (or absent) gives none.
[[nodiscard]] std::optional<DateTime> isoDateOrNull(const FieldView& value, std::string_view key);

} // namespace rules
} // namespace veldorn
