#pragma once

#include <QAbstractTableModel>
#include <QQmlEngine>
#include <cstdint>

namespace veldorn {

class SpreadsheetEditorDialogState;

// The editor's first sheet as a grid: its cells' texts, column letters and row numbers as headers.
// A stored size beyond what a person can scroll through is drawn only up to kMaxRows × kMaxColumns;
// the stored counts are not changed.
class SpreadsheetGridModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of SpreadsheetEditorDialogState")

public:
    static constexpr int kMaxRows = 10'000;
    static constexpr int kMaxColumns = 702; // A to ZZ

    explicit SpreadsheetGridModel(const SpreadsheetEditorDialogState& editor, QObject* parent = nullptr);

    void setSize(std::int64_t rowCount, std::int64_t columnCount);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    // The grid says a cell changed (when it is drawn at all).
    void cellChanged(std::int64_t row, std::int64_t column);

private:
    const SpreadsheetEditorDialogState& m_editor;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace veldorn
