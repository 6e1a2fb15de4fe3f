#include "derived_sections.h"

#include "qt_text.h"

#include <array>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <veldorn/domain/money.h>
#include <veldorn/domain/order_status.h>

namespace veldorn {

void fillClients(SectionOverview& overview, const OrderBoard& board) {
    const auto& orders = board.orders();
    std::unordered_set<std::string_view> seen;
    seen.reserve(orders.size());
    overview.rows.reserve(orders.size());
    for (std::uint32_t position : board.newestFirst()) {
        const Order& order = orders[position];
        if (!seen.insert(order.clientPhone).second)
            continue;
        overview.rows.push_back({toQString(order.clientName), toQString(order.clientPhone),
                                 QStringLiteral("personOutline"), std::nullopt});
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
