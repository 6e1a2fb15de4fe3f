#include "order_csv_exchange.h"

#include <vector>

namespace veldorn {

std::string exportBoardCsv(const OrderBoard& board) {
    // The board keeps its orders in document order and the newest-first sequence beside them.
    return exportOrdersCsv(board.orders(), board.newestFirst());
}

CsvImportPlan planBoardCsvImport(const OrderBoard& board, std::string_view text, DateTime now,
                                 std::string_view manager, std::string_view location) {
    std::vector<std::int64_t> taken;
    taken.reserve(board.orders().size());
    for (const Order& order : board.orders())
        taken.push_back(order.number);
    return planCsvTextImport({text, taken, now, manager, location});
}

} // namespace veldorn
