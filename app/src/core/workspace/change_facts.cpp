#include "change_facts.h"

#include "save_conflict.h"

namespace veldorn::change_facts {

const json::object* findById(const json::object& document, std::string_view key, std::string_view id) {
    const json::value* list = document.if_contains(key);
    if (!list || !list->is_array())
        return nullptr;
    for (const json::value& entry : list->get_array()) {
        if (!entry.is_object())
            continue;
        const json::value* entryId = entry.get_object().if_contains("id");
        if (entryId && entryId->is_string() && entryId->get_string() == id)
            return &entry.get_object();
    }
    return nullptr;
}

void requireUnchanged(const json::object* now, const json::object& then, const QString& conflictMessage) {
    if (!now || *now != then)
        throw SaveConflict(conflictMessage);
}

} // namespace veldorn::change_facts
