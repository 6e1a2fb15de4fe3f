// Several people save the same workspace: a save that meets a newer version is applied to it again,
// unless the record it changes was changed meanwhile.
#include "orders_board_state.h"
#include "workspace_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// The refusal that makes a save load the workspace again. Its text should reach the user only when
// the save gives up.
const QByteArray kConflict = R"({"message":"Данные изменились, обновите страницу"})";

// Tests start with version 4 loaded and queue a refused PUT, then a GET that brings what others
// saved meanwhile. What follows depends on that newer version: the change is sent again on top of
// it, or the save stops and the editor comes back.
class SaveAgainTest : public WorkspaceFixture {
protected:
    OrdersBoardState board;
    std::unique_ptr<QSignalSpy> messages;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        board.setSession(session.get());
        loadWith(workspaceBody(threeOrders(), 4));
        // Created last, because the session exists only after the base SetUp, and so that messages
        // from the first load are not counted.
        messages = std::make_unique<QSignalSpy>(session.get(), &WorkspaceSession::actionMessage);
    }

    // What someone else saved as version 5: the three orders with `change` made to one of them.
    static QByteArray newerBody(std::size_t position, const char* key, const char* value) {
        // The position is an index into the document, not a row on screen: 0 is order #3 and 1 is
        // order #17.
        json::array orders = threeOrders();
        orders[position].as_object()[key] = value;
        return workspaceBody(orders, 5);
    }

    // The editor on #17 (row 0) with a new status and device typed, sent.
    void editNumber17() {
        board.openOrder(0);
        ASSERT_NE(board.editorForm(), nullptr);
        board.editorForm()->setStatusIndex(5); // ready
        // Only status and device are changed. The other fields keep their loaded values, which
        // lets a test tell a typed value from one changed by someone else.
        board.editorForm()->setProperty("device", "Galaxy S24");
        ASSERT_TRUE(board.editorForm()->validate());
        // Returns while the save is still under way, so the answers must be queued before this
        // helper is called and the test has to wait afterwards.
        board.acceptEditedOrder();
    }

    // The result points into the snapshot, so the caller must keep that in a local. A missing
    // order throws, which fails the test instead of handing back a wrong record.
    static const json::object& orderNumbered(const json::object& snapshot, std::int64_t number) {
        for (const json::value& order : snapshot.at("orders").as_array())
            if (order.as_object().at("number") == number)
                return order.as_object();
        throw std::runtime_error("no such order");
    }

    // Counts refused saves too: a save that passes at its second try gives 2.
    int puts() const { return server.count("PUT", "/api/v1/workspace"); }
    QString lastMessage() const {
        return messages->isEmpty() ? QString() : messages->last().at(0).toString();
    }
};

TEST_F(SaveAgainTest, AnEditOfAnotherOrderLandsOnTheNewerVersionWithBothChanges) {
    server.expect("PUT", "/api/v1/workspace", 409, kConflict);
    server.expect("GET", "/api/v1/workspace", 200, newerBody(0, "device", "Nokia 3310")); // order #3
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    editNumber17();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 6; }));
    EXPECT_EQ(puts(), 2);
    // Index 1 is the second PUT, the one built on version 5; index 0 would be the refused document
    // without the other person's change.
    const json::object sent = sentSnapshot(1);
    EXPECT_EQ(orderNumbered(sent, 3).at("device"), "Nokia 3310");
    EXPECT_EQ(orderNumbered(sent, 17).at("status"), "ready");
    EXPECT_EQ(orderNumbered(sent, 17).at("device"), "Galaxy S24");
    EXPECT_EQ(lastMessage(), "Заказ №17 обновлён");
    EXPECT_EQ(board.editorForm(), nullptr);
}

TEST_F(SaveAgainTest, AnEditOfTheSameOrderStopsAndComesBackOnTheNewerOrderWithWhatWasTyped) {
    // Watches from before the first opening, so a count of 2 means opened once by the test and
    // once more after the conflict.
    QSignalSpy reopened(&board, &OrdersBoardState::orderEditorRequested);
    server.expect("PUT", "/api/v1/workspace", 409, kConflict);
    server.expect("GET", "/api/v1/workspace", 200, newerBody(1, "malfunction", "Разбит экран")); // #17
    editNumber17();
    ASSERT_TRUE(waitUntil([&] { return !session->isSaving() && reopened.count() == 2; }));
    // The clash is found by comparing with the reloaded order, before anything is sent a second
    // time.
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(session->version(), 5); // the newer workspace is on screen
    EXPECT_EQ(lastMessage(),
              "Заказ №17 тем временем изменил другой сотрудник: проверьте его и сохраните ещё раз");
    // The form is merged field by field: what was typed here wins, and a field left alone takes
    // the newer value. The two edits touch different fields, so neither is lost.
    OrderEditorDialogState* form = board.editorForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->status(), "ready");                                  // typed
    EXPECT_EQ(form->property("device").toString(), "Galaxy S24");        // typed
    EXPECT_EQ(form->property("malfunction").toString(), "Разбит экран"); // theirs
    EXPECT_EQ(form->property("clientName").toString(), "Иван Петров");   // unchanged by both

    // Saved again, it relies on their version and keeps both changes.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    ASSERT_TRUE(form->validate());
    board.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 6; }));
    // Kept in a local because the order below is a reference into it. Without an index this is the
    // last PUT, the one sent after the merge.
    const json::object snapshot = sentSnapshot();
    const json::object& saved = orderNumbered(snapshot, 17);
    EXPECT_EQ(saved.at("malfunction"), "Разбит экран");
    EXPECT_EQ(saved.at("device"), "Galaxy S24");
    EXPECT_EQ(saved.at("status"), "ready");
}

TEST_F(SaveAgainTest, ANewOrderTakesTheNextFreeNumberOfTheNewerVersion) {
    json::array theirs = threeOrders();
    // Takes the very number that the dialog is about to offer, so the retry cannot simply send the
    // same order again.
    theirs.insert(theirs.begin(), orderJson({.number = 18, .createdAt = "2025-03-06T10:00:00Z"}));
    server.expect("PUT", "/api/v1/workspace", 409, kConflict);
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(theirs, 5));
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    board.createOrder();
    ASSERT_EQ(board.newOrderForm()->orderNumber(), 18);
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "");
    ASSERT_TRUE(board.newOrderForm()->validate());
    board.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 6; }));
    const json::object sent = sentSnapshot(1);
    ASSERT_EQ(sent.at("orders").as_array().size(), 5u);
    // Numbered again on the newer document: its highest number is now 18, so the order shown as 18
    // in the dialog is saved as 19.
    EXPECT_EQ(sent.at("orders").as_array()[0].as_object().at("number"), 19);
    EXPECT_EQ(orderNumbered(sent, 18).at("id"), "order-18"); // theirs, kept
    // The message names the number that was really saved, not the one the dialog showed.
    EXPECT_EQ(lastMessage(), "Заказ №19 сохранён");
}

TEST_F(SaveAgainTest, ThreeRefusalsInARowEndWithTheServersMessage) {
    QSignalSpy reopened(&board, &OrdersBoardState::orderEditorRequested);
    // Two rounds of refusal and reload, bringing versions 5 and 6. The third refusal has no reload
    // queued after it, as the save gives up there.
    for (int version = 5; version <= 6; ++version) {
        server.expect("PUT", "/api/v1/workspace", 409, kConflict);
        json::array orders = threeOrders();
        // The change is made to an order that is not being edited, or the save would stop at the
        // first reload as a clash.
        orders[0].as_object()["notes"] = "правка " + std::to_string(version); // order #3, not ours
        server.expect("GET", "/api/v1/workspace", 200, workspaceBody(orders, version));
    }
    // Worded differently from the earlier refusals, so the check below proves that the last answer
    // is the one shown.
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Снова изменились"})");
    editNumber17();
    ASSERT_TRUE(waitUntil([&] { return !session->isSaving() && reopened.count() == 2; }));
    EXPECT_EQ(puts(), 3);
    EXPECT_EQ(server.count("GET", "/api/v1/workspace"), 3); // the first load and two reloads
    EXPECT_EQ(lastMessage(), "Снова изменились");
    // The reloaded data is kept even though the save failed, so the next try starts from version
    // 6.
    EXPECT_EQ(session->version(), 6);
    ASSERT_NE(board.editorForm(), nullptr);
    EXPECT_EQ(board.editorForm()->property("device").toString(), "Galaxy S24");
}

TEST_F(SaveAgainTest, AnImportIsPlannedAgainOnTheNewerVersion) {
    // Someone saved order #40 meanwhile: that row is now a known number, and the numberless row takes
    // the next free number after it.
    json::array theirs = threeOrders();
    // Number 40 is free in version 4 but taken in version 5, so a plan made before the refusal
    // would add it twice.
    theirs.insert(theirs.begin(), orderJson({.number = 40, .createdAt = "2025-03-06T10:00:00Z"}));
    server.expect("PUT", "/api/v1/workspace", 409, kConflict);
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(theirs, 5));
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    // Has to be set before the import is opened, which takes its rows from the clipboard. The
    // second row leaves the number empty on purpose.
    QGuiApplication::clipboard()->setText("Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n"
                                          "40,new,Олег,+7 911 000-00-00,Pixel 8,Экран,100\r\n"
                                          ",new,Мария,+7 912 000-00-00,Galaxy,Не включается,200\r\n");
    board.importOrders();
    ASSERT_NE(board.csvImportForm(), nullptr);
    board.acceptCsvImport();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 6; }));
    const json::object snapshot = sentSnapshot(1);
    const json::array& sent = snapshot.at("orders").as_array();
    // Three orders, the one saved by someone else and one imported row: 3 + 1 + 1 = 5.
    ASSERT_EQ(sent.size(), 5u);
    // The next number follows the highest in the newer version, 40 + 1 = 41.
    EXPECT_EQ(sent[0].as_object().at("number"), 41);
    EXPECT_EQ(sent[0].as_object().at("client").as_object().at("name"), "Мария");
    EXPECT_EQ(sent[1].as_object().at("id"), "order-40"); // theirs
    // Counts the rows of the second plan: two were pasted, but only one was added.
    EXPECT_EQ(lastMessage(), "Импортировано заказов: 1");
}

} // namespace
