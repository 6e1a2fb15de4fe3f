#pragma once

#include "veldorn/domain/order.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldorn {

// The lower-cased search text of every order, built once per parsed workspace and kept in one
// contiguous buffer, so that a keystroke is a memmem over the buffer rather than a rebuild.
// An order matches when the lower-cased join "number clientName clientPhone device serialNumber
// malfunction" (single spaces) contains the lower-cased term; matches never span two orders.
class OrderSearchIndex {
public:
    OrderSearchIndex() = default;
    explicit OrderSearchIndex(std::span<const Order> orders);
    // The index of `orders` where the order at i is base's order from[i] unchanged, or a changed or
    // new one when from[i] is negative: only those are lower-cased again, the rest is copied.
    OrderSearchIndex(std::span<const Order> orders, const OrderSearchIndex& base,
                     std::span<const std::int64_t> from);

    // Index i refers to orders[i] of the list the index was built from.
    // `term` must already be trimmed and lower-cased (see normalizeSearchTerm).
    [[nodiscard]] std::vector<bool> matches(std::string_view loweredTerm) const;
    [[nodiscard]] std::size_t size() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
    [[nodiscard]] std::string_view textOf(std::size_t index) const;

private:
    // The order whose text holds byte `at`, searching forward from order `from` (which starts at or
    // before it).
    [[nodiscard]] std::size_t ownerOf(std::size_t at, std::size_t from) const;

    std::string m_text;
    std::vector<std::uint32_t> m_starts; // size()+1 offsets into m_text
};

// The joined text of one order, lower-cased (what the index holds for it).
[[nodiscard]] std::string orderSearchText(const Order& order);
// Trims the typed term and lower-cases it.
[[nodiscard]] std::string normalizeSearchTerm(std::string_view typed);

} // namespace veldorn
