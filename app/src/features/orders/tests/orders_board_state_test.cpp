#include "orders_board_state.h"
#include "workspace_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;
using veldorn::testing::ScriptedHttpServer;
using veldorn::testing::start;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// The board over the session of the workspace fixture.
class OrdersBoardTest : public WorkspaceFixture {
protected:
    OrdersBoardState board;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        board.setSession(session.get());
    }

    bool overdueFlag(const OrdersBoardState& of, int row) const {
        auto* model = const_cast<OrdersBoardState&>(of).orders();
        return model->data(model->index(row), OrdersListModel::OverdueRole).toBool();
    }

    // Three orders; #17 (the newest, row 0) is due at 12:00 and #5 (row 1) at 13:00 that day.
    static json::array ordersWithDeadlines() {
        json::array orders = threeOrders();
        orders[1].as_object()["deadlineAt"] = "2025-03-10T12:00:00Z";
        orders[2].as_object()["deadlineAt"] = "2025-03-10T13:00:00Z";
        return orders;
    }
};

DateTime at(const char* iso) {
    return *parseIsoDateTime(iso);
}

TEST_F(OrdersBoardTest, CreatedOrderIsSavedFirstUnderTheHeldVersionAndAdopted) {
    json::object extra{{"catalog", 5}, {"futureKey", json::object{{"a", 1}}}};
    loadWith(workspaceBody(threeOrders(), 4, false, extra));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy reopened(&board, &OrdersBoardState::newOrderDialogRequested);

    board.createOrder();
    ASSERT_NE(board.newOrderForm(), nullptr);
    EXPECT_EQ(board.newOrderForm()->orderNumber(), 18);
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "2500");
    ASSERT_TRUE(board.newOrderForm()->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    board.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));

    const json::object sent = sentSnapshot();
    const auto put = server.requests().last();
    EXPECT_EQ(parseJson(put.body.toStdString()).as_object().at("version"), 4);
    EXPECT_EQ(sent.at("orders").as_array().size(), 4u);
    EXPECT_EQ(sent.at("orders").as_array()[0].as_object().at("number"), 18);
    EXPECT_EQ(sent.at("orders").as_array()[0].as_object().at("manager"), "Анна");
    EXPECT_EQ(sent.at("orders").as_array()[1].as_object().at("number"), 3);
    // Keys the page does not know travel along unchanged, in their place.
    EXPECT_EQ(sent.at("catalog"), 5);
    EXPECT_EQ(sent.at("futureKey"), (json::object{{"a", 1}}));
    EXPECT_EQ(sent.begin()->key(), "catalog");

    EXPECT_EQ(board.totalCount(), 4);
    EXPECT_EQ(board.orders()->orderAt(0)->number, 18); // newest first after the save
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Заказ №18 сохранён");
    EXPECT_EQ(reopened.count(), 1); // only the first opening
    EXPECT_EQ(board.newOrderForm(), nullptr);
}

TEST_F(OrdersBoardTest, RefusedSaveKeepsDataAndReopensTheDialogWithTheTypedTexts) {
    loadWith(workspaceBody(threeOrders(), 4));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    board.createOrder();
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "");
    ASSERT_TRUE(board.newOrderForm()->validate());
    QSignalSpy reopened(&board, &OrdersBoardState::newOrderDialogRequested);
    server.expect("PUT", "/api/v1/workspace", 422, R"({"message":"Данные не прошли проверку"})");
    board.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(messages.last().at(0).toString(), "Данные не прошли проверку");
    EXPECT_EQ(session->version(), 4);
    EXPECT_EQ(board.totalCount(), 3);
    EXPECT_FALSE(session->isSaving());
    ASSERT_NE(board.newOrderForm(), nullptr);
    EXPECT_EQ(board.newOrderForm()->property("clientName").toString(), "Олег");
    EXPECT_EQ(board.newOrderForm()->property("device").toString(), "Pixel 8");
}

TEST_F(OrdersBoardTest, EditedOrderReplacesItsRecordInTheDocumentHeldAtClosing) {
    json::array orders = threeOrders();
    orders[1].as_object()["serverOnly"] = "x";
    loadWith(workspaceBody(orders, 4));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    board.openOrder(0); // number 17, newest
    ASSERT_NE(board.editorForm(), nullptr);
    board.editorForm()->setStatusIndex(5);
    board.editorForm()->setTexts("Мария", "+7 900 000-00-01", "Galaxy", "Экран", "", "99,99");
    ASSERT_TRUE(board.editorForm()->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    board.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));
    const json::object snapshot = sentSnapshot();
    const json::array& sent = snapshot.at("orders").as_array();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].as_object().at("number"), 3); // the document keeps the server's order
    const json::object& edited = sent[1].as_object();
    EXPECT_EQ(edited.at("status"), "ready");
    EXPECT_EQ(edited.at("agreedAmountKopecks"), 9999);
    EXPECT_EQ(edited.at("serverOnly"), "x");
    const json::array original = threeOrders();
    EXPECT_EQ(sent[2], original[2]);
    EXPECT_EQ(messages.last().at(0).toString(), "Заказ №17 обновлён");
    EXPECT_EQ(board.readyCount(), 1);
}

TEST_F(OrdersBoardTest, ReadOnlyWorkspaceRefusesEverySave) {
    loadWith(workspaceBody(threeOrders(), 4, true));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    EXPECT_FALSE(session->canChange());
    QSignalSpy opened(&board, &OrdersBoardState::newOrderDialogRequested);
    board.createOrder();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_FALSE(run(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), "x")));
    EXPECT_FALSE(run(board.saveNewOrders({orderJson({.number = 99})}, "x")));
    // The editor still opens, read-only.
    board.openOrder(0);
    ASSERT_NE(board.editorForm(), nullptr);
    EXPECT_TRUE(board.editorForm()->isReadOnly());
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(OrdersBoardTest, FiltersSelectTheVisibleRows) {
    loadWith(workspaceBody(threeOrders()));
    board.setSearchText("  17 ИВАН ");
    EXPECT_EQ(board.orders()->count(), 1);
    board.setSearchText("");
    board.setStatusFilter("ready");
    EXPECT_EQ(board.orders()->count(), 0);
    EXPECT_EQ(board.totalCount(), 3);
    board.setStatusFilter("");
    board.setQuickFilter(OrdersBoardState::Active);
    EXPECT_EQ(board.orders()->count(), 3);
}

// The window stays open while a deadline passes: nothing in the data or the filters changes, and
// still the figure, the row's flag and the overdue filter follow the clock.
TEST_F(OrdersBoardTest, DeadlinePassingWhileShownTurnsTheOrderOverdue) {
    // The clock stands 20 ms before #17's deadline until the board is shown, then runs with real time.
    const DateTime shown{at("2025-03-10T12:00:00Z").micros - 20'000};
    QElapsedTimer running;
    session->setClock(
        [&] { return DateTime{shown.micros + (running.isValid() ? running.nsecsElapsed() / 1000 : 0)}; });
    loadWith(workspaceBody(ordersWithDeadlines()));
    OrdersBoardState overdueOnly;
    overdueOnly.setQuickFilter(OrdersBoardState::Overdue);
    overdueOnly.setSession(session.get());
    running.start();
    ASSERT_EQ(board.orders()->orderAt(0)->number, 17);
    EXPECT_EQ(board.overdueCount(), 0);
    EXPECT_FALSE(overdueFlag(board, 0));
    EXPECT_EQ(overdueOnly.orders()->count(), 0);

    QSignalSpy figures(&board, &OrdersBoardState::figuresChanged);
    QSignalSpy resets(board.orders(), &QAbstractItemModel::modelReset);
    QSignalSpy flags(board.orders(), &QAbstractItemModel::dataChanged);
    QSignalSpy filters(&board, &OrdersBoardState::filtersChanged);
    QSignalSpy workspaces(session.get(), &WorkspaceSession::workspaceChanged);
    ASSERT_TRUE(
        waitUntil([&] { return board.overdueCount() == 1 && overdueOnly.orders()->count() == 1; }, 10'000));
    EXPECT_TRUE(overdueFlag(board, 0));
    EXPECT_FALSE(overdueFlag(board, 1));
    EXPECT_EQ(overdueOnly.orders()->orderAt(0)->number, 17);
    EXPECT_EQ(overdueOnly.overdueCount(), 1);
    // The row's flag changed in place: the list was not rebuilt.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(flags.count(), 1);
    EXPECT_EQ(flags.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(flags.at(0).at(1).toModelIndex().row(), 0);
    EXPECT_EQ(flags.at(0).at(2).value<QList<int>>(), QList<int>{OrdersListModel::OverdueRole});
    EXPECT_EQ(figures.count(), 1);
    EXPECT_EQ(filters.count(), 0);
    EXPECT_EQ(workspaces.count(), 0);
}

// Each check of the clock redoes only what the time changed, and the next one is set for the next
// deadline, never sooner than the floor and never later than the ceiling.
TEST_F(OrdersBoardTest, ClockCheckRedoesOnlyWhatTheTimeChanged) {
    DateTime now = at("2025-03-10T11:00:00Z");
    session->setClock([&now] { return now; });
    loadWith(workspaceBody(ordersWithDeadlines()));
    OrdersBoardState overdueOnly;
    overdueOnly.setQuickFilter(OrdersBoardState::Overdue);
    overdueOnly.setSession(session.get());
    EXPECT_EQ(board.msToNextClockCheck(), OrdersBoardState::kClockCheckMaxMs);

    QSignalSpy figures(&board, &OrdersBoardState::figuresChanged);
    QSignalSpy resets(board.orders(), &QAbstractItemModel::modelReset);
    QSignalSpy flags(board.orders(), &QAbstractItemModel::dataChanged);
    QSignalSpy filteredResets(overdueOnly.orders(), &QAbstractItemModel::modelReset);
    const struct {
        const char* now;
        int overdue;
        int figureSignals, flagSignals, filteredResets; // counted from the start
        int nextCheckMs;
    } steps[] = {
        {"2025-03-10T11:30:00Z", 0, 0, 0, 0, OrdersBoardState::kClockCheckMaxMs},
        {"2025-03-10T11:59:55Z", 0, 0, 0, 0, 5001},
        {"2025-03-10T11:59:59.5Z", 0, 0, 0, 0, OrdersBoardState::kClockCheckMinMs},
        // Due exactly now is not yet overdue.
        {"2025-03-10T12:00:00Z", 0, 0, 0, 0, OrdersBoardState::kClockCheckMinMs},
        {"2025-03-10T12:00:00.000001Z", 1, 1, 1, 1, OrdersBoardState::kClockCheckMaxMs},
        {"2025-03-10T12:30:00Z", 1, 1, 1, 1, OrdersBoardState::kClockCheckMaxMs},
        {"2025-03-10T14:00:00Z", 2, 2, 2, 2, OrdersBoardState::kClockCheckMaxMs},
        {"2025-03-11T14:00:00Z", 2, 2, 2, 2, OrdersBoardState::kClockCheckMaxMs},
    };
    for (const auto& step : steps) {
        now = at(step.now);
        board.followClock();
        overdueOnly.followClock();
        EXPECT_EQ(board.overdueCount(), step.overdue) << step.now;
        EXPECT_EQ(overdueOnly.orders()->count(), step.overdue) << step.now;
        EXPECT_EQ(figures.count(), step.figureSignals) << step.now;
        EXPECT_EQ(flags.count(), step.flagSignals) << step.now;
        EXPECT_EQ(resets.count(), 0) << step.now;
        EXPECT_EQ(filteredResets.count(), step.filteredResets) << step.now;
        EXPECT_EQ(board.msToNextClockCheck(), step.nextCheckMs) << step.now;
    }
    EXPECT_TRUE(overdueFlag(board, 0));
    EXPECT_TRUE(overdueFlag(board, 1));
    EXPECT_FALSE(overdueFlag(board, 2));
}

// A save the page refuses before sending it says why. While another save runs, the dialog comes back
// with what was typed and can be saved once that save has ended.
TEST_F(OrdersBoardTest, SaveRefusedWhileAnotherRunsSaysWhyAndKeepsTheTexts) {
    loadWith(workspaceBody(threeOrders(), 4));
    board.createOrder();
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "");
    ASSERT_TRUE(board.newOrderForm()->validate());
    board.openOrder(0);
    board.editorForm()->setTexts("Мария", "+7 900 000-00-01", "Galaxy", "Экран", "", "10");
    ASSERT_TRUE(board.editorForm()->validate());

    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    auto running =
        start(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), "Готово"));
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy newAgain(&board, &OrdersBoardState::newOrderDialogRequested);
    QSignalSpy editorAgain(&board, &OrdersBoardState::orderEditorRequested);
    board.acceptNewOrder();
    board.acceptEditedOrder();
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Дождитесь окончания сохранения");
    EXPECT_EQ(messages.at(1).at(0).toString(), "Дождитесь окончания сохранения");
    EXPECT_EQ(newAgain.count(), 1);
    EXPECT_EQ(editorAgain.count(), 1);
    ASSERT_NE(board.newOrderForm(), nullptr);
    EXPECT_EQ(board.newOrderForm()->property("device").toString(), "Pixel 8");
    ASSERT_NE(board.editorForm(), nullptr);
    EXPECT_EQ(board.editorForm()->property("clientName").toString(), "Мария");

    server.release();
    ASSERT_TRUE(waitUntil([&] { return running.finished(); }));
    EXPECT_EQ(session->version(), 5);
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    board.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 6; }));
    EXPECT_EQ(sentSnapshot().at("orders").as_array()[1].as_object().at("agreedAmountKopecks"), 1000);
    EXPECT_EQ(board.editorForm(), nullptr);
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 2);
}

// A refresh turned the workspace read-only while the dialogs were open. The editor turns read-only at
// once and says why; the new-order dialog says it when saved, and closes. Neither comes back on
// further presses.
TEST_F(OrdersBoardTest, WorkspaceTurnedReadOnlyUnderOpenDialogsSaysWhyOnce) {
    loadWith(workspaceBody(threeOrders(), 4));
    board.createOrder();
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "");
    ASSERT_TRUE(board.newOrderForm()->validate());
    board.openOrder(0);
    board.editorForm()->setTexts("Мария", "+7 900 000-00-01", "Galaxy", "Экран", "", "10");
    ASSERT_TRUE(board.editorForm()->validate());
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy editorReadOnly(board.editorForm(), &OrderEditorDialogState::readOnlyChanged);
    loadWith(workspaceBody(threeOrders(), 4, true));
    EXPECT_TRUE(board.editorForm()->isReadOnly());
    EXPECT_EQ(editorReadOnly.count(), 1);
    EXPECT_FALSE(board.editorForm()->validate());

    QSignalSpy newAgain(&board, &OrdersBoardState::newOrderDialogRequested);
    QSignalSpy editorAgain(&board, &OrdersBoardState::orderEditorRequested);
    for (int press = 0; press < 3; ++press) {
        board.acceptEditedOrder();
        board.acceptNewOrder();
    }
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Изменения недоступны: данные открыты только для чтения");
    EXPECT_EQ(messages.at(1).at(0).toString(), "Изменения недоступны: данные открыты только для чтения");
    EXPECT_EQ(newAgain.count(), 0);
    EXPECT_EQ(editorAgain.count(), 0);
    EXPECT_EQ(board.newOrderForm(), nullptr);
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
}

// The first answer is lost after the server stored the order; the dialog comes back with what was
// typed, and pressing save again stores nothing more: the board holds the order once.
TEST_F(OrdersBoardTest, ANewOrderWhoseAnswerWasLostIsStoredOnce) {
    useOperationsRoad();
    loadWith(workspaceBody(threeOrders(), 4));
    board.createOrder();
    board.newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "2500");
    ASSERT_TRUE(board.newOrderForm()->validate());
    QSignalSpy reopened(&board, &OrdersBoardState::newOrderDialogRequested);
    saveThroughALostAnswer([&] { board.acceptNewOrder(); }, [&] { return reopened.count(); });
    EXPECT_EQ(heldCount("orders", "device", "Pixel 8"), 1);
    EXPECT_EQ(board.totalCount(), 4);
    EXPECT_EQ(board.newOrderForm(), nullptr);
}

} // namespace
