#include "order_csv_exchange.h"

#include <vector>

namespace veldorn {

std::string exportBoardCsv(const OrderBoard& board) {
    // The board keeps its orders in document order and the newest-first sequence beside them.
    const std::vector<Order>& orders = board.orders();
    std::vector<Order> newestFirst;
    newestFirst.reserve(orders.size());
    for (const std::uint32_t position : board.newestFirst())
        newestFirst.push_back(orders[position]);
    return exportOrdersCsv(newestFirst);
}

CsvImportPlan planBoardCsvImport(const OrderBoard& board, std::string_view text, DateTime now,
                                 std::string_view manager, std::string_view location) {
    std::vector<CsvRecord> records;
    try {
        records = parseCsv(text);
    } catch (const CsvError& error) {
        return {CsvImportPlan::Outcome::Failed, error.what(), {}};
    }
    std::vector<std::int64_t> taken;
    taken.reserve(board.orders().size());
    for (const Order& order : board.orders())
        taken.push_back(order.number);
    return planCsvImport({records, taken, now, manager, location});
}

} // namespace veldorn
