#include "veldorn/domain/snapshot.h"

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json_fields.h"

#include <vector>

namespace veldorn::snapshot {

std::string newStamp() {
    return std::to_string(currentTime().micros);
}

std::string makeId(std::string_view prefix, std::string_view stamp) {
    std::string id(prefix);
    id += stamp;
    return id;
}

// Copies go to the default heap, not to the arena of the parsed document they come from: a saved
// document must not keep its predecessor's arena alive and growing.
json::object withKey(const json::object& document, std::string_view key, json::value value) {
    return withKey(document, key, std::move(value), json::storage_ptr{});
}

json::object withKey(const json::object& document, std::string_view key, json::value value,
                     json::storage_ptr storage) {
    json::object copy(std::move(storage));
    copy.reserve(document.size() + 1);
    bool stored = false;
    for (const auto& entry : document) {
        if (entry.key() == key) {
            copy.emplace(entry.key(), std::move(value));
            stored = true;
        } else {
            copy.emplace(entry.key(), entry.value());
        }
    }
    if (!stored)
        copy.emplace(key, std::move(value));
    return copy;
}

json::object withKeys(const json::object& document, std::span<KeyValue> values) {
    json::object copy;
    copy.reserve(document.size() + values.size());
    KeyValue* given = values.data();
    std::vector<bool> stored(values.size(), false);
    for (const auto& entry : document) {
        std::size_t i = 0;
        while (i < values.size() && given[i].first != entry.key())
            ++i;
        if (i < values.size() && !stored[i]) {
            copy.emplace(entry.key(), std::move(given[i].second));
            stored[i] = true;
        } else {
            copy.emplace(entry.key(), entry.value());
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!stored[i])
            copy.emplace(given[i].first, std::move(given[i].second));
    return copy;
}

const json::array& list(const json::object& document, std::string_view key) {
    static const json::array kEmpty;
    const json::value& value = valueAt(document, key);
    return value.is_array() ? value.get_array() : kEmpty;
}

json::array prepend(const json::object& document, std::string_view key, json::value record) {
    const json::array& existing = list(document, key);
    json::array result;
    result.reserve(existing.size() + 1);
    result.emplace_back(std::move(record)); // moved into the result's own storage
    for (const json::value& entry : existing)
        result.push_back(entry);
    return result;
}

json::array replaceById(const json::object& document, std::string_view key, const json::object& record) {
    const json::value& id = valueAt(record, "id");
    const json::array& existing = list(document, key);
    json::array result;
    result.reserve(existing.size());
    for (const json::value& entry : existing) {
        if (entry.is_object() && valueAt(entry.get_object(), "id") == id)
            result.push_back(record);
        else
            result.push_back(entry);
    }
    return result;
}

std::string mapString(const json::value& map, std::string_view key, std::string_view fallback) {
    if (map.is_object())
        if (const json::value& value = valueAt(map.get_object(), key); value.is_string()) {
            const std::string_view text = fields::trimmed(value.get_string());
            if (!text.empty())
                return std::string(text);
        }
    return std::string(fallback);
}

} // namespace veldorn::snapshot
