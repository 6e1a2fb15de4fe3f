/*
 * Derives what the order board shows from a loaded workspace once, then answers filters and
 * figures from that. The constructor builds the newest-first sequence, the search index and the
 * packed facts, and ends with tally(), which reads the facts. select() walks the sequence and
 * tests each order's facts and search match. matchesOf() keeps the last term's matches in mutable
 * members, so even const calls write to the board.
 */
#include "order_board.h"

#include <algorithm>
#include <limits>
#include <veldorn/domain/order_status.h>

namespace veldorn {

OrderBoard::OrderBoard(Workspace workspace) : m_workspace(std::move(workspace)) {
    const std::vector<Order>& orders = m_workspace.orders;
    // Small pairs are sorted instead of the large orders. The negated time puts the newest first
    // and the position settles ties in document order: times 5, 9, 9 give (-5,0), (-9,1), (-9,2),
    // hence the sequence 1, 2, 0.
    std::vector<std::pair<std::int64_t, std::uint32_t>> keys(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i)
        keys[i] = {-orders[i].createdAt.micros, static_cast<std::uint32_t>(i)};
    std::sort(keys.begin(), keys.end());
    m_sequence.reserve(keys.size());
    for (const auto& key : keys)
        m_sequence.push_back(key.second);
    m_index = OrderSearchIndex(orders);
    m_facts.reserve(orders.size());
    for (const Order& order : orders)
        m_facts.push_back(factsOf(order));
    tally();
}

OrderBoard::Facts OrderBoard::factsOf(const Order& order) {
    Facts facts;
    facts.status = kUnknownStatus;
    for (std::size_t i = 0; i < kOrderStatuses.size(); ++i)
        if (kOrderStatuses[i].key == order.status)
            facts.status = static_cast<std::uint8_t>(i);
    facts.hasDeadline = order.deadlineAt.has_value();
    facts.deadline = order.deadlineAt ? order.deadlineAt->micros : 0;
    facts.canBeOverdue = statusCanBeOverdue(order.status);
    facts.active = isActive(order);
    facts.unpaid = isUnpaid(order);
    return facts;
}

void OrderBoard::tally() {
    m_statusCounts = {};
    m_received = 0;
    m_active = m_ready = m_unpaid = 0;
    m_deadlines.clear();
    std::int64_t largest = 0;
    const std::vector<Order>& orders = m_workspace.orders;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const Order& order = orders[i];
        const Facts& facts = m_facts[i];
        if (facts.status != kUnknownStatus)
            ++m_statusCounts[facts.status];
        // The builtin stores the wrapped sum even when it overflows, so that value has to be
        // overwritten. A sum overflows only when both parts have the same sign, so the sign of
        // this amount tells which end was passed.
        if (__builtin_add_overflow(m_received, order.paidKopecks, &m_received))
            m_received = order.paidKopecks > 0 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int64_t>::min();
        // Only orders that can be overdue go in, so a position in the sorted list is itself a
        // count of overdue orders.
        if (facts.hasDeadline && facts.canBeOverdue)
            m_deadlines.push_back(facts.deadline);
        m_active += facts.active;
        m_ready += order.status == "ready";
        m_unpaid += facts.unpaid;
        largest = std::max(largest, order.number);
    }
    // A book that already holds the largest number has no number above it; the next is that one again
    // rather than a wrapped negative one.
    m_nextNumber = largest == std::numeric_limits<std::int64_t>::max() ? largest : largest + 1;
    std::sort(m_deadlines.begin(), m_deadlines.end());
}

OrderFigures OrderBoard::figures(DateTime now) const {
    return {.active = m_active, .overdue = overdueCount(now), .ready = m_ready, .unpaid = m_unpaid};
}

// Deadlines 10, 20, 20, 30 at 20 give 1: a deadline equal to now is not yet passed, the same
// strict comparison as in overdue().
std::int64_t OrderBoard::overdueCount(DateTime now) const {
    // The clock asks again at every passing deadline, so this is a search, not a count.
    return std::lower_bound(m_deadlines.begin(), m_deadlines.end(), now.micros) - m_deadlines.begin();
}

std::optional<DateTime> OrderBoard::nextOverdueChange(DateTime now) const {
    const auto next = std::lower_bound(m_deadlines.begin(), m_deadlines.end(), now.micros);
    if (next == m_deadlines.end())
        return std::nullopt;
    // The order turns overdue one microsecond past its deadline: with deadlines 10, 20, 30 at 20
    // the answer is 21.
    return DateTime{*next + 1};
}

const std::vector<bool>& OrderBoard::matchesOf(const std::string& term) const {
    // select() asks only for non-empty terms, so an equal term means the kept matches were made
    // for it.
    if (term == m_lastTerm)
        return m_lastMatches;
    const std::size_t count = m_index.size();
    // Narrowing walks the remaining orders one by one; past a quarter of the book the index's
    // whole-buffer search is the faster road.
    if (!m_lastTerm.empty() && term.starts_with(m_lastTerm) && m_lastMatchCount * 4 < count) {
        // Only orders that matched the shorter term are searched again, and the kept vector is
        // narrowed in place. In a book of 100 orders, 24 earlier matches take this path (96 <
        // 100), while 25 go to the index.
        std::size_t found = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_lastMatches[i])
                continue;
            const bool hit = m_index.textOf(i).find(term) != std::string_view::npos;
            m_lastMatches[i] = hit;
            found += hit;
        }
        m_lastMatchCount = found;
    } else {
        m_lastMatches = m_index.matches(term);
        m_lastMatchCount =
            static_cast<std::size_t>(std::count(m_lastMatches.begin(), m_lastMatches.end(), true));
    }
    m_lastTerm = term;
    return m_lastMatches;
}

std::vector<std::uint32_t> OrderBoard::select(const OrderSelection& selection, DateTime now) const {
    const std::vector<Order>& orders = m_workspace.orders;
    const std::string term = normalizeSearchTerm(selection.typedTerm);
    static const std::vector<bool> kNone;
    // A reference avoids copying one flag per order; it stays good until the next matchesOf()
    // call.
    const std::vector<bool>& matches = term.empty() ? kNone : matchesOf(term);
    // A status filter on one of the listed keys compares positions; any other text compares texts.
    std::optional<std::uint8_t> statusCode;
    if (selection.status) {
        // A filter text outside the status list keeps this code, which the loop below then treats
        // specially.
        statusCode = kUnknownStatus;
        for (std::size_t i = 0; i < kOrderStatuses.size(); ++i)
            if (kOrderStatuses[i].key == *selection.status)
                statusCode = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint32_t> rows;
    rows.reserve(orders.size());
    // Walking the sequence yields the rows newest first with no sort of the result.
    for (const std::uint32_t i : m_sequence) {
        const Facts& facts = m_facts[i];
        if (statusCode) {
            if (facts.status != *statusCode)
                continue;
            // All unlisted statuses share one code, so equal codes do not yet mean equal statuses
            // here.
            if (*statusCode == kUnknownStatus && orders[i].status != *selection.status)
                continue;
        }
        if (!term.empty() && !matches[i])
            continue;
        switch (selection.quick) {
        case QuickFilter::All:
            break;
        case QuickFilter::Overdue:
            if (!overdue(facts, now))
                continue;
            break;
        case QuickFilter::Active:
            if (!facts.active)
                continue;
            break;
        case QuickFilter::Unpaid:
            if (!facts.unpaid)
                continue;
            break;
        }
        rows.push_back(i);
    }
    return rows;
}

} // namespace veldorn
