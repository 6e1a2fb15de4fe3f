#pragma once

#include <QString>
#include <string_view>
#include <veldorn/domain/json.h>

namespace veldorn::change_facts {

// What a change relies on, checked against the document it meets (the held one, or the newest after
// someone saved first). A failed check raises SaveConflict: nothing is saved.

// The object of the document's list `key` whose "id" is the text `id`; null when there is none.
[[nodiscard]] const json::object* findById(const json::object& document, std::string_view key,
                                           std::string_view id);

// `now` must be there and equal `then`, the record as the dialog opened it.
void requireUnchanged(const json::object* now, const json::object& then, const QString& conflictMessage);

} // namespace veldorn::change_facts
