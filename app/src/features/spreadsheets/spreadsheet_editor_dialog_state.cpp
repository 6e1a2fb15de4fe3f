/*
 * Edits a copy of one spreadsheet in three stages. The constructor keeps the record as opened and
 * splits out the title and the first sheet's cells; the fields and applyCell change those parts
 * while the opened record stays untouched; save puts them into a fresh copy of it. Cells are keyed
 * by zero-based "row:column" text, so A3 is "2:0", and the grid reads them from here by the same
 * key. Keeping the opened record lets rebasedOn tell the user's changes from what was already
 * stored.
 */
#include "spreadsheet_editor_dialog_state.h"

#include "qt_text.h"
#include "shown_line.h"

#include <QVariantMap>
#include <algorithm>
#include <vector>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

SpreadsheetEditorDialogState::SpreadsheetEditorDialogState(const json::object& spreadsheet,
                                                           spreadsheet::SheetSize size,
                                                           std::function<DateTime()> clock, QObject* parent)
    : QObject(parent), m_document(spreadsheet, json::storage_ptr()), m_size(size), m_clock(std::move(clock)),
      m_coordinate(QStringLiteral("A1")), m_grid(*this) {
    m_title = toQString(snapshot::mapString(m_document, "title", "Таблица"));
    const json::value& sheets = valueAt(m_document, "sheets");
    // Anything but an object of cells in the first sheet leaves the editor with no cells rather
    // than failing.
    if (sheets.is_array() && !sheets.get_array().empty() && sheets.get_array().front().is_object())
        if (const json::value& cells = valueAt(sheets.get_array().front().get_object(), "cells");
            cells.is_object())
            m_cells = cells.get_object();
    m_grid.setSize(m_size.rowCount, m_size.columnCount);
}

SpreadsheetEditorDialogState* SpreadsheetEditorDialogState::rebasedOn(const json::object& newer,
                                                                      spreadsheet::SheetSize size,
                                                                      QObject* parent) const {
    // Reads the opened record through the constructor again, so title and cells are normalised as
    // they were at opening and only real edits show up as differences.
    const SpreadsheetEditorDialogState opened(m_document, m_size, m_clock);
    auto* rebased = new SpreadsheetEditorDialogState(newer, size, m_clock, parent);
    if (m_title != opened.m_title)
        rebased->m_title = m_title;
    // A three-way merge. With "2:0" cleared here and "5:0" added in the newer table, the first
    // loop drops "2:0", which was opened but is gone from m_cells, and keeps "5:0", which was in
    // neither.
    json::object cells;
    for (const auto& entry : rebased->m_cells)
        if (m_cells.contains(entry.key()) || !opened.m_cells.contains(entry.key()))
            cells.emplace(entry.key(), entry.value()); // a cell cleared here stays cleared
    for (const auto& entry : m_cells) {
        const json::value* before = opened.m_cells.if_contains(entry.key());
        // An untouched cell is skipped, so one removed or altered in the newer table keeps that
        // newer state.
        if (!before || *before != entry.value())
            cells[entry.key()] = entry.value(); // typed here
    }
    rebased->m_cells = std::move(cells);
    // Text typed but not yet applied is carried over too. No signal is needed, as nothing is
    // connected to the new object yet.
    rebased->m_coordinate = m_coordinate;
    rebased->m_value = m_value;
    return rebased;
}

void SpreadsheetEditorDialogState::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void SpreadsheetEditorDialogState::setCoordinate(const QString& coordinate) {
    if (m_coordinate == coordinate)
        return;
    m_coordinate = coordinate;
    Q_EMIT fieldsChanged();
}

void SpreadsheetEditorDialogState::setValue(const QString& value) {
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT fieldsChanged();
}

void SpreadsheetEditorDialogState::setError(const QString& error) {
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QString SpreadsheetEditorDialogState::cellText(const std::string& key) const {
    const auto it = m_cells.find(key);
    if (it == m_cells.end())
        return {};
    // A value stored as something other than text is shown as it is written.
    return it->value().is_string() ? toQString(it->value().get_string())
                                   : toQString(serializeJson(it->value()));
}

QVariantList SpreadsheetEditorDialogState::filledCells() const {
    // Views into the keys held by m_cells, valid only while the cells do not change.
    std::vector<std::string_view> keys;
    keys.reserve(m_cells.size());
    for (const auto& entry : m_cells)
        keys.push_back(entry.key());
    // Compared as text, character by character: the cell of row 11 comes before the cell of row 3.
    std::sort(keys.begin(), keys.end());
    QVariantList list;
    for (const std::string_view key : keys) {
        // Shown on one line each: a text of megabytes is cut before the view lays it out.
        list.append(QVariantMap{{QStringLiteral("key"), toQString(key)},
                                {QStringLiteral("coordinate"), shownLine(spreadsheet::cellCoordinate(key))},
                                {QStringLiteral("value"), shownLine(cellText(std::string(key)))}});
    }
    return list;
}

namespace {

std::optional<spreadsheet::CellPosition> inside(const QString& coordinate,
                                                const spreadsheet::SheetSize& size) {
    const auto position = spreadsheet::parseCellCoordinate(coordinate.toStdString());
    // Positions count from zero, so with 30 rows A31 parses to row 30 and is refused.
    if (!position || position->row >= size.rowCount || position->column >= size.columnCount)
        return std::nullopt;
    return position;
}

} // namespace

int SpreadsheetEditorDialogState::markedRow() const {
    const auto position = inside(m_coordinate, m_size);
    // The sheet may be larger than the drawn grid, so a valid cell can still have no mark.
    // Comparing first also keeps the narrowing to int in range.
    return position && position->row < m_grid.rowCount() ? static_cast<int>(position->row) : -1;
}

int SpreadsheetEditorDialogState::markedColumn() const {
    const auto position = inside(m_coordinate, m_size);
    return position && position->column < m_grid.columnCount() ? static_cast<int>(position->column) : -1;
}

QString SpreadsheetEditorDialogState::sizeText() const {
    return QStringLiteral("Строк: %1, столбцов: %2").arg(m_size.rowCount).arg(m_size.columnCount);
}

void SpreadsheetEditorDialogState::applyCell() {
    const auto position = inside(m_coordinate, m_size);
    if (!position) {
        setError(QStringLiteral("Введите ячейку в пределах таблицы"));
        return;
    }
    const std::string key = spreadsheet::cellKey(*position);
    if (!m_value.isEmpty()) {
        m_cells[key] = m_value.toStdString(); // as typed, blanks included
    } else if (m_cells.contains(key)) {
        // Rebuilt rather than erased in place, which would move the last cell into the hole.
        json::object kept;
        kept.reserve(m_cells.size());
        for (const auto& entry : m_cells)
            if (entry.key() != key)
                kept.emplace(entry.key(), entry.value());
        m_cells = std::move(kept);
    }
    setError({});
    // Both displays need telling: the grid refreshes one cell, while cellsChanged makes the filled
    // list be read again.
    m_grid.cellChanged(position->row, position->column);
    Q_EMIT cellsChanged();
}

void SpreadsheetEditorDialogState::selectCell(const QString& key) {
    const std::string stored = key.toStdString();
    // Assigned directly so that listeners get one signal with both fields in step; the setters
    // would announce the new coordinate beside the old value.
    m_coordinate = toQString(spreadsheet::cellCoordinate(stored));
    m_value = cellText(stored);
    Q_EMIT fieldsChanged();
    setError({});
}

void SpreadsheetEditorDialogState::selectGridCell(int row, int column) {
    // A negative index means no cell, as in an invalid model index.
    if (row < 0 || column < 0)
        return;
    selectCell(toQString(spreadsheet::cellKey({row, column})));
}

std::string SpreadsheetEditorDialogState::id() const {
    const json::value& id = valueAt(m_document, "id");
    return id.is_string() ? std::string(id.get_string()) : std::string();
}

bool SpreadsheetEditorDialogState::save() {
    const QString title = m_title.trimmed();
    if (title.size() < 2) {
        setError(QStringLiteral("Укажите название таблицы"));
        return false;
    }
    // Each save starts from the opened record, so a repeated one does not build on an earlier
    // result. m_saved is replaced only at the end, and a refused title leaves it as it was.
    json::object record = m_document;
    record["title"] = title.toStdString();
    record["updatedAt"] = formatUtcTimestamp(m_clock());
    // The first sheet gets the edited cells; every other sheet and key is copied as stored.
    json::array sheets = valueAt(m_document, "sheets").get_array();
    json::object first = sheets.front().get_object();
    first["cells"] = m_cells;
    sheets.front() = std::move(first);
    record["sheets"] = std::move(sheets);
    m_saved = std::move(record);
    return true;
}

} // namespace veldorn
