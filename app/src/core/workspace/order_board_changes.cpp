/*
 * Makes a new board from a held one and a list of record changes, without altering the held one.
 * withChanges() looks up where each touched id stands, folds the changes in their order into
 * added, replaced and removed orders, and then assembles the new list. Two position maps, `from`
 * and `newPlace`, link old and new places so that facts and sequence of unchanged orders carry
 * over. The JSON document is not made here: a builder plays the collected changes through
 * record_changes::apply() when it is called.
 */
#include "order_board.h"
#include "record_changes.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <veldorn/domain/format_error.h>
#include <veldorn/domain/json_fields.h>

namespace veldorn {
namespace {

// A missing key and a value that is not a text both give null; each caller decides whether that is
// an error.
const json::string* foldTextOf(const json::object& change, std::string_view key) {
    const json::value* part = change.if_contains(key);
    return part && part->is_string() ? &part->get_string() : nullptr;
}

const json::object& foldChangeOf(const json::value& entry) {
    if (!entry.is_object())
        throw FormatError("a change is not an object");
    return entry.get_object();
}

// Changes of other collections and of keys count as not an order change; they still reach the
// document through the builder.
bool isOrderChange(const json::object& change) {
    const json::string* collection = foldTextOf(change, "collection");
    return collection && *collection == "orders";
}

// An order read from a change's record, in storage of its own: the texts of a changed order must not
// point into a document that someone else frees.
Order ownOrderOf(const json::object& change, std::string_view id) {
    const json::value* record = change.if_contains("record");
    if (!record || !record->is_object())
        throw FormatError("a change lacks its record");
    // The default storage is named so that the copy does not depend on the storage behind
    // `changes`.
    auto owner = std::make_shared<const json::object>(record->get_object(), json::storage_ptr());
    Order order = Order::fromJson(*owner, owner);
    // The order is filed under the change's id, so a record with another id would end up under the
    // wrong one.
    if (order.id != id)
        throw FormatError("a changed record's id differs");
    return order;
}

} // namespace

std::shared_ptr<const OrderBoard> OrderBoard::withChanges(const json::array& changes, std::int64_t version) const {
    const std::vector<Order>& held = m_workspace.orders;
    // Where each touched order stands now: a held position, or -(place among the added) - 1.
    // Keyed by views into `changes`, which outlive this call.
    std::unordered_map<std::string_view, std::ptrdiff_t> touched;
    // This first pass gathers the ids so that the held orders are walked once, not once per
    // change. PTRDIFF_MAX stands for an id that is not present, and several changes of one id
    // share one entry.
    for (const json::value& entry : changes) {
        const json::object& change = foldChangeOf(entry);
        if (!isOrderChange(change))
            continue;
        const json::string* id = foldTextOf(change, "id");
        if (!id)
            throw FormatError("a change lacks \"id\"");
        touched.emplace(std::string_view(*id), PTRDIFF_MAX);
    }
    if (!touched.empty()) {
        // The walk stops once every touched id is found. An id about to be added is not among the
        // held orders, so with an add it runs to the end.
        std::size_t left = touched.size();
        for (std::size_t i = 0; i < held.size() && left > 0; ++i) {
            const auto found = touched.find(held[i].id);
            if (found != touched.end() && found->second == PTRDIFF_MAX) {
                found->second = static_cast<std::ptrdiff_t>(i);
                --left;
            }
        }
    }
    std::vector<Order> added;             // the first added first
    // An added order that is removed again is only marked: erasing it would shift the places that
    // `touched` holds for the others.
    std::vector<bool> addedGone;
    std::unordered_map<std::size_t, Order> replaced; // by held position
    std::vector<bool> removed;
    std::optional<std::string> organizationName;
    for (const json::value& entry : changes) {
        const json::object& change = entry.get_object();
        const json::string* action = foldTextOf(change, "action");
        if (!action)
            throw FormatError("a change lacks \"action\"");
        if (!isOrderChange(change)) {
            const json::string* key = foldTextOf(change, "key");
            if (key && *key == "organizationProfile") {
                std::string_view name;
                const json::value* value = change.if_contains("value");
                if (value && value->is_object())
                    if (const json::value* given = value->get_object().if_contains("name"); given && given->is_string())
                        name = fields::trimmed(given->get_string());
                // A blank or missing name falls back to the default, whereas without any such
                // change the optional stays empty and the held name is kept.
                organizationName = name.empty() ? std::string(kDefaultOrganizationName) : std::string(name);
            }
            continue;
        }
        const std::string_view id(*foldTextOf(change, "id"));
        // A reference into the map, so that a later change of the same id sees what this one did.
        // The first pass entered every order id, so the lookup finds it.
        std::ptrdiff_t& at = touched.at(id);
        if (*action == "add") {
            if (at != PTRDIFF_MAX)
                throw FormatError("an added record's id is taken");
            added.push_back(ownOrderOf(change, id));
            addedGone.push_back(false);
            // The size is read after the push: the first added order gets -1 and the second -2,
            // which -at - 1 turns back into 0 and 1. Zero and above remain held positions.
            at = -static_cast<std::ptrdiff_t>(added.size());
            continue;
        }
        if (at == PTRDIFF_MAX)
            throw FormatError("a change names a record that is not there");
        if (*action == "replace") {
            Order order = ownOrderOf(change, id);
            if (at >= 0)
                replaced.insert_or_assign(static_cast<std::size_t>(at), std::move(order));
            else
                added[static_cast<std::size_t>(-at - 1)] = std::move(order);
        } else if (*action == "remove") {
            if (at >= 0) {
                if (removed.empty())
                    removed.assign(held.size(), false);
                removed[static_cast<std::size_t>(at)] = true;
                // A replacement made earlier in the same list must go along with its order.
                replaced.erase(static_cast<std::size_t>(at));
            } else {
                addedGone[static_cast<std::size_t>(-at - 1)] = true;
            }
            // The id is free again, so a later add of it passes and puts the new record in front,
            // while a later replace or remove is refused.
            at = PTRDIFF_MAX;
        } else {
            throw FormatError("unknown change action");
        }
    }

    auto board = std::make_shared<OrderBoard>();
    Workspace& workspace = board->m_workspace;
    workspace.version = version;
    workspace.readOnly = m_workspace.readOnly;
    workspace.organizationName = organizationName ? *organizationName : m_workspace.organizationName;
    // The document: the held one with the same changes, made when first asked for. Folds that nobody
    // asked the document of add up, so asking once copies the last made document once.
    auto pending = std::make_shared<PendingDocument>();
    // If the held board's document is still unmade, its root and changes are taken over and
    // extended. Three folds in a row then hold one root and three change lists, and a request
    // copies the root once instead of three times.
    if (const auto unmade = m_pending.lock(); unmade && !m_workspace.snapshotIsBuilt())
        *pending = *unmade;
    else
        pending->root = m_workspace.snapshotSource();
    // Copied because the builder may run after the caller's array is gone.
    pending->changes.push_back(std::make_shared<const json::array>(changes, json::storage_ptr()));
    board->m_pending = pending;
    // The builder holds the owning pointer and the board a weak one, so dropping the builder can
    // free the root and the collected changes.
    workspace.setSnapshotBuilder([pending = std::shared_ptr<const PendingDocument>(pending)]() -> std::shared_ptr<const json::object> {
        const std::shared_ptr<const json::object> root = pending->root();
        if (!root)
            return nullptr;
        // The root is shared and constant, so the changes are applied to a copy of it.
        auto document = std::make_shared<json::object>(*root, json::storage_ptr());
        for (const auto& changes : pending->changes)
            record_changes::apply(*document, *changes);
        return document;
    });

    // The orders: the added ones in front (the last added first), then the held ones in place.
    std::vector<Order>& orders = workspace.orders;
    // With A, B, C held, B removed and X added, the new list is X, A, C; `from` is then -1, 0, 2
    // and newPlace is 1, -1, 2.
    std::vector<std::int64_t> from;        // held position of an unchanged order, else -1
    std::vector<std::int64_t> newPlace(held.size(), -1);
    orders.reserve(added.size() + held.size());
    from.reserve(added.size() + held.size());
    for (std::size_t k = added.size(); k-- > 0;) {
        if (addedGone[k])
            continue;
        orders.push_back(std::move(added[k]));
        from.push_back(-1);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!removed.empty() && removed[i])
            continue;
        newPlace[i] = static_cast<std::int64_t>(orders.size());
        if (const auto changed = replaced.find(i); changed != replaced.end()) {
            orders.push_back(std::move(changed->second));
            from.push_back(-1);
        } else {
            orders.push_back(held[i]);
            from.push_back(static_cast<std::int64_t>(i));
        }
    }

    board->m_index = OrderSearchIndex(orders, m_index, from);
    board->m_facts.reserve(orders.size());
    std::vector<std::uint32_t> changedPlaces;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (from[i] >= 0) {
            board->m_facts.push_back(m_facts[static_cast<std::size_t>(from[i])]);
        } else {
            // Replaced orders are treated like new ones, since a replacement may change the
            // creation time and with it the place in the sequence.
            board->m_facts.push_back(factsOf(orders[i]));
            changedPlaces.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // The sequence: newest first, ties in document order, as a whole sort would give. The unchanged
    // orders keep their relative order, so the held sequence carries over and the changed ones are
    // merged in.
    auto newerFirst = [&orders](std::uint32_t a, std::uint32_t b) {
        // This must be the same order as the constructor's sort, because the held sequence is
        // reused as an already sorted run for the merge.
        const std::int64_t ka = -orders[a].createdAt.micros, kb = -orders[b].createdAt.micros;
        return ka != kb ? ka < kb : a < b;
    };
    std::sort(changedPlaces.begin(), changedPlaces.end(), newerFirst);
    std::vector<std::uint32_t> kept;
    kept.reserve(orders.size());
    // A removed order has no new place and a replaced one has `from` at -1, so both drop out here;
    // the replaced one returns through changedPlaces. The new place is tested first because it is
    // the index into `from`.
    for (const std::uint32_t i : m_sequence)
        if (newPlace[i] >= 0 && from[static_cast<std::size_t>(newPlace[i])] >= 0)
            kept.push_back(static_cast<std::uint32_t>(newPlace[i]));
    board->m_sequence.resize(kept.size() + changedPlaces.size());
    std::merge(kept.begin(), kept.end(), changedPlaces.begin(), changedPlaces.end(), board->m_sequence.begin(),
               newerFirst);
    // Counts and deadlines are taken from the orders and the facts side by side, so both lists
    // must be complete by now.
    board->tally();
    return board;
}

} // namespace veldorn
