#pragma once

#include "veldorn/domain/date_time.h"
#include "veldorn/domain/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The organisation's working tables: spreadsheet records under "spreadsheets" in the snapshot, their
// cell coordinates, and the changes of the document that add or replace one. Only the first sheet is
// read or written here; other sheets, "styles", "merges" and keys this code does not know are kept.
namespace veldorn::spreadsheet {

// A cell by zero-based indexes.
struct CellPosition {
    std::int64_t row = 0;
    std::int64_t column = 0;
    auto operator<=>(const CellPosition&) const = default;
};

// The size of a new sheet, and what a sheet without "rowCount" or "columnCount" counts as.
inline constexpr std::int64_t kDefaultRowCount = 30;
inline constexpr std::int64_t kDefaultColumnCount = 12;

// "row:column" in decimal, the key of a cell in a sheet's "cells".
[[nodiscard]] std::string cellKey(CellPosition position);
// The key read back; none unless it is two whole numbers not below 0 joined by ":".
[[nodiscard]] std::optional<CellPosition> parseCellKey(std::string_view key);
// Column letters in bijective base 26 for a zero-based column index (0 → "A", 26 → "AA").
[[nodiscard]] std::string columnLetters(std::int64_t column);
// Cell key to what the user sees ("0:0" → "A1"); any other text comes back unchanged.
[[nodiscard]] std::string cellCoordinate(std::string_view key);
// What the user types ("A1", " b2 ") to the cell's indexes; none for anything else. Letters or a row
// number too large for a 64-bit index are refused too (no such cell can be inside a table).
[[nodiscard]] std::optional<CellPosition> parseCellCoordinate(std::string_view text);

// The first sheet's size, when the record can be opened in the editor: an object whose "sheets" is a
// non-empty list with an object first, whose "rowCount" and "columnCount" are numbers or missing.
// A number is read as an integer (a fraction cut towards zero, beyond 64 bits held at the limit).
struct SheetSize {
    std::int64_t rowCount = kDefaultRowCount;
    std::int64_t columnCount = kDefaultColumnCount;
};
[[nodiscard]] std::optional<SheetSize> openableSheetSize(const json::value& record);
// The size of one sheet object, by the same rule; none when a count is present but not a number.
[[nodiscard]] std::optional<SheetSize> sheetSize(const json::object& sheet);

// The section's row texts: the record's "name", else its "title", else "Таблица".
[[nodiscard]] std::string displayTitle(const json::value& record);
// The number of entries in the first sheet's "cells"; 0 when there is no such object.
[[nodiscard]] std::size_t filledCellCount(const json::value& record);

// A new table named `title` with one empty sheet of 30 rows and 12 columns; both identifiers from
// `stamp`, both times `now`.
[[nodiscard]] json::object makeSpreadsheet(std::string_view title, std::string_view stamp, DateTime now);

// The document with `record` in front of its tables (a "spreadsheets" that is not a list reads as
// empty). Every other key stays as stored.
[[nodiscard]] json::object addSpreadsheet(const json::object& held, const json::object& record);
// The document with every table whose "id" equals `record`'s replaced by it, the rest in place.
[[nodiscard]] json::object editSpreadsheet(const json::object& held, const json::object& record);

} // namespace veldorn::spreadsheet
