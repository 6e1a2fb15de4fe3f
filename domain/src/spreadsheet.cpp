#include "veldorn/domain/spreadsheet.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/snapshot.h"

#include <cmath>
#include <limits>

namespace veldorn::spreadsheet {

namespace {

constexpr std::int64_t kMaxIndex = std::numeric_limits<std::int64_t>::max();

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal digits only; none when empty or beyond int64.
std::optional<std::int64_t> parseWhole(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        const int digit = c - '0';
        if (value > (kMaxIndex - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A stored count: a number read as an integer, none for any other kind.
std::optional<std::int64_t> countValue(const json::value& value) {
    if (const auto integral = integralValue(value))
        return integral;
    const auto number = numberValue(value);
    if (!number)
        return std::nullopt;
    const double cut = std::trunc(*number);
    if (cut >= 9.2233720368547758e18)
        return kMaxIndex;
    if (cut <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(cut);
}

const json::object* firstSheet(const json::value& record) {
    if (!record.is_object())
        return nullptr;
    const json::value& sheets = valueAt(record.get_object(), "sheets");
    if (!sheets.is_array() || sheets.get_array().empty() || !sheets.get_array().front().is_object())
        return nullptr;
    return &sheets.get_array().front().get_object();
}

} // namespace

std::string cellKey(CellPosition position) {
    return std::to_string(position.row) + ':' + std::to_string(position.column);
}

std::optional<CellPosition> parseCellKey(std::string_view key) {
    const auto colon = key.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto row = parseWhole(key.substr(0, colon));
    const auto column = parseWhole(key.substr(colon + 1)); // a second ":" is not a digit
    if (!row || !column)
        return std::nullopt;
    return CellPosition{*row, *column};
}

std::string columnLetters(std::int64_t column) {
    // Unsigned: the last index's number (index + 1) does not fit int64.
    std::uint64_t n = static_cast<std::uint64_t>(column) + 1;
    std::string letters;
    while (n > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return letters;
}

std::string cellCoordinate(std::string_view key) {
    const auto position = parseCellKey(key);
    if (!position)
        return std::string(key);
    return columnLetters(position->column) + std::to_string(static_cast<std::uint64_t>(position->row) + 1);
}

std::optional<CellPosition> parseCellCoordinate(std::string_view text) {
    const std::string_view trimmed = fields::trimmed(text);
    std::size_t letters = 0;
    while (letters < trimmed.size() && ((trimmed[letters] >= 'A' && trimmed[letters] <= 'Z') ||
                                        (trimmed[letters] >= 'a' && trimmed[letters] <= 'z')))
        ++letters;
    const std::string_view digits = trimmed.substr(letters);
    if (letters == 0 || digits.empty() || digits.front() == '0')
        return std::nullopt;
    // Column and row numbers count from 1; a number past int64 names no cell of any table.
    std::int64_t column = 0;
    for (std::size_t i = 0; i < letters; ++i) {
        const int letter = (trimmed[i] & ~0x20) - 'A' + 1;
        if (column > (kMaxIndex - letter) / 26)
            return std::nullopt;
        column = column * 26 + letter;
    }
    const auto row = parseWhole(digits);
    if (!row)
        return std::nullopt;
    return CellPosition{*row - 1, column - 1};
}

std::optional<SheetSize> sheetSize(const json::object& sheet) {
    SheetSize size;
    for (auto [key, count] :
         {std::pair{"rowCount", &size.rowCount}, std::pair{"columnCount", &size.columnCount}}) {
        const auto it = sheet.find(key);
        if (it == sheet.end())
            continue;
        const auto value = countValue(it->value());
        if (!value)
            return std::nullopt;
        *count = *value;
    }
    return size;
}

std::optional<SheetSize> openableSheetSize(const json::value& record) {
    const json::object* sheet = firstSheet(record);
    if (!sheet)
        return std::nullopt;
    return sheetSize(*sheet);
}

std::string displayTitle(const json::value& record) {
    std::string title = snapshot::mapString(record, "name", "");
    if (title.empty())
        title = snapshot::mapString(record, "title", "Таблица");
    return title;
}

std::size_t filledCellCount(const json::value& record) {
    const json::object* sheet = firstSheet(record);
    if (!sheet)
        return 0;
    const json::value& cells = valueAt(*sheet, "cells");
    return cells.is_object() ? cells.get_object().size() : 0;
}

json::object makeSpreadsheet(std::string_view title, std::string_view stamp, DateTime now) {
    const std::string time = formatUtcTimestamp(now);
    json::object sheet;
    sheet["id"] = snapshot::makeId("sheet-", stamp);
    sheet["name"] = "Лист 1";
    sheet["rowCount"] = kDefaultRowCount;
    sheet["columnCount"] = kDefaultColumnCount;
    sheet["cells"] = json::object();
    sheet["styles"] = json::object();
    sheet["merges"] = json::array();
    json::object record;
    record["id"] = snapshot::makeId("spreadsheet-", stamp);
    record["title"] = title;
    record["createdAt"] = time;
    record["updatedAt"] = time;
    json::array sheets;
    sheets.emplace_back(std::move(sheet));
    record["sheets"] = std::move(sheets);
    return record;
}

json::object addSpreadsheet(const json::object& held, const json::object& record) {
    return snapshot::withKey(held, "spreadsheets", snapshot::prepend(held, "spreadsheets", record));
}

json::object editSpreadsheet(const json::object& held, const json::object& record) {
    return snapshot::withKey(held, "spreadsheets", snapshot::replaceById(held, "spreadsheets", record));
}

} // namespace veldorn::spreadsheet
