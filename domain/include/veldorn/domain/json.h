#pragma once

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veldorn {

namespace json = boost::json;

// Text that is not JSON at all. Distinct from FormatError, which is about well-formed JSON
// that breaks a record rule.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict parse: UTF-8 validated, no comments, no trailing commas, at most 64 levels deep.
// Objects keep key order. The result lives in one arena that it owns (fast to build, freed at once);
// note that copying a value copies into the source's arena unless a storage is given, so copies that
// outlive or change a parsed document are made with json::storage_ptr() (see snapshot::withKey).
[[nodiscard]] json::value parseJson(std::string_view text);

// The same reading, for a large document that is kept whole (the workspace answer). The document
// owns its arena, and its nodes carry no reference counts to it, so building it is cheaper and freeing
// it does not walk it. Parts may be shared only through the returned pointer (aliasing pointers keep
// the whole document); a copy of a part that must outlive it is made with its own storage
// (json::storage_ptr()).
[[nodiscard]] std::shared_ptr<const json::value> parseDocument(std::string_view text);

// Compact serialisation in the key order the value holds.
[[nodiscard]] std::string serializeJson(const json::value& value);
[[nodiscard]] std::string serializeJson(const json::object& object);
// The same, appended to `out` (so a document can be written into a larger body without a copy), with
// room left for a few closing bytes after it.
void appendJson(std::string& out, const json::value& value);
void appendJson(std::string& out, const json::object& object);

// A JSON number whose value is integral counts as an integer whether written 3 or 3.0.
// Gives none for anything else (fractions, texts, numbers outside int64).
[[nodiscard]] std::optional<std::int64_t> integralValue(const json::value& value);

// Any JSON number as a double; none for other kinds.
[[nodiscard]] std::optional<double> numberValue(const json::value& value);

// The value under key, or null when the key is missing (a missing key reads as null).
[[nodiscard]] const json::value& valueAt(const json::object& object, std::string_view key);

} // namespace veldorn
