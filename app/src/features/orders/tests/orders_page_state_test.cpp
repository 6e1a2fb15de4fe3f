/*
 * Runs an orders page against scripted HTTP answers and checks both what the page shows and what
 * it sent. A test queues the replies it needs, triggers the page, then waits until a flag, a
 * version or a signal tells that the work is over. Saves are judged by the PUT body the server
 * recorded, since the reply carries only a version number. Replies have to be queued before the
 * action that asks for them, and signal spies are placed so that their counts leave out, or
 * include on purpose, what happened earlier.
 */
#include "crm_api.h"
#include "order_fixtures.h"
#include "orders_page_state.h"
#include "scripted_http_server.h"
#include "task_runner.h"
#include "workspace_body.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;
using veldorn::testing::ScriptedHttpServer;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;

namespace {

// A page on a real CrmApi that talks to a scripted loopback server.
class OrdersPageTest : public ::testing::Test {
protected:
    // Declaration order matters: api is built from the server's address, and members are destroyed
    // in reverse, so the page goes first while the api it points to still exists.
    ScriptedHttpServer server;
    CrmApi api{server.url()};
    // Held by pointer so that a test can end the page while one of its saves is still waiting for
    // an answer.
    std::unique_ptr<OrdersPageState> page = std::make_unique<OrdersPageState>();

    void SetUp() override {
        page->setApi(&api);
        // This name comes back as the manager of an order created on the page.
        page->setProperty("userName", "Анна");
    }

    // Number order, date order and array order all differ: by date, newest first, the rows are 17,
    // 5, 3, while the document holds 3, 17, 5. A test can therefore tell a sorted list from the
    // stored one.
    json::array threeOrders() {
        json::array orders;
        orders.push_back(orderJson({.number = 3, .createdAt = "2025-03-01T10:00:00Z"}));
        orders.push_back(orderJson({.number = 17, .createdAt = "2025-03-05T10:00:00Z"}));
        orders.push_back(orderJson({.number = 5, .createdAt = "2025-03-03T10:00:00Z"}));
        return orders;
    }

    // Queues both side loads. A status other than 200 gets an empty object as its body, so a
    // failed load has no data to show.
    void expectSideLoads(int appointmentsStatus = 200, int teamStatus = 200) {
        server.expect("GET", "/api/appointments", appointmentsStatus,
                      appointmentsStatus == 200 ? R"({"appointments":[{"id":"a1"}]})" : "{}");
        server.expect("GET", "/api/team", teamStatus, teamStatus == 200 ? R"({"members":[]})" : "{}");
    }

    // Queues one full set of answers for each call, so it can also be used after an earlier load
    // in the same test has failed.
    void loadWith(const QByteArray& body) {
        server.expect("GET", "/api/v1/workspace", 200, body);
        expectSideLoads();
        page->load();
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        ASSERT_TRUE(page->hasWorkspace());
    }

    // Runs a save coroutine to its end and gives its result.
    bool run(QCoro::Task<bool> task) {
        // Needs the qualified name, as a plain run would find this member instead. A task that
        // ended without a value also reads as false, so the check above the return keeps it apart
        // from a save that was refused.
        const auto outcome = veldorn::testing::run(std::move(task));
        EXPECT_TRUE(outcome.value.has_value());
        return outcome.value.value_or(false);
    }

    // Gives the document of the PUT at index, counted from 0, or of the last one when index is
    // negative. Other requests are skipped because loads share the same log. At least one PUT must
    // have been made. The result is a copy, so keep it in a local before taking references into
    // it.
    json::object sentSnapshot(int index = -1) {
        QList<ScriptedHttpServer::Request> puts;
        for (const auto& request : server.requests())
            if (request.method == "PUT")
                puts.append(request);
        const auto& request = index < 0 ? puts.last() : puts.at(index);
        return parseJson(request.body.toStdString()).as_object().at("snapshot").as_object();
    }
};

TEST_F(OrdersPageTest, LoadShowsNewestFirstWithSideData) {
    loadWith(workspaceBody(threeOrders(), 4));
    EXPECT_EQ(page->version(), 4);
    EXPECT_EQ(page->totalCount(), 3);
    EXPECT_EQ(page->orders()->orderAt(0)->number, 17);
    EXPECT_EQ(page->orders()->orderAt(2)->number, 3);
    EXPECT_EQ(page->appointments().size(), 1u);
    EXPECT_TRUE(page->team().contains("members"));
    EXPECT_EQ(page->organizationName(), "Veldorn");
    EXPECT_TRUE(page->error().isEmpty());
    // The side loads start only after the workspace has arrived.
    EXPECT_EQ(server.requests().first().path, "/api/v1/workspace");
}

TEST_F(OrdersPageTest, FailedTeamLoadIsSilentAndEmpty) {
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(threeOrders()));
    // Appointments succeed while the team fails, which shows that one failed side load does not
    // cost the other its data.
    expectSideLoads(200, 500);
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    page->load();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->hasWorkspace());
    EXPECT_EQ(page->appointments().size(), 1u);
    EXPECT_TRUE(page->team().empty());
    EXPECT_TRUE(page->error().isEmpty());
    // Silent means both ways of telling the user stay unused: no error text and no action message.
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(OrdersPageTest, FailedAppointmentLoadIsSilentAndEmpty) {
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(threeOrders()));
    expectSideLoads(503, 200);
    page->load();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->hasWorkspace());
    EXPECT_TRUE(page->appointments().empty());
    EXPECT_TRUE(page->team().contains("members"));
}

TEST_F(OrdersPageTest, UnauthorizedLoadGoesBackToSignInWithoutMessage) {
    // No side loads are queued because a refused session ends the load before them; the zero count
    // for the team request checks this. The text in the body is not shown either.
    server.expect("GET", "/api/v1/workspace", 401, R"({"error":"Сессия истекла"})");
    QSignalSpy signOut(page.get(), &OrdersPageState::signOutRequested);
    page->load();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(signOut.count(), 1);
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_FALSE(page->hasWorkspace());
    EXPECT_EQ(server.count("GET", "/api/team"), 0);
}

TEST_F(OrdersPageTest, FailedLoadShowsTheMessageAndKeepsOlderData) {
    server.expect("GET", "/api/v1/workspace", 500, R"({"message":"База недоступна"})");
    page->load();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->error(), "База недоступна");
    EXPECT_FALSE(page->hasWorkspace());

    loadWith(workspaceBody(threeOrders()));
    EXPECT_TRUE(page->error().isEmpty());
    // Status 200 and valid JSON are not enough: this body is turned down as a workspace, and the
    // three orders from the load before it stay on the page.
    server.expect("GET", "/api/v1/workspace", 200, R"({"snapshot":{"orders":[]},"version":2})");
    page->load();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->error(), "Сервер вернул некорректные данные");
    EXPECT_EQ(page->totalCount(), 3);
}

TEST_F(OrdersPageTest, CreatedOrderIsSavedFirstUnderTheHeldVersionAndAdopted) {
    // One plain value and one nested object, so that both kinds of unknown key are followed
    // through the save.
    json::object extra{{"catalog", 5}, {"futureKey", json::object{{"a", 1}}}};
    loadWith(workspaceBody(threeOrders(), 4, false, extra));
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    QSignalSpy reopened(page.get(), &OrdersPageState::newOrderDialogRequested);

    page->createOrder();
    ASSERT_NE(page->newOrderForm(), nullptr);
    // The next number is the highest one held plus one, 17 + 1 = 18, not the number of orders plus
    // one, which would be 4.
    EXPECT_EQ(page->newOrderForm()->orderNumber(), 18);
    page->newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "2500");
    ASSERT_TRUE(page->newOrderForm()->validate());
    // The reply has no orders in it, so the fourth order the page shows afterwards comes from the
    // document it sent itself.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    page->acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return page->version() == 5; }));

    const json::object sent = sentSnapshot();
    // Takes the last request of any kind to be the PUT, so this relies on no other request
    // following the save.
    const auto put = server.requests().last();
    // The save names the version it was based on, 4, and the page moves to 5 only with the answer.
    EXPECT_EQ(parseJson(put.body.toStdString()).as_object().at("version"), 4);
    EXPECT_EQ(sent.at("orders").as_array().size(), 4u);
    // The new order goes in front, and the others follow in the server's order: number 3 comes
    // next although it is the oldest.
    EXPECT_EQ(sent.at("orders").as_array()[0].as_object().at("number"), 18);
    EXPECT_EQ(sent.at("orders").as_array()[0].as_object().at("manager"), "Анна");
    EXPECT_EQ(sent.at("orders").as_array()[1].as_object().at("number"), 3);
    // Keys the page does not know travel along unchanged, in their place.
    EXPECT_EQ(sent.at("catalog"), 5);
    EXPECT_EQ(sent.at("futureKey"), (json::object{{"a", 1}}));
    // Key order is checked as well as values, so a document rebuilt with its keys in another order
    // would fail here.
    EXPECT_EQ(sent.begin()->key(), "catalog");

    EXPECT_EQ(page->totalCount(), 4);
    EXPECT_EQ(page->orders()->orderAt(0)->number, 18); // newest first after the save
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Заказ №18 сохранён");
    EXPECT_EQ(reopened.count(), 1); // only the first opening
    EXPECT_EQ(page->newOrderForm(), nullptr);
}

TEST_F(OrdersPageTest, RefusedSaveKeepsDataAndReopensTheDialogWithTheTypedTexts) {
    loadWith(workspaceBody(threeOrders(), 4));
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    page->createOrder();
    page->newOrderForm()->setTexts("Олег", "+7 911 000-00-00", "Pixel 8", "Разбит экран", "", "");
    ASSERT_TRUE(page->newOrderForm()->validate());
    // Created after the first opening, so a count of 1 means the dialog was asked for again.
    QSignalSpy reopened(page.get(), &OrdersPageState::newOrderDialogRequested);
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились, обновите страницу"})");
    page->acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(messages.last().at(0).toString(), "Данные изменились, обновите страницу");
    // The version stays with the data on screen; moving it without the data would let a later save
    // pass as based on orders the page never saw.
    EXPECT_EQ(page->version(), 4);
    EXPECT_EQ(page->totalCount(), 3);
    EXPECT_FALSE(page->isSaving());
    ASSERT_NE(page->newOrderForm(), nullptr);
    EXPECT_EQ(page->newOrderForm()->property("clientName").toString(), "Олег");
    EXPECT_EQ(page->newOrderForm()->property("device").toString(), "Pixel 8");
}

TEST_F(OrdersPageTest, EditedOrderReplacesItsRecordInTheDocumentHeldAtClosing) {
    json::array orders = threeOrders();
    // A key the editor never sets. It has to survive the edit, which shows that the changes are
    // merged into the stored record instead of replacing it whole.
    orders[1].as_object()["serverOnly"] = "x";
    loadWith(workspaceBody(orders, 4));
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    // Row 0 on screen is index 1 in the document, so a save that used the row as an index would
    // overwrite number 3.
    page->openOrder(0); // number 17, newest
    ASSERT_NE(page->editorForm(), nullptr);
    page->editorForm()->setStatusIndex(5);
    // The amount is typed with a decimal comma and stored in kopecks: 99,99 becomes 99 * 100 + 99
    // = 9999.
    page->editorForm()->setTexts("Мария", "+7 900 000-00-01", "Galaxy", "Экран", "", "99,99");
    ASSERT_TRUE(page->editorForm()->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    page->acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return page->version() == 5; }));
    const json::object snapshot = sentSnapshot();
    const json::array& sent = snapshot.at("orders").as_array();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].as_object().at("number"), 3); // the document keeps the server's order
    const json::object& edited = sent[1].as_object();
    EXPECT_EQ(edited.at("status"), "ready");
    EXPECT_EQ(edited.at("agreedAmountKopecks"), 9999);
    EXPECT_EQ(edited.at("serverOnly"), "x");
    const json::array original = threeOrders();
    // Compared as a whole value, so any change to a record that was not edited fails the test.
    EXPECT_EQ(sent[2], original[2]);
    EXPECT_EQ(messages.last().at(0).toString(), "Заказ №17 обновлён");
    EXPECT_EQ(page->readyCount(), 1);
}

TEST_F(OrdersPageTest, ReadOnlyWorkspaceRefusesEverySave) {
    loadWith(workspaceBody(threeOrders(), 4, true));
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    EXPECT_FALSE(page->canCreate());
    QSignalSpy opened(page.get(), &OrdersPageState::newOrderDialogRequested);
    page->createOrder();
    EXPECT_EQ(opened.count(), 0);
    // Calls the save directly, past the disabled create action, to show that the save itself
    // refuses on a read-only workspace.
    EXPECT_FALSE(run(page->saveSnapshot(json::object(*page->board()->workspace().snapshot()), "x")));
    EXPECT_FALSE(run(page->saveNewOrders({orderJson({.number = 99})}, "x")));
    // The editor still opens, read-only.
    page->openOrder(0);
    ASSERT_NE(page->editorForm(), nullptr);
    EXPECT_TRUE(page->editorForm()->isReadOnly());
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(OrdersPageTest, SecondSaveWhileOneRunsIsRefusedAtOnce) {
    loadWith(workspaceBody(threeOrders(), 4));
    // Keeps the answer back so that the first save is surely still running when the second is
    // tried.
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    // A copy, so the document stays valid when the finished save replaces the workspace it was
    // taken from.
    const json::object document(*page->board()->workspace().snapshot());
    const auto first = veldorn::testing::start(page->saveSnapshot(document, "Сохранено"));
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->canCreate());
    // Runs to its end while the server still holds its answer. A save that queued behind the first
    // could not finish here.
    EXPECT_FALSE(run(page->saveSnapshot(document, "второе")));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }));
    EXPECT_EQ(first.outcome().value, true);
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    EXPECT_EQ(page->version(), 5);
}

TEST_F(OrdersPageTest, SaveWhosePageEndedReturnsFalseAndShowsNothing) {
    loadWith(workspaceBody(threeOrders(), 4));
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    QSignalSpy messages(page.get(), &OrdersPageState::actionMessage);
    // Started without waiting for its end, because the page has to go while the save is suspended.
    const auto save = veldorn::testing::start(
        page->saveSnapshot(json::object(*page->board()->workspace().snapshot()), "x"));
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    // Must come before the release; otherwise the save could finish with its page still alive. The
    // api belongs to the fixture and outlives the page.
    page.reset();
    server.release();
    ASSERT_TRUE(waitUntil([&] { return save.finished(); }));
    EXPECT_EQ(save.outcome().value, false);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(OrdersPageTest, SignOutCallsTheServerThenLeaves) {
    loadWith(workspaceBody(threeOrders()));
    // The server fails the request on purpose: the page still leaves, so an error cannot keep the
    // user signed in on screen.
    server.expect("POST", "/api/v1/auth/sign-out", 500, "{}");
    QSignalSpy signOut(page.get(), &OrdersPageState::signOutRequested);
    page->signOut();
    ASSERT_TRUE(waitUntil([&] { return signOut.count() == 1; }));
    EXPECT_EQ(server.count("POST", "/api/v1/auth/sign-out"), 1);
}

TEST_F(OrdersPageTest, FiltersSelectTheVisibleRows) {
    loadWith(workspaceBody(threeOrders()));
    // Outer spaces and letter case do not matter, and one search can mix an order number with a
    // client's name.
    page->setSearchText("  17 ИВАН ");
    EXPECT_EQ(page->orders()->count(), 1);
    page->setSearchText("");
    page->setStatusFilter("ready");
    EXPECT_EQ(page->orders()->count(), 0);
    // The total counts the whole workspace, whatever the filters hide.
    EXPECT_EQ(page->totalCount(), 3);
    // An empty search and an empty status mean no filter, so the last count of 3 depends on the
    // quick filter alone.
    page->setStatusFilter("");
    page->setQuickFilter(OrdersPageState::Active);
    EXPECT_EQ(page->orders()->count(), 3);
}

} // namespace
