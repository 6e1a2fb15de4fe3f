/*
 * Runs the stock section against the fixture's session and scripted server, from opening a dialog
 * to the document that is sent. A test loads a workspace, opens a form, fills and validates it,
 * queues the server's answers and only then accepts. Saving goes on after the accept call returns,
 * so results are read after waitUntil(). The tests also cover what comes back to the user when a
 * save is refused, overtaken by another change or left without an answer.
 */
#include "section_overview.h"
#include "stock_section_state.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// Gives each test a section state of its own, bound to the fixture's session.
class StockSectionTest : public WorkspaceFixture {
protected:
    StockSectionState stockState;

    void SetUp() override {
        // The base set-up comes first, since the session used on the next lines belongs to the
        // fixture.
        WorkspaceFixture::SetUp();
        stockState.setSession(session.get());
        // A fixed clock makes ids and times predictable: these microseconds are
        // 2025-03-05T09:41:07.123456Z, and new ids end in the same number.
        session->setClock([] { return DateTime{1741167667123456}; });
    }

    // Four entries, each for its own case: a plain one, one with 10 - 7 = 3 free units and an
    // extra field, one with more reserved than in stock, and one without a cost. The single
    // journal entry shows where new movements are put.
    static json::object catalog() {
        return parseJson(R"({"catalog":[
            {"id":"catalog-1","name":"Клей","quantity":1,"reserved":0,"costKopecks":1},
            {"id":"catalog-2","name":"Дисплей","quantity":10,"reserved":7,"costKopecks":1000,"extra":true},
            {"id":"catalog-3","name":"Сломанный","quantity":5,"reserved":7,"costKopecks":1},
            {"id":"catalog-4","name":"Без цены","quantity":5,"reserved":0}],
          "stockMovements":[{"id":"movement-0"}]})")
            .as_object();
    }
};

TEST_F(StockSectionTest, NewItemIsSavedFirst) {
    loadWith(workspaceBody(threeOrders(), 4, false, catalog()));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    ASSERT_TRUE(stockState.run("addStockItem", {}));
    ASSERT_NE(stockState.itemForm(), nullptr);
    stockState.itemForm()->setProperty("name", "Шлейф");
    ASSERT_TRUE(stockState.itemForm()->validate());
    // The answer is queued before the accept call, so that it is there when the request arrives.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    stockState.acceptStockItem();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));
    const json::object snapshot = sentSnapshot();
    const json::array& sent = snapshot.at("catalog").as_array();
    // The four loaded entries and the new one, which stands in front and moves the others down by
    // one.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].as_object().at("name"), "Шлейф");
    EXPECT_EQ(sent[1].as_object().at("id"), "catalog-1");
    EXPECT_EQ(messages.last().at(0).toString(), "Позиция добавлена на склад");
    EXPECT_EQ(stockState.itemForm(), nullptr);
    // The figure is built from the session and not from the request, so it shows that the session
    // holds the fifth entry too.
    EXPECT_EQ(buildSection(*session, Section::Stock).overview.metrics[0].value, "5");
}

TEST_F(StockSectionTest, MovementReplacesTheItemInPlaceAndGoesFirstInTheJournal) {
    loadWith(workspaceBody(threeOrders(), 4, false, catalog()));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    // The row of an item without a cost cannot open the dialog, even when asked directly.
    stockState.changeStockItem(3);
    EXPECT_EQ(stockState.movementForm(), nullptr);

    // Positions count from zero, so 1 is "catalog-2".
    stockState.run("changeStockItem", 1);
    ASSERT_NE(stockState.movementForm(), nullptr);
    stockState.movementForm()->setKindIndex(1);
    // 3 is the most this item can give: 10 in stock less 7 reserved. The empty cost is fine for a
    // write-off.
    stockState.movementForm()->setTexts("3", "", "В ремонт");
    ASSERT_TRUE(stockState.movementForm()->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    stockState.acceptMovement();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));

    const json::object sent = sentSnapshot();
    const json::array& items = sent.at("catalog").as_array();
    // 10 - 3 leaves 7, exactly the reserved amount, which is still allowed.
    EXPECT_EQ(items[1].as_object().at("quantity"), 7);
    // A field the dialog does not show has to survive the save, and the next line checks that the
    // neighbouring entry is untouched.
    EXPECT_EQ(items[1].as_object().at("extra"), true);
    EXPECT_EQ(items[0], catalog().at("catalog").as_array()[0]);
    const json::array& journal = sent.at("stockMovements").as_array();
    // The new movement goes before "movement-0"; the older record is kept.
    ASSERT_EQ(journal.size(), 2u);
    const json::object& movement = journal[0].as_object();
    EXPECT_EQ(movement.at("id"), "movement-1741167667123456");
    EXPECT_EQ(movement.at("occurredAt"), "2025-03-05T09:41:07.123456Z");
    // The amount is typed as a positive 3, and the journal stores the write-off as a negative
    // change.
    EXPECT_EQ(movement.at("quantityDelta"), -3);
    EXPECT_EQ(movement.at("employee"), "Анна");
    EXPECT_EQ(movement.at("reason"), "В ремонт");
    EXPECT_EQ(messages.last().at(0).toString(), "Складское движение сохранено");
}

// The form accepts this receipt, and the refusal comes only in acceptMovement(), which holds the
// stored item to the rules. A receipt of 1 would still leave 6 in stock against 7 reserved.
TEST_F(StockSectionTest, StoredItemThatBreaksTheRulesIsRefusedInTheMessageBar) {
    loadWith(workspaceBody(threeOrders(), 4, false, catalog()));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    stockState.changeStockItem(2); // 7 reserved of 5
    ASSERT_NE(stockState.movementForm(), nullptr);
    stockState.movementForm()->setTexts("1", "", "Поставка");
    ASSERT_TRUE(stockState.movementForm()->validate());
    stockState.acceptMovement();
    ASSERT_TRUE(waitUntil([&] { return messages.count() == 1; }));
    EXPECT_EQ(messages.at(0).at(0).toString(), "Недопустимое складское движение");
    // The refusal comes before any request, and the session is not left in its saving state.
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_FALSE(session->isSaving());
}

// The save is made from version 4 while the server already has version 5 with a different quantity
// for the same item.
TEST_F(StockSectionTest, AMovementOfAnItemChangedMeanwhileStopsAndComesBackOnTheNewerItem) {
    loadWith(workspaceBody(threeOrders(), 4, false, catalog()));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    stockState.changeStockItem(0);
    stockState.movementForm()->setTexts("2", "12,5", "Поставка");
    ASSERT_TRUE(stockState.movementForm()->validate());
    QSignalSpy reopened(&stockState, &StockSectionState::movementDialogRequested);
    // Someone else took glue from the shelf meanwhile.
    json::object theirs = catalog();
    theirs["catalog"].as_array()[0].as_object()["quantity"] = 0;
    // The refused save is followed by a load of the newer workspace, so both answers are queued,
    // the 409 for the PUT and the document for the GET.
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились, обновите страницу"})");
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(threeOrders(), 5, false, theirs));
    stockState.acceptMovement();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(messages.last().at(0).toString(),
              "Позицию «Клей» тем временем изменил другой сотрудник: проверьте её и сохраните ещё раз");
    // One PUT only: the movement is not sent again on top of the other employee's change until the
    // user has looked at it.
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    EXPECT_EQ(session->version(), 5);
    ASSERT_NE(stockState.movementForm(), nullptr);
    // The form that comes back is built on the newer item, with quantity 0 instead of 1, while the
    // typed cost and reason are carried over.
    EXPECT_EQ(stockState.movementForm()->quantity(), 0); // theirs
    EXPECT_EQ(stockState.movementForm()->property("cost").toString(), "12,5");
    EXPECT_EQ(stockState.movementForm()->property("reason").toString(), "Поставка");
}

TEST_F(StockSectionTest, ReadOnlyOpensNothing) {
    loadWith(workspaceBody(threeOrders(), 4, true, catalog()));
    stockState.addStockItem();
    stockState.changeStockItem(0);
    EXPECT_EQ(stockState.itemForm(), nullptr);
    EXPECT_EQ(stockState.movementForm(), nullptr);
    // This is false because the command is not one of the stock's, which is a different matter
    // from the session being read-only.
    EXPECT_FALSE(stockState.run("addPayment", {}));
}

// A stock item whose answer was lost is resent from the dialog that came back and stored once.
TEST_F(StockSectionTest, AnItemWhoseAnswerWasLostIsStoredOnce) {
    useOperationsRoad();
    loadWith(workspaceBody(threeOrders(), 4, false, catalog()));
    ASSERT_TRUE(stockState.run("addStockItem", {}));
    stockState.itemForm()->setProperty("name", "Шлейф");
    ASSERT_TRUE(stockState.itemForm()->validate());
    // The spy is made after the dialog was first opened, so it counts only the times the dialog
    // comes back.
    QSignalSpy reopened(&stockState, &StockSectionState::stockItemDialogRequested);
    // The first lambda accepts whatever form is open at that moment; the second tells the helper
    // how often the dialog has been asked for again.
    saveThroughALostAnswer([&] { stockState.acceptStockItem(); }, [&] { return reopened.count(); });
    // Sending again must not add a second entry with the same name.
    EXPECT_EQ(heldCount("catalog", "name", "Шлейф"), 1);
    EXPECT_EQ(stockState.itemForm(), nullptr);
}

} // namespace
