#pragma once

#include "order_board.h"
#include "section_overview.h"

namespace veldorn {

// The commands of the stock section's button and rows.
inline const QString kAddStockItemCommand = QStringLiteral("addStockItem");
inline const QString kChangeStockItemCommand =
    QStringLiteral("changeStockItem"); // argument: catalogue position

// "Склад" from the held document's catalogue: figures (items, items running low), one row per entry
// in list order, tappable only for an item that can be moved, and the add button.
void fillStock(SectionOverview& overview, const OrderBoard& board);

} // namespace veldorn
