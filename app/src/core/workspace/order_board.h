#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <veldorn/domain/order_predicates.h>
#include <veldorn/domain/order_search.h>
#include <veldorn/domain/order_status.h>
#include <veldorn/domain/workspace.h>

namespace veldorn {

// The four figures of the board, counted over every order of the workspace.
struct OrderFigures {
    std::int64_t active = 0;
    std::int64_t overdue = 0;
    std::int64_t ready = 0;
    std::int64_t unpaid = 0;
    bool operator==(const OrderFigures&) const = default;
};

// What the board selects: the status key (none for every status), the typed search text and the
// quick filter.
struct OrderSelection {
    std::optional<std::string> status;
    std::string typedTerm;
    QuickFilter quick = QuickFilter::All;
};

// A loaded or saved workspace with its search index and its newest-first sequence, built once.
// The orders themselves stay in document order (moving 100,000 large records costs more than the
// rest of the board); the board's order is newestFirst().
class OrderBoard {
public:
    OrderBoard() = default;
    explicit OrderBoard(Workspace workspace);

    // This board after record changes (as a save sent them, or as the server's change feed gives
    // them) under `version`: orders added in front, replaced or removed, with the search index and
    // the sequence redone for those orders only; every other order is shared with this board. The
    // document is not copied here: it is made from this one's and the changes when a section first
    // asks for it. Raises FormatError on a change that does not fit (an unknown id, an add of an id
    // present) or an order that breaks a record rule.
    [[nodiscard]] std::shared_ptr<const OrderBoard> withChanges(const json::array& changes,
                                                                std::int64_t version) const;

    [[nodiscard]] const Workspace& workspace() const { return m_workspace; }
    // In document order.
    [[nodiscard]] const std::vector<Order>& orders() const { return m_workspace.orders; }
    // Positions into orders(), newest createdAt first.
    [[nodiscard]] const std::vector<std::uint32_t>& newestFirst() const { return m_sequence; }

    // Positions (into orders()) of the orders that pass all three filters, newest first.
    [[nodiscard]] std::vector<std::uint32_t> select(const OrderSelection& selection, DateTime now) const;

    // The number a new order gets: the largest number present plus one (1 for an empty book).
    [[nodiscard]] std::int64_t nextNumber() const { return m_nextNumber; }

    // How many orders have each status of the status list, in its order (other texts count in none).
    [[nodiscard]] const std::array<std::int64_t, kOrderStatuses.size()>& statusCounts() const {
        return m_statusCounts;
    }
    // The sum of every order's paid amount, held at the 64-bit ends instead of wrapping.
    [[nodiscard]] std::int64_t receivedKopecks() const { return m_received; }

    [[nodiscard]] std::int64_t activeCount() const { return m_active; }

    // The four figures at `now`.
    [[nodiscard]] OrderFigures figures(DateTime now) const;

    // The first instant after `now` at which one more order is overdue (a deadline passes when the
    // clock is strictly past it), or none when no order can still turn overdue. Everything on the
    // board that depends on the time changes only at these instants.
    [[nodiscard]] std::optional<DateTime> nextOverdueChange(DateTime now) const;
    // Whether the order at `position` (into orders()) is overdue at `now`, from the packed facts.
    [[nodiscard]] bool isOverdueAt(std::uint32_t position, DateTime now) const {
        return overdue(m_facts[position], now);
    }
    // How many orders are overdue at `now`. The overdue orders are those due before `now`, so two
    // instants with the same count have the same overdue orders.
    [[nodiscard]] std::int64_t overdueCount(DateTime now) const;

private:
    // What the filters ask of each order, packed tight so that a keystroke walks a few bytes per
    // order instead of the orders themselves. Filled from the domain's predicates.
    struct Facts {
        std::int64_t deadline = 0;
        std::uint8_t status = 0; // position in the status list; kUnknownStatus for any other text
        bool hasDeadline = false;
        bool canBeOverdue = false;
        bool active = false;
        bool unpaid = false;
    };
    static constexpr std::uint8_t kUnknownStatus = 0xFF;

    [[nodiscard]] static Facts factsOf(const Order& order);
    // The counts, the deadlines and the next number, from the facts and the orders.
    void tally();

    [[nodiscard]] bool overdue(const Facts& facts, DateTime now) const {
        return facts.hasDeadline && facts.canBeOverdue && facts.deadline < now.micros;
    }

    // Matches of the term, narrowed from the previous term's when the new one extends it (typing on):
    // an order that lacked "ива" cannot hold "иван".
    [[nodiscard]] const std::vector<bool>& matchesOf(const std::string& term) const;

    // The document of a folded board not yet made: the last made (or loaded) one and every fold's
    // changes since, applied to one copy of it when a section first asks.
    struct PendingDocument {
        std::function<std::shared_ptr<const json::object>()> root;
        std::vector<std::shared_ptr<const json::array>> changes;
    };

    Workspace m_workspace;
    // Weak: once made, the document no longer holds what it was made from.
    std::weak_ptr<const PendingDocument> m_pending;
    OrderSearchIndex m_index;
    mutable std::string m_lastTerm;
    mutable std::vector<bool> m_lastMatches;
    mutable std::size_t m_lastMatchCount = 0;
    std::vector<Facts> m_facts;
    std::vector<std::uint32_t> m_sequence;
    std::vector<std::int64_t> m_deadlines; // of the orders that can be overdue, ascending
    std::int64_t m_nextNumber = 1;
    std::int64_t m_active = 0, m_ready = 0, m_unpaid = 0;
    std::array<std::int64_t, kOrderStatuses.size()> m_statusCounts{};
    std::int64_t m_received = 0;
};

} // namespace veldorn
