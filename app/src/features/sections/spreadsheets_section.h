#pragma once

#include "section_overview.h"

#include <veldorn/domain/json.h>

namespace veldorn {

// The commands of the "Таблицы" section: create a table; open the table at the row's position in the
// document's "spreadsheets" list.
inline const QString kAddSpreadsheetCommand = QStringLiteral("addSpreadsheet");
inline const QString kEditSpreadsheetCommand = QStringLiteral("editSpreadsheet");

// Figure: how many tables; one row per entry of the document's "spreadsheets" (a row opens its table
// only when the entry has a first sheet the editor can read); the action that creates a table.
void fillSpreadsheets(SectionOverview& overview, const json::object& document);

} // namespace veldorn
