#pragma once

#include <optional>
#include <veldorn/domain/json.h>

namespace veldorn::record_changes {

// A save is sent as the record changes that turn the held document into the changed one. A top-level
// key whose value is a list of objects, each with a text "id", is a collection, changed record by
// record:
//   {"collection", "action": "add", "id", "record"}              (the new record goes to the front)
//   {"collection", "action": "replace", "id", "record", "expect"} (expect: the record as held)
//   {"collection", "action": "remove", "id", "expect"}
// Every other key is changed whole: {"key", "action": "set", "value", "expect"} (no expect for a key
// the held document lacks). The records are copied into storage of their own.

// The changes from `held` to `changed`, or none when record changes cannot say it: a key removed, a
// collection whose ids repeat, records reordered, or a new record anywhere but in front. An empty list
// when nothing changed. Records the change left alone cost one comparison each.
[[nodiscard]] std::optional<json::array> between(const json::object& held, const json::object& changed);

// Applies changes as `between` makes them, or as the server's change feed gives them (the same shape
// without "expect"), to `document`, in order. Raises FormatError on a change that does not fit the
// document (an unknown id, an add of an id present, a malformed change).
void apply(json::object& document, const json::array& changes);

} // namespace veldorn::record_changes
