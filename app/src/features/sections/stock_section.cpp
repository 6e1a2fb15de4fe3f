/*
 * Builds the stock section in one pass over the held document's catalogue, which yields both the
 * rows and the count of items running low. The figures are set after the loop because that count
 * is complete only then. Without a document the section has zero figures and no rows, but keeps
 * its add button.
 */
#include "stock_section.h"

#include "qt_text.h"

#include <veldorn/domain/snapshot.h>
#include <veldorn/domain/stock.h>

namespace veldorn {

void fillStock(SectionOverview& overview, const OrderBoard& board) {
    // Static, so that catalog has an empty list to refer to when there is no document.
    static const json::array kNone;
    // Held to the end of the function because catalog is a reference taken from it.
    const auto document = board.workspace().snapshot();
    const json::array& catalog = document ? snapshot::list(*document, "catalog") : kNone;
    std::size_t low = 0;
    std::vector<OverviewRow> rows;
    rows.reserve(catalog.size());
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const json::value& entry = catalog[i];
        if (stock::stockIsLow(entry))
            ++low;
        const stock::StockRowTexts texts = stock::stockRow(entry);
        // An item whose amounts are not numbers cannot be moved: its row does not open the dialog.
        rows.push_back({toQString(texts.title), toQString(texts.subtitle), QStringLiteral("storageBox"),
                        section_rules::tapFor(stock::stockIsMovable(entry), kChangeStockItemCommand,
                                              static_cast<int>(i))});
    }
    overview.metrics = {{QStringLiteral("Позиций"), QString::number(catalog.size())},
                        {QStringLiteral("Заканчиваются"), QString::number(low)}};
    overview.rows = OverviewRows(std::move(rows));
    overview.actions = {{QStringLiteral("Добавить позицию"), QStringLiteral("addBox"),
                         SectionCommand{kAddStockItemCommand, {}}}};
}

} // namespace veldorn
