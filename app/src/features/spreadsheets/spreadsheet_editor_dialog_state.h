#pragma once

#include "spreadsheet_grid_model.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>
#include <veldorn/domain/date_time.h>
#include <veldorn/domain/json.h>
#include <veldorn/domain/spreadsheet.h>

namespace veldorn {

// The table editor: a private copy of one spreadsheet, its first sheet's cells as the user applies
// them one at a time, the title, coordinate and value fields, and the edited record. Other sheets,
// "styles", "merges" and keys this editor does not know are saved back as they were stored.
class SpreadsheetEditorDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by SpreadsheetsState")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString coordinate READ coordinate WRITE setCoordinate NOTIFY fieldsChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // [{key, coordinate, value}] in the order of their keys compared as text.
    Q_PROPERTY(QVariantList filledCells READ filledCells NOTIFY cellsChanged)
    // The cell the coordinate field names, when it names one; -1 otherwise (for the grid's mark).
    Q_PROPERTY(int markedRow READ markedRow NOTIFY fieldsChanged)
    Q_PROPERTY(int markedColumn READ markedColumn NOTIFY fieldsChanged)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)
    Q_PROPERTY(veldorn::SpreadsheetGridModel* grid READ grid CONSTANT)

public:
    // `spreadsheet` must have a first sheet the editor can read (spreadsheet::openableSheetSize).
    SpreadsheetEditorDialogState(const json::object& spreadsheet, spreadsheet::SheetSize size,
                                 std::function<DateTime()> clock, QObject* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] QString coordinate() const { return m_coordinate; }
    void setCoordinate(const QString& coordinate);
    [[nodiscard]] QString value() const { return m_value; }
    void setValue(const QString& value);
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QVariantList filledCells() const;
    [[nodiscard]] int markedRow() const;
    [[nodiscard]] int markedColumn() const;
    // "Строк: 30, столбцов: 12": the stored size, however much of it the grid draws.
    [[nodiscard]] QString sizeText() const;
    [[nodiscard]] SpreadsheetGridModel* grid() { return &m_grid; }
    [[nodiscard]] const spreadsheet::SheetSize& size() const { return m_size; }
    // The text of the cell with `key`, empty when it has none.
    [[nodiscard]] QString cellText(const std::string& key) const;

    // Puts the value field's text into the cell the coordinate field names (an empty text empties
    // it); a coordinate that names no cell of the sheet only sets the error.
    Q_INVOKABLE void applyCell();
    // Puts the cell's coordinate and text into the fields and clears the error.
    Q_INVOKABLE void selectCell(const QString& key);
    // The same for a cell of the grid.
    Q_INVOKABLE void selectGridCell(int row, int column);
    // Checks the title (at least two characters after trimming, else the error) and, when it passes,
    // makes the edited record with the title and "updatedAt" set. True when it passed.
    Q_INVOKABLE bool save();
    // The record made by the last save() that passed.
    [[nodiscard]] const json::object& document() const { return m_saved; }
    [[nodiscard]] std::string id() const;
    // The table as the editor opened it: a save relies on it being unchanged.
    [[nodiscard]] const json::object& opened() const { return m_document; }
    // The editor on a newer version of its table (someone else saved it meanwhile): the title and the
    // cells the user changed stay as typed, everything else shows the newer table.
    [[nodiscard]] SpreadsheetEditorDialogState* rebasedOn(const json::object& newer,
                                                          spreadsheet::SheetSize size, QObject* parent) const;

Q_SIGNALS:
    void titleChanged();
    void fieldsChanged();
    void errorChanged();
    void cellsChanged();

private:
    void setError(const QString& error);

    json::object m_document; // the spreadsheet as stored, in storage of its own
    spreadsheet::SheetSize m_size;
    std::function<DateTime()> m_clock;
    // The first sheet's cells in their stored order, new cells last.
    json::object m_cells;
    json::object m_saved;
    QString m_title, m_coordinate, m_value, m_error;
    SpreadsheetGridModel m_grid;
};

} // namespace veldorn
