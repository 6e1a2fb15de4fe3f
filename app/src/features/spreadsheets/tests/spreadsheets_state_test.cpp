// Creating and editing tables through the session's save road, against a scripted server.
#include "section_overview.h"
#include "spreadsheets_section.h"
#include "spreadsheets_state.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// Binds one SpreadsheetsState to the fixture's session, so a test drives the dialogs as the user
// would and then compares what reached the scripted server. The usual course is to load a
// workspace at version 4, open a dialog, fill it, script the answer, accept, and wait for the
// effect, because saves finish asynchronously.
class SpreadsheetsStateTest : public WorkspaceFixture {
protected:
    // A member of the derived class, so it is destroyed before the base fixture's own members.
    SpreadsheetsState state;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        // A fixed clock lets identifiers and timestamps be compared as literal text:
        // 1741167667123456 microseconds is 2025-03-05T09:41:07.123456Z.
        session->setClock([] { return DateTime{1741167667123456}; });
        state.setSession(session.get());
    }

    // The extra futureKey stands for data the application does not know; a save has to send it
    // back unchanged.
    static json::object tables(const char* list) {
        return json::object{{"spreadsheets", parseJson(list)}, {"futureKey", json::object{{"a", 1}}}};
    }
};

TEST_F(SpreadsheetsStateTest, ACreatedTableGoesFirstWithItsNameTrimmed) {
    // The bare 5 is an entry that is not a table; it has to survive the save in its place.
    loadWith(workspaceBody(threeOrders(), 4, false, tables(R"([{"id":"spreadsheet-1","sheets":[{}]}, 5])")));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy asked(&state, &SpreadsheetsState::nameDialogRequested);
    ASSERT_TRUE(state.run(kAddSpreadsheetCommand, {}));
    ASSERT_EQ(asked.count(), 1);
    NameDialogState* form = state.nameForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Новая таблица");
    EXPECT_EQ(form->label(), "Название *");
    EXPECT_EQ(form->text(), "Новая таблица");
    form->setText("  Прайс  ");
    ASSERT_TRUE(form->validate());
    // The answer is scripted before acceptName(), so it is ready when the save sends its request.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    state.acceptName();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));

    const json::object sent = sentSnapshot();
    // The clock's value gives both the table's and the sheet's identifier, and both timestamps.
    // The two old entries follow the new one as they were.
    EXPECT_EQ(
        serializeJson(sent.at("spreadsheets")),
        R"([{"id":"spreadsheet-1741167667123456","title":"Прайс","createdAt":"2025-03-05T09:41:07.123456Z",)"
        R"("updatedAt":"2025-03-05T09:41:07.123456Z","sheets":[{"id":"sheet-1741167667123456","name":"Лист 1",)"
        R"("rowCount":30,"columnCount":12,"cells":{},"styles":{},"merges":[]}]},{"id":"spreadsheet-1","sheets":[{}]},5])");
    EXPECT_EQ(sent.at("futureKey"), (json::object{{"a", 1}}));
    // The save sends the workspace's other lists too, so the three orders must still be there.
    EXPECT_EQ(sent.at("orders").as_array().size(), 3u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Таблица «Прайс» создана");
    EXPECT_EQ(state.nameForm(), nullptr);
    // The list now has three entries, the bare 5 included, and the metric shows that number.
    EXPECT_EQ(buildSection(*session, Section::Spreadsheets).overview.metrics[0].value, "3");
}

TEST_F(SpreadsheetsStateTest, AnEditedTableReplacesItsEntryAndKeepsTheRest) {
    // Positions count every entry, readable or not: the 7 holds position 1 and the table edited
    // below is at 2.
    loadWith(workspaceBody(json::array{}, 4, false, tables(R"([
        {"id":"spreadsheet-2","sheets":[{"cells":{"0:0":"a","1:0":"b"}}]},
        7,
        {"id":"spreadsheet-1","title":"Старая","sheets":[{"cells":{"0:0":"x"},"styles":{"s":1},"merges":[1]},
                                                         {"id":"sheet-b","cells":{"5:5":"y"}}],"extra":true}])")));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    // Entries the editor cannot read are not opened.
    state.run(kEditSpreadsheetCommand, 1);
    // Position 9 is past the end of the three entries.
    state.run(kEditSpreadsheetCommand, 9);
    EXPECT_EQ(state.editorForm(), nullptr);

    state.run(kEditSpreadsheetCommand, 2);
    SpreadsheetEditorDialogState* editor = state.editorForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Старая");
    editor->setCoordinate("A1");
    // An empty value removes the cell: A1 is key "0:0", which is gone from the table sent below.
    editor->setValue("");
    editor->applyCell();
    // Row and column count from zero here, so this cell is stored as "1:1".
    editor->selectGridCell(1, 1);
    editor->setValue("новое");
    editor->applyCell();
    ASSERT_TRUE(editor->save());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    state.acceptEditor();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));

    // Only the first sheet's cells and updatedAt differ from what was loaded. Styles, merges, the
    // second sheet and the extra key stay, and no createdAt is made up for a table that had none.
    EXPECT_EQ(serializeJson(sentSnapshot().at("spreadsheets")),
              R"([{"id":"spreadsheet-2","sheets":[{"cells":{"0:0":"a","1:0":"b"}}]},7,)"
              R"({"id":"spreadsheet-1","title":"Старая","sheets":[{"cells":{"1:1":"новое"},"styles":{"s":1},)"
              R"("merges":[1]},{"id":"sheet-b","cells":{"5:5":"y"}}],"extra":true,)"
              R"("updatedAt":"2025-03-05T09:41:07.123456Z"}])");
    EXPECT_EQ(messages.last().at(0).toString(), "Таблица сохранена");
    EXPECT_EQ(state.editorForm(), nullptr);
    const SectionOverview overview = buildSection(*session, Section::Spreadsheets).overview;
    // The first sheet holds one cell, "1:1"; the one in sheet-b is not counted, or this would be
    // 2.
    EXPECT_EQ(overview.rows[2].subtitle, "Заполнено ячеек: 1");
}

TEST_F(SpreadsheetsStateTest, AFailedSaveBringsTheEditorBackWithItsCellsOnTheNewerTable) {
    loadWith(workspaceBody(json::array{}, 4, false, tables(R"([{"id":"spreadsheet-1","sheets":[{}]}])")));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    state.editSpreadsheet(0);
    SpreadsheetEditorDialogState* editor = state.editorForm();
    ASSERT_NE(editor, nullptr);
    // No cell is chosen first: a fresh editor stands on A1.
    editor->setValue("текст");
    editor->applyCell();
    editor->setTitle("Смета");
    ASSERT_TRUE(editor->save());
    // Created after the first opening, so it counts only the dialog's return.
    QSignalSpy reopened(&state, &SpreadsheetsState::editorRequested);
    // Someone else saved the same table meanwhile: nothing is sent again.
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились, обновите страницу"})");
    // After the conflict the session fetches the workspace again; this answer holds the other
    // user's title and cell at version 5.
    server.expect(
        "GET", "/api/v1/workspace", 200,
        workspaceBody(
            json::array{}, 5, false,
            tables(R"([{"id":"spreadsheet-1","title":"Прайс","sheets":[{"cells":{"1:1":"их"}}]}])")));
    state.acceptEditor();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(messages.last().at(0).toString(),
              "Таблицу «Смета» тем временем изменил другой сотрудник: проверьте её и сохраните ещё раз");
    // A second PUT would mean that the edit was pushed over the other user's version without
    // asking.
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    EXPECT_EQ(session->version(), 5);
    SpreadsheetEditorDialogState* again = state.editorForm();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), "Смета");              // typed
    EXPECT_EQ(again->filledCells().size(), 2);       // typed A1 and their B2
    EXPECT_EQ(again->opened().at("title"), "Прайс"); // the next save relies on their version

    // The name dialog too.
    state.addSpreadsheet();
    state.nameForm()->setText("График");
    // Attached after addSpreadsheet() has made its own request, so a count of 1 means the failed
    // save brought the dialog back.
    QSignalSpy asked(&state, &SpreadsheetsState::nameDialogRequested);
    server.expect("PUT", "/api/v1/workspace", 500, R"({"message":"Ошибка сервера"})");
    state.acceptName();
    ASSERT_TRUE(waitUntil([&] { return asked.count() == 1; }));
    ASSERT_NE(state.nameForm(), nullptr);
    EXPECT_EQ(state.nameForm()->text(), "График");
}

TEST_F(SpreadsheetsStateTest, NothingOpensInAReadOnlyWorkspace) {
    // The third argument makes the workspace read-only, so both calls below must leave without a
    // form or a signal.
    loadWith(workspaceBody(json::array{}, 4, true, tables(R"([{"id":"spreadsheet-1","sheets":[{}]}])")));
    QSignalSpy asked(&state, &SpreadsheetsState::nameDialogRequested);
    state.addSpreadsheet();
    state.editSpreadsheet(0);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(state.editorForm(), nullptr);
    // Another section's command is not this state's.
    EXPECT_FALSE(state.run("editOrganizationProfile", {}));
}

// A table whose answer was lost is resent from the dialog that came back and stored once.
TEST_F(SpreadsheetsStateTest, ATableWhoseAnswerWasLostIsStoredOnce) {
    useOperationsRoad();
    loadWith(workspaceBody(threeOrders(), 4, false, tables(R"([{"id":"spreadsheet-1","sheets":[{}]}])")));
    ASSERT_TRUE(state.run(kAddSpreadsheetCommand, {}));
    state.nameForm()->setText("Прайс");
    ASSERT_TRUE(state.nameForm()->validate());
    // Starts counting after the first opening, so the helper sees only the dialog's returns.
    QSignalSpy reopened(&state, &SpreadsheetsState::nameDialogRequested);
    saveThroughALostAnswer([&] { state.acceptName(); }, [&] { return reopened.count(); });
    // Sending the table again must not add a second one: exactly one held entry has this title.
    EXPECT_EQ(heldCount("spreadsheets", "title", "Прайс"), 1);
    EXPECT_EQ(state.nameForm(), nullptr);
}

} // namespace
