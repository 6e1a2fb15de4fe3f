#include "derived_sections.h"

#include "qt_text.h"

#include <array>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>
#include <veldorn/domain/money.h>
#include <veldorn/domain/order_status.h>

namespace veldorn {

void fillClients(SectionOverview& overview, const OrderBoard& board) {
    const auto& orders = board.orders();
    const auto& sequence = board.newestFirst();
    // Which place in the sequence holds each phone's newest order, by an open-addressing table of
    // places: no allocation per order, unlike a hash set of a hundred thousand keys.
    std::size_t capacity = 16;
    while (capacity < sequence.size() * 2)
        capacity *= 2;
    std::vector<std::uint32_t> table(capacity, 0); // place + 1; 0 is free
    std::vector<bool> represents(sequence.size(), false);
    const std::hash<std::string_view> hash;
    for (std::uint32_t place = 0; place < sequence.size(); ++place) {
        const std::string_view phone = orders[sequence[place]].clientPhone;
        for (std::size_t slot = hash(phone) & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            if (table[slot] == 0) {
                table[slot] = place + 1;
                represents[place] = true;
                break;
            }
            if (orders[sequence[table[slot] - 1]].clientPhone == phone)
                break;
        }
    }

    const QString icon = QStringLiteral("personOutline");
    for (std::uint32_t place = 0; place < sequence.size(); ++place) {
        if (!represents[place])
            continue;
        const Order& order = orders[sequence[place]];
        overview.rows.push_back(
            {toQString(order.clientName), toQString(order.clientPhone), icon, std::nullopt});
    }
    overview.metrics = {{QStringLiteral("Клиентов"), QString::number(overview.rows.size())},
                        {QStringLiteral("Заказов"), QString::number(orders.size())}};
}

void fillReports(SectionOverview& overview, const OrderBoard& board) {
    std::array<std::int64_t, kOrderStatuses.size()> perStatus{};
    std::int64_t active = 0;
    std::int64_t received = 0;
    for (const Order& order : board.orders()) {
        for (std::size_t i = 0; i < kOrderStatuses.size(); ++i) {
            if (order.status == kOrderStatuses[i].key) {
                ++perStatus[i];
                active += kOrderStatuses[i].active ? 1 : 0;
                break;
            }
        }
        // A document may hold any 64-bit amounts; the sum stops at the ends instead of wrapping.
        if (__builtin_add_overflow(received, order.paidKopecks, &received))
            received = order.paidKopecks > 0 ? std::numeric_limits<std::int64_t>::max()
                                             : std::numeric_limits<std::int64_t>::min();
    }
    overview.metrics = {{QStringLiteral("Все заказы"), QString::number(board.orders().size())},
                        {QStringLiteral("Активные"), QString::number(active)},
                        {QStringLiteral("Получено"), QString::fromStdString(formatMoney(received))}};
    overview.rows.reserve(kOrderStatuses.size());
    for (std::size_t i = 0; i < kOrderStatuses.size(); ++i)
        overview.rows.push_back({toQString(kOrderStatuses[i].label),
                                 QString::number(perStatus[i]) + QStringLiteral(" заказов"),
                                 QStringLiteral("analytics"), std::nullopt});
}

} // namespace veldorn
