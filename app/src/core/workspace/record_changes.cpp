/*
 * Turns the difference between two JSON documents into a list of changes, and plays such a list
 * onto a document. An array whose entries are all objects with a text id is handled record by
 * record; between() writes any other differing value as a whole "set". Both directions put new
 * records at the front, the last added one first. apply() works in place, so a FormatError midway
 * can leave the document partly changed.
 */
#include "record_changes.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <veldorn/domain/format_error.h>

namespace veldorn::record_changes {
namespace {

const json::string* recordIdOf(const json::value& record) {
    if (!record.is_object())
        return nullptr;
    const json::value* id = record.get_object().if_contains("id");
    return id && id->is_string() ? &id->get_string() : nullptr;
}

// An empty array passes, so a list can go from empty to filled, or back, by record changes.
bool isCollectionValue(const json::value& value) {
    if (!value.is_array())
        return false;
    for (const json::value& record : value.get_array())
        if (!recordIdOf(record))
            return false;
    return true;
}

json::object collectionChange(std::string_view collection, std::string_view action, std::string_view id) {
    json::object change;
    change["collection"] = collection;
    change["action"] = action;
    change["id"] = id;
    return change;
}

// Appends the changes of one collection to `out`; false when record changes cannot say them.
bool diffCollection(std::string_view name, const json::array& held, const json::array& changed,
                    json::array& out) {
    // Most saves keep every record in its place: the lists are walked in step and ids are looked up
    // only where they part (a new record, a removed one).
    std::unordered_map<std::string_view, std::size_t> heldAt;
    bool indexed = false;
    // The index is built the first time the two lists part. When a held id repeats, `indexed`
    // stays false, which lets the caller tell that case from an id that is merely absent.
    auto positionOf = [&](std::string_view id) -> std::optional<std::size_t> {
        if (!indexed) {
            heldAt.reserve(held.size());
            for (std::size_t i = 0; i < held.size(); ++i)
                if (!heldAt.emplace(std::string_view(*recordIdOf(held[i])), i).second)
                    return std::nullopt; // ids repeat: nothing can be told apart
            indexed = true;
        }
        const auto found = heldAt.find(id);
        if (found == heldAt.end())
            return std::nullopt;
        return found->second;
    };
    std::vector<bool> kept(held.size(), false);
    std::vector<const json::value*> added;
    std::unordered_set<std::string_view> addedIds;
    // Replacements wait here until the walk is over, so a false result leaves `out` untouched and
    // the removals can go ahead of them.
    json::array replaced;
    // One past the last held record that was matched. Matches must move forward from here, which
    // is how a changed order is noticed.
    std::size_t nextHeld = 0;
    // Set once a held record has been met. An add can only place a record in front, so with A, B
    // held, the list A, X, B cannot be expressed and gives false.
    bool pastNew = false;
    for (const json::value& record : changed) {
        const std::string_view id(*recordIdOf(record));
        std::optional<std::size_t> at;
        if (nextHeld < held.size() && std::string_view(*recordIdOf(held[nextHeld])) == id)
            at = nextHeld;
        else
            at = positionOf(id);
        if (!at) {
            // Every path that leaves `at` empty has been through positionOf(), so an index still
            // unbuilt means it met a repeated id.
            if (!indexed && !held.empty())
                return false; // the held ids repeat
            // New records go to the front, as the server places them.
            if (pastNew || !addedIds.insert(id).second)
                return false;
            added.push_back(&record);
            continue;
        }
        pastNew = true;
        // With A, B, C held, the list C, A fails: C moves nextHeld to 3 and A stands at 0. The
        // list A, C passes, and B, never marked as kept, becomes a removal below.
        if (kept[*at] || *at < nextHeld)
            return false; // repeated or reordered
        kept[*at] = true;
        nextHeld = *at + 1;
        if (held[*at] != record) {
            json::object change = collectionChange(name, "replace", id);
            // Records are copied into default storage, so the changes do not depend on the storage
            // of either document.
            change["record"] = json::value(record, json::storage_ptr());
            change["expect"] = json::value(held[*at], json::storage_ptr());
            replaced.push_back(std::move(change));
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (kept[i])
            continue;
        json::object change = collectionChange(name, "remove", std::string_view(*recordIdOf(held[i])));
        change["expect"] = json::value(held[i], json::storage_ptr());
        out.push_back(std::move(change));
    }
    for (json::value& change : replaced)
        out.push_back(std::move(change));
    // Each add goes in front of the one before it: the last new record is added first.
    for (auto record = added.rbegin(); record != added.rend(); ++record) {
        json::object change = collectionChange(name, "add", std::string_view(*recordIdOf(**record)));
        change["record"] = json::value(**record, json::storage_ptr());
        out.push_back(std::move(change));
    }
    return true;
}

} // namespace

// Gives nothing when record and key changes cannot express the difference, such as a key that has
// disappeared: there is a "set" for keys but no removal.
std::optional<json::array> between(const json::object& held, const json::object& changed) {
    for (const auto& entry : held)
        if (!changed.contains(entry.key()))
            return std::nullopt;
    json::array out;
    static const json::array kNone;
    for (const auto& entry : changed) {
        const std::string_view key = entry.key();
        const json::value* before = held.if_contains(key);
        // A collection under a new key is compared with an empty list, so each of its records
        // becomes an add. If either side is no collection, for instance because one record lacks
        // an id, the value is compared and set as a whole.
        if (isCollectionValue(entry.value()) && (!before || isCollectionValue(*before))) {
            if (!diffCollection(key, before ? before->get_array() : kNone, entry.value().get_array(), out))
                return std::nullopt;
            continue;
        }
        if (before && *before == entry.value())
            continue;
        json::object change;
        change["key"] = key;
        change["action"] = "set";
        change["value"] = json::value(entry.value(), json::storage_ptr());
        // A key that was not there gets no "expect", which sets it apart from a key that held
        // null.
        if (before)
            change["expect"] = json::value(*before, json::storage_ptr());
        out.push_back(std::move(change));
    }
    return out;
}

namespace {

const json::value& partOf(const json::object& change, std::string_view key) {
    const json::value* part = change.if_contains(key);
    if (!part)
        throw FormatError("a change lacks \"" + std::string(key) + "\"");
    return *part;
}

// The returned view points into the change and is good only as long as the change is.
std::string_view textPartOf(const json::object& change, std::string_view key) {
    const json::value& part = partOf(change, key);
    if (!part.is_string())
        throw FormatError("a change's \"" + std::string(key) + "\" is not a text");
    return part.get_string();
}

// One collection while changes are applied to it: the list stays in place, removed records are marked,
// new ones wait in `front`, and the list is put together once at the end (an import adds thousands).
// The list itself is looked up at each use: adding a key to the document may move its values.
struct CollectionWork {
    std::vector<json::value> front; // the first added first; the last added goes in front of all
    std::vector<bool> dropped;
    // Position in the list, or -(position in front) - 1.
    std::unordered_map<std::string, std::ptrdiff_t> at;
};

// Scans a collection at its first change and returns the same work for later ones, so the cost of
// indexing is paid once per list. The returned reference survives further collections being added,
// as an unordered_map does not move its elements.
CollectionWork& workOn(std::unordered_map<std::string, CollectionWork>& works, json::object& document,
                       std::string_view name) {
    const auto found = works.find(std::string(name));
    if (found != works.end())
        return found->second;
    // The lookup creates a missing key with a null value, which then becomes an empty list. A key
    // that already held null is treated the same way.
    json::value& slot = document[name];
    if (slot.is_null())
        slot = json::array(document.storage());
    if (!isCollectionValue(slot))
        throw FormatError("\"" + std::string(name) + "\" is not a collection");
    const json::array& list = slot.get_array();
    CollectionWork& work = works[std::string(name)];
    work.dropped.assign(list.size(), false);
    work.at.reserve(list.size());
    // Changes name records by id alone, so a list in which an id repeats is refused.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!work.at.emplace(std::string(*recordIdOf(list[i])), static_cast<std::ptrdiff_t>(i)).second)
            throw FormatError("\"" + std::string(name) + "\" repeats an id");
    return work;
}

// Puts the list together: waiting records from the last added to the first, then the held ones
// that were not dropped. With A, B held, adding X, adding Y and removing A gives Y, X, B.
void finish(CollectionWork& work, json::array& held, const json::storage_ptr& storage) {
    // Built in the same storage as the held list, so the final move hands over the memory instead
    // of copying every element.
    json::array list(storage);
    list.reserve(work.front.size() + held.size());
    // A null marks a new record that was removed again before the list was put together.
    for (auto record = work.front.rbegin(); record != work.front.rend(); ++record)
        if (!record->is_null())
            list.push_back(std::move(*record));
    for (std::size_t i = 0; i < held.size(); ++i)
        if (!work.dropped[i])
            list.push_back(std::move(held[i]));
    held = std::move(list);
}

} // namespace

void apply(json::object& document, const json::array& changes) {
    std::unordered_map<std::string, CollectionWork> works;
    // New values are created in the document's own storage, so moving them into its lists needs no
    // second copy.
    const json::storage_ptr storage = document.storage();
    for (const json::value& entry : changes) {
        if (!entry.is_object())
            throw FormatError("a change is not an object");
        const json::object& change = entry.get_object();
        const std::string_view action = textPartOf(change, "action");
        if (!change.contains("collection")) {
            if (action != "set")
                throw FormatError("a key change is not a set");
            const std::string_view key = textPartOf(change, "key");
            // The key may name a collection with record changes still waiting. They are settled
            // and their work is dropped, because its positions would not fit the value set next; a
            // later record change indexes the new list afresh.
            if (const auto working = works.find(std::string(key)); working != works.end()) {
                finish(working->second, document.at(key).get_array(), storage);
                works.erase(working);
            }
            document[key] = json::value(partOf(change, "value"), storage);
            continue;
        }
        const std::string_view name = textPartOf(change, "collection");
        CollectionWork& work = workOn(works, document, name);
        // Looked up after workOn(), which may have created the key.
        json::array& list = document.at(name).get_array();
        const std::string id(textPartOf(change, "id"));
        const auto found = work.at.find(id);
        if (action == "add") {
            const json::value& record = partOf(change, "record");
            const json::string* recordId = recordIdOf(record);
            // An id removed earlier in the same list is no longer in `at`, so it can be added
            // again.
            if (found != work.at.end() || !recordId || *recordId != id)
                throw FormatError("an added record's id is taken or differs");
            work.front.emplace_back(record, storage);
            // The size already counts the new record: the first one gets -1, which -at - 1 below
            // turns into position 0 of `front`.
            work.at.emplace(id, -static_cast<std::ptrdiff_t>(work.front.size()));
            continue;
        }
        if (found == work.at.end())
            throw FormatError("a change names a record that is not there");
        // Good for this change only, since a later add may make `front` move its records.
        json::value& slot = found->second >= 0 ? list[static_cast<std::size_t>(found->second)]
                                               : work.front[static_cast<std::size_t>(-found->second - 1)];
        if (action == "replace") {
            const json::value& record = partOf(change, "record");
            const json::string* recordId = recordIdOf(record);
            if (!recordId || *recordId != id)
                throw FormatError("a replaced record's id differs");
            slot = json::value(record, storage);
        } else if (action == "remove") {
            // Removed records are marked and not erased, so the positions kept for all other ids
            // stay right until finish().
            if (found->second >= 0)
                work.dropped[static_cast<std::size_t>(found->second)] = true;
            else
                slot = nullptr;
            // Comes last because `found` is read above and is invalid once erased.
            work.at.erase(found);
        } else {
            throw FormatError("unknown change action");
        }
    }
    // Every key with work was found or created by workOn() and no change deletes a key, so the
    // lookup succeeds.
    for (auto& [name, work] : works)
        finish(work, document.at(name).get_array(), storage);
}

} // namespace veldorn::record_changes
