#pragma once

#include "veldorn/domain/json.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

// The rules every change of the snapshot document follows: the held document is never changed;
// a change copies the top level, stores new values for the changed keys and saves the copy.
namespace veldorn::snapshot {

// Identifier stamp: the current time as whole microseconds since the Unix epoch, in decimal.
[[nodiscard]] std::string newStamp();
// "order-" + stamp, "client-" + stamp, ...
[[nodiscard]] std::string makeId(std::string_view prefix, std::string_view stamp);

// A new top-level object with every key of `document` in order, `key` holding `value` (appended when
// it was missing). Values land in the copy's own storage, never in the parsed document's arena.
[[nodiscard]] json::object withKey(const json::object& document, std::string_view key, json::value value);
// The same with the copy in `storage`: for a value built in an arena of its own (an import's records),
// which then stays where it is instead of being copied out to the heap. Never a parsed document's arena.
[[nodiscard]] json::object withKey(const json::object& document, std::string_view key, json::value value,
                                   json::storage_ptr storage);
// The same for several keys in one pass, so a change of three lists copies the document once. Keys
// missing from `document` are appended in the order given. The values are moved out of `values`.
using KeyValue = std::pair<std::string_view, json::value>;
[[nodiscard]] json::object withKeys(const json::object& document, std::span<KeyValue> values);
// The value under key when it is a list, else an empty list.
[[nodiscard]] const json::array& list(const json::object& document, std::string_view key);
// New list: `record` first, then the existing entries of `document[key]` (a non-list reads as empty).
[[nodiscard]] json::array prepend(const json::object& document, std::string_view key, json::value record);
// New list: the entries of `document[key]` in order, those whose "id" equals record's "id" replaced.
[[nodiscard]] json::array replaceById(const json::object& document, std::string_view key,
                                      const json::object& record);
// The text under key trimmed, if it is a text that is not blank; else `fallback`.
[[nodiscard]] std::string mapString(const json::value& map, std::string_view key, std::string_view fallback);

} // namespace veldorn::snapshot
