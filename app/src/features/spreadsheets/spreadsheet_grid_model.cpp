/*
 * Answers a table view from the editor's cells without keeping texts of its own: each data call
 * turns the index into a key and asks the editor. The editor sets the size and reports each
 * applied cell, which becomes a dataChanged signal. The model holds only a reference, so the
 * editor must outlive it.
 */
#include "spreadsheet_grid_model.h"

#include "qt_text.h"
#include "spreadsheet_editor_dialog_state.h"

#include <algorithm>
#include <veldorn/domain/spreadsheet.h>

namespace veldorn {

SpreadsheetGridModel::SpreadsheetGridModel(const SpreadsheetEditorDialogState& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor) {}

void SpreadsheetGridModel::setSize(std::int64_t rowCount, std::int64_t columnCount) {
    beginResetModel();
    // Clamped as 64-bit values before narrowing, so four billion rows become 10,000 instead of
    // wrapping.
    m_rows = static_cast<int>(std::clamp<std::int64_t>(rowCount, 0, kMaxRows));
    m_columns = static_cast<int>(std::clamp<std::int64_t>(columnCount, 0, kMaxColumns));
    endResetModel();
}

int SpreadsheetGridModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rows;
}

int SpreadsheetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant SpreadsheetGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    return m_editor.cellText(spreadsheet::cellKey({index.row(), index.column()}));
}

QVariant SpreadsheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns ? QVariant(toQString(spreadsheet::columnLetters(section))) : QVariant();
    return section < m_rows ? QVariant(QString::number(section + 1)) : QVariant();
}

void SpreadsheetGridModel::cellChanged(std::int64_t row, std::int64_t column) {
    // A cell past the drawn grid has no index here, so nothing is emitted for it.
    if (row < m_rows && column < m_columns) {
        const QModelIndex cell = index(static_cast<int>(row), static_cast<int>(column));
        Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

} // namespace veldorn
