#include "spreadsheets_section.h"

#include "qt_text.h"

#include <veldorn/domain/snapshot.h>
#include <veldorn/domain/spreadsheet.h>

namespace veldorn {

void fillSpreadsheets(SectionOverview& overview, const json::object& document) {
    const json::array& tables = snapshot::list(document, "spreadsheets");
    overview.metrics = {{QStringLiteral("Таблиц"), QString::number(tables.size())}};
    overview.rows.reserve(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const json::value& entry = tables[i];
        // An entry the editor cannot read (no first sheet, counts that are not numbers) is shown but
        // not opened: the editor would have to invent a sheet, and saving it would overwrite the
        // stored one.
        const bool openable = spreadsheet::openableSheetSize(entry).has_value();
        overview.rows.push_back(
            {toQString(spreadsheet::displayTitle(entry)),
             QStringLiteral("Заполнено ячеек: ") + QString::number(spreadsheet::filledCellCount(entry)),
             QStringLiteral("table"),
             section_rules::tapFor(openable, kEditSpreadsheetCommand, static_cast<int>(i))});
    }
    overview.actions = {{QStringLiteral("Создать таблицу"), QStringLiteral("noteAdd"),
                         SectionCommand{kAddSpreadsheetCommand, {}}}};
}

} // namespace veldorn
