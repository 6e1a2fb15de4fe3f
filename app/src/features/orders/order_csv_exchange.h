#pragma once

#include "order_board.h"

#include <string>
#include <string_view>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/order_csv.h>

namespace veldorn {

// The board's side of the CSV exchange, kept free of Qt's event loop so that both run off the UI
// thread: a 100,000-order book is about 10 MB of text either way.

// Every order of the workspace, newest first as the board shows them, as CSV text.
[[nodiscard]] std::string exportBoardCsv(const OrderBoard& board);

// Reads `text` and plans its import into `board`: the numbers of its orders are taken, the rest as
// planCsvImport decides. A text the reader cannot take gives a failed plan with the reader's message.
[[nodiscard]] CsvImportPlan planBoardCsvImport(const OrderBoard& board, std::string_view text, DateTime now,
                                               std::string_view manager, std::string_view location);

} // namespace veldorn
