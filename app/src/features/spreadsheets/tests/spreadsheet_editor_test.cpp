// The name dialog's rule and the table editor without a window: applying, selecting and saving cells,
// and the grid that shows the first sheet.
#include "name_dialog_state.h"
#include "spreadsheet_editor_dialog_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;

namespace {

constexpr DateTime kNow{1741167667123456}; // 2025-03-05T09:41:07.123456Z

// Two sheets, styles, merges and keys the editor does not know.
const char* const kStored = R"({"id":"spreadsheet-1","title":" Прайс ","owner":"x","sheets":[
    {"id":"sheet-1","name":"Лист 1","rowCount":30,"columnCount":12,"cells":{"2:0":"три","10:0":"одиннадцать"},
     "styles":{"0:0":{"bold":true}},"merges":[[0,0,1,1]],"frozen":1},
    {"id":"sheet-2","name":"Лист 2","cells":{"0:0":"другой"}}],"updatedAt":"2025-01-01T00:00:00.000Z"})";

// Runs the size check first and hands its result to the constructor, as the section does when it
// opens a table. The fixed clock makes "updatedAt" predictable. A refused size is reported as a
// failure, and the default size keeps the helper from reading a missing value.
std::unique_ptr<SpreadsheetEditorDialogState> editorOf(const char* stored) {
    const json::value record = parseJson(stored);
    const auto size = spreadsheet::openableSheetSize(record);
    EXPECT_TRUE(size.has_value());
    return std::make_unique<SpreadsheetEditorDialogState>(
        record.as_object(), size.value_or(spreadsheet::SheetSize{}), [] { return kNow; });
}

// Reduces the listed cells to coordinate and text in list order, so that a comparison checks the
// order as well.
std::vector<std::pair<QString, QString>> listed(const SpreadsheetEditorDialogState& editor) {
    std::vector<std::pair<QString, QString>> cells;
    for (const QVariant& cell : editor.filledCells())
        cells.emplace_back(cell.toMap().value("coordinate").toString(),
                           cell.toMap().value("value").toString());
    return cells;
}

TEST(NameDialog, TheTrimmedNameNeedsTwoCharacters) {
    // "ab" is the shortest name that passes, while " a " has three characters typed and only one
    // that counts.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"Новая таблица", true, "Новая таблица"},
        {"  Прайс  ", true, "Прайс"},
        {"ab", true, "ab"},
        {" a ", false, "a"},
        {"   ", false, ""},
    };
    for (const auto& [text, valid, name] : cases) {
        // A fresh dialog each time, so an error from one case cannot carry into the next.
        NameDialogState dialog("Новая таблица", "Название *", "Новая таблица");
        dialog.setText(text);
        EXPECT_EQ(dialog.validate(), valid) << text;
        EXPECT_EQ(dialog.error(), valid ? "" : "Укажите название") << text;
        EXPECT_EQ(dialog.name(), name);
    }
}

TEST(SpreadsheetEditor, OpensOnTheFirstSheetWithItsCellsListedByKeyText) {
    const auto editor = editorOf(kStored);
    // Stored with a space on each side: the title is trimmed on opening.
    EXPECT_EQ(editor->title(), "Прайс");
    EXPECT_EQ(editor->coordinate(), "A1");
    EXPECT_EQ(editor->value(), "");
    // Row 11's key "10:0" sorts before row 3's "2:0".
    const std::vector<std::pair<QString, QString>> expected = {{"A11", "одиннадцать"}, {"A3", "три"}};
    EXPECT_EQ(listed(*editor), expected);
    // The title is missing and "cells" is an array, so the default title appears and the cell list
    // is empty.
    EXPECT_EQ(editorOf(R"({"sheets":[{"cells":[1]}]})")->title(), "Таблица");
    EXPECT_TRUE(editorOf(R"({"sheets":[{"cells":[1]}]})")->filledCells().isEmpty());
}

TEST(SpreadsheetEditor, ApplyPutsTheValueInsideTheSheetOnly) {
    struct Case {
        const char* coordinate;
        const char* value;
        const char* error;                              // after applying
        std::vector<std::pair<QString, QString>> cells; // listed after applying
    };
    // The sheet has 30 rows and 12 columns, A to L, so L30 is its last cell. M1 has column index
    // 12 and A31 row index 30, each one too many. Lower case and surrounding spaces are accepted
    // in a coordinate. The long run of letters names a column beyond any 64-bit number and must be
    // refused like the others.
    const Case cases[] = {
        // Listed by key as text: B2 is "1:1", L30 "29:11", A3 "2:0".
        {"b2", "x", "", {{"A11", "одиннадцать"}, {"B2", "x"}, {"A3", "три"}}},
        {" L30 ", "угол", "", {{"A11", "одиннадцать"}, {"L30", "угол"}, {"A3", "три"}}},
        {"A3", "", "", {{"A11", "одиннадцать"}}}, // empty value removes the cell
        {"A5", "   ", "", {{"A11", "одиннадцать"}, {"A3", "три"}, {"A5", "   "}}}, // blanks are a value
        {"A3", "=СУММ(A1:A2)", "", {{"A11", "одиннадцать"}, {"A3", "=СУММ(A1:A2)"}}},
        {"M1", "x", "Введите ячейку в пределах таблицы", {{"A11", "одиннадцать"}, {"A3", "три"}}},
        {"A31", "x", "Введите ячейку в пределах таблицы", {{"A11", "одиннадцать"}, {"A3", "три"}}},
        {"A0", "x", "Введите ячейку в пределах таблицы", {{"A11", "одиннадцать"}, {"A3", "три"}}},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1",
         "x",
         "Введите ячейку в пределах таблицы",
         {{"A11", "одиннадцать"}, {"A3", "три"}}},
    };
    for (const auto& c : cases) {
        // Every case starts from the stored table, so the expected lists do not depend on the
        // order of the cases.
        const auto editor = editorOf(kStored);
        editor->setCoordinate(c.coordinate);
        editor->setValue(c.value);
        editor->applyCell();
        EXPECT_EQ(editor->error(), c.error) << c.coordinate;
        EXPECT_EQ(listed(*editor), c.cells) << c.coordinate;
        // The fields keep their texts.
        EXPECT_EQ(editor->coordinate(), c.coordinate);
        EXPECT_EQ(editor->value(), c.value);
    }
}

TEST(SpreadsheetEditor, SelectingACellFillsTheFieldsAndClearsTheError) {
    const auto editor = editorOf(kStored);
    // Column Z has index 25 where only 12 columns exist, so applying fails and leaves an error for
    // the selection to clear.
    editor->setCoordinate("Z99");
    editor->applyCell();
    ASSERT_FALSE(editor->error().isEmpty());
    editor->selectCell("10:0");
    EXPECT_EQ(editor->coordinate(), "A11");
    EXPECT_EQ(editor->value(), "одиннадцать");
    EXPECT_EQ(editor->error(), "");
    // A grid cell is the same as its key; an empty one empties the value field.
    editor->selectGridCell(2, 0);
    EXPECT_EQ(editor->coordinate(), "A3");
    EXPECT_EQ(editor->value(), "три");
    // Row 4 and column 3 counted from zero give D5, which holds nothing.
    editor->selectGridCell(4, 3);
    EXPECT_EQ(editor->coordinate(), "D5");
    EXPECT_EQ(editor->value(), "");
    EXPECT_EQ(editor->markedRow(), 4);
    EXPECT_EQ(editor->markedColumn(), 3);
}

TEST(SpreadsheetEditor, SaveWritesTheFirstSheetAndKeepsEverythingElse) {
    const auto editor = editorOf(kStored);
    // One cell is emptied and one added, so the saved text shows both a removal and a new key at
    // the end.
    for (const auto& [coordinate, value] : {std::pair{"A3", ""}, std::pair{"B1", "новое"}}) {
        editor->setCoordinate(coordinate);
        editor->setValue(value);
        editor->applyCell();
    }
    // Typed but not applied: dropped.
    editor->setCoordinate("C1");
    editor->setValue("не применено");
    editor->setTitle(" Прайс 2025 ");
    ASSERT_TRUE(editor->save());
    // Compared as whole text, because the order of keys counts as well as their values: the title
    // and "updatedAt" change in place, and "0:1" follows the cell that was kept.
    EXPECT_EQ(
        serializeJson(editor->document()),
        R"({"id":"spreadsheet-1","title":"Прайс 2025","owner":"x","sheets":[)"
        R"({"id":"sheet-1","name":"Лист 1","rowCount":30,"columnCount":12,"cells":{"10:0":"одиннадцать",)"
        R"("0:1":"новое"},"styles":{"0:0":{"bold":true}},"merges":[[0,0,1,1]],"frozen":1},)"
        R"({"id":"sheet-2","name":"Лист 2","cells":{"0:0":"другой"}}],"updatedAt":"2025-03-05T09:41:07.123456Z"})");

    for (const char* title : {" X ", "", "   "}) {
        editor->setTitle(title);
        EXPECT_FALSE(editor->save()) << title;
        EXPECT_EQ(editor->error(), "Укажите название таблицы");
        // The two are A11 and B1, left by the edits above.
        EXPECT_EQ(listed(*editor).size(), 2u); // applied cells stay
    }
}

TEST(SpreadsheetGrid, DrawsTheFirstSheetUpToASaneSize) {
    // Row index 9 lies outside the three rows: the cell is stored, but no index of the grid
    // reaches it. "1:27" sits in the last of the 28 columns.
    const auto editor =
        editorOf(R"({"sheets":[{"rowCount":3,"columnCount":28,"cells":{"1:27":"край","9:0":"вне"}}]})");
    SpreadsheetGridModel* grid = editor->grid();
    // Watches the model's consistency through the edits below and aborts on a breach.
    QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->columnCount(), 28);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "A");
    // A to Z take 0 to 25 and AA takes 26, so 27 is AB.
    EXPECT_EQ(grid->headerData(27, Qt::Horizontal).toString(), "AB");
    EXPECT_EQ(grid->headerData(2, Qt::Vertical).toString(), "3");
    EXPECT_EQ(grid->data(grid->index(1, 27)).toString(), "край");
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), "");

    QSignalSpy changed(grid, &QAbstractItemModel::dataChanged);
    editor->setCoordinate("B3");
    editor->setValue("новое");
    editor->applyCell();
    ASSERT_EQ(changed.count(), 1);
    // B3 is row index 2 and column index 1; argument 0 is the top left of the changed range.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), grid->index(2, 1));
    EXPECT_EQ(grid->data(grid->index(2, 1)).toString(), "новое");

    // Billions of stored rows and columns: the grid stops at its limit, the editor keeps the stored
    // size and its rules (a cell past the drawn grid can still be applied).
    const auto huge = editorOf(R"({"sheets":[{"rowCount":4000000000,"columnCount":1e18}]})");
    EXPECT_EQ(huge->grid()->rowCount(), SpreadsheetGridModel::kMaxRows);
    EXPECT_EQ(huge->grid()->columnCount(), SpreadsheetGridModel::kMaxColumns);
    EXPECT_EQ(huge->sizeText(), "Строк: 4000000000, столбцов: 1000000000000000000");
    // Row index 2999999999 is within the four billion stored rows but past the 10,000 drawn, and
    // too big for an int, so the cell can be applied but not marked.
    huge->setCoordinate("A3000000000");
    huge->setValue("далеко");
    huge->applyCell();
    EXPECT_EQ(huge->error(), "");
    EXPECT_EQ(huge->markedRow(), -1);
    ASSERT_TRUE(huge->save());
    // The sheet had no "cells", so that key is added last. The counts come from the stored record,
    // not from the clamped grid size, and 1e18 is written back in exponent form.
    const json::object& sheet = huge->document().at("sheets").as_array()[0].as_object();
    EXPECT_EQ(serializeJson(sheet),
              R"({"rowCount":4000000000,"columnCount":1e+18,"cells":{"2999999999:0":"далеко"}})");
}

} // namespace
