#include "derived_sections.h"

#include "qt_text.h"

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>
#include <veldorn/domain/money.h>
#include <veldorn/domain/order_status.h>

namespace veldorn {

// Takes the board it is built on: the rows' texts are made from its orders when a row is read.
void fillClients(SectionOverview& overview, std::shared_ptr<const OrderBoard> board) {
    const auto& orders = board->orders();
    const auto& sequence = board->newestFirst();
    // Each phone's newest order, by an open-addressing table of places: no allocation per order, unlike
    // a hash set of a hundred thousand keys. The phones are hashed in document order, where their texts
    // lie one after another; the walk in the board's order then compares two phones' texts only when
    // their hashes are equal.
    std::vector<std::size_t> hashes(orders.size());
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < orders.size(); ++i)
        hashes[i] = hash(orders[i].clientPhone);
    std::size_t capacity = 16;
    while (capacity < sequence.size() * 2)
        capacity *= 2;
    struct Slot {
        std::uint32_t order = 0; // index + 1; 0 is free
        std::uint32_t hashTag = 0;
    };
    std::vector<Slot> table(capacity);
    auto represented = std::make_shared<std::vector<std::uint32_t>>(); // order indexes, newest first
    for (const std::uint32_t index : sequence) {
        const std::size_t h = hashes[index];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t slot = h & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            Slot& entry = table[slot];
            if (entry.order == 0) {
                entry = {index + 1, tag};
                represented->push_back(index);
                break;
            }
            if (entry.hashTag == tag && hashes[entry.order - 1] == h &&
                orders[entry.order - 1].clientPhone == orders[index].clientPhone)
                break;
        }
    }

    overview.metrics = {{QStringLiteral("Клиентов"), QString::number(represented->size())},
                        {QStringLiteral("Заказов"), QString::number(orders.size())}};
    const std::size_t count = represented->size();
    overview.rows = OverviewRows(count, [board = std::move(board), represented](std::size_t i) {
        const Order& order = board->orders()[(*represented)[i]];
        return OverviewRow{toQString(order.clientName), toQString(order.clientPhone),
                           QStringLiteral("personOutline"), std::nullopt};
    });
}

void fillReports(SectionOverview& overview, const OrderBoard& board) {
    const auto& perStatus = board.statusCounts();
    overview.metrics = {
        {QStringLiteral("Все заказы"), QString::number(board.orders().size())},
        {QStringLiteral("Активные"), QString::number(board.activeCount())},
        {QStringLiteral("Получено"), QString::fromStdString(formatMoney(board.receivedKopecks()))}};
    overview.rows.reserve(kOrderStatuses.size());
    for (std::size_t i = 0; i < kOrderStatuses.size(); ++i)
        overview.rows.push_back({toQString(kOrderStatuses[i].label),
                                 QString::number(perStatus[i]) + QStringLiteral(" заказов"),
                                 QStringLiteral("analytics"), std::nullopt});
}

} // namespace veldorn
