#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <optional>
#include <string>

// Strict field readers shared by the workspace records and the update manifest.
// Each raises FormatError with a message that begins with the key.
namespace veldorn::fields {

[[nodiscard]] const json::object& requiredMap(const json::object& object, std::string_view key);
[[nodiscard]] const json::string& requiredString(const json::object& object, std::string_view key);
[[nodiscard]] const json::string& string(const json::object& object, std::string_view key);
[[nodiscard]] std::int64_t requiredNonNegativeInt(const json::object& object, std::string_view key);
// Positive integer ("number", "version", manifest builds).
[[nodiscard]] std::int64_t requiredInt(const json::object& object, std::string_view key);
[[nodiscard]] DateTime requiredDateTime(const json::object& object, std::string_view key);
// Only for "deadlineAt": null or absent gives none.
[[nodiscard]] std::optional<DateTime> optionalDateTime(const json::object& object, std::string_view key);

// Lenient readers for side records (team, appointments): a value of another kind reads as none.
[[nodiscard]] std::optional<std::string> textIfString(const json::object& object, std::string_view key);
[[nodiscard]] std::optional<bool> flagIfBool(const json::object& object, std::string_view key);

// Text with surrounding blanks (Unicode white space as the UI toolkit trims it) removed.
[[nodiscard]] std::string_view trimmed(std::string_view text);
[[nodiscard]] bool isBlank(std::string_view text);

} // namespace veldorn::fields
