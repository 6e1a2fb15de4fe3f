#include "cash_section_state.h"
#include "section_overview.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <veldorn/domain/money.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

class CashSectionTest : public WorkspaceFixture {
protected:
    CashSectionState cashState;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        cashState.setSession(session.get());
        session->setClock([] { return DateTime{1741167667123456}; });
    }

    QString received() { return buildSection(*session, Section::Cash).overview.metrics[1].value; }
};

TEST_F(CashSectionTest, PaymentWithoutACashboxAsksForOneFirst) {
    // A cashbox whose name is not text cannot be chosen, so it does not count.
    loadWith(workspaceBody(threeOrders(), 4, false,
                           json::object{{"cashboxes", json::array{json::object{{"name", 5}}, 1}}}));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy opened(&cashState, &CashSectionState::paymentDialogRequested);
    ASSERT_TRUE(cashState.run("addPayment", {}));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Сначала создайте кассу");
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(cashState.paymentForm(), nullptr);
}

TEST_F(CashSectionTest, CashboxIsSavedFirstAndItsNameCannotBeTakenTwice) {
    loadWith(workspaceBody(
        threeOrders(), 4, false,
        json::object{{"cashboxes", json::array{json::object{{"id", "cashbox-1"}, {"name", "Сейф"}}}}}));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    cashState.run("addCashbox", {});
    ASSERT_NE(cashState.cashboxForm(), nullptr);
    cashState.cashboxForm()->setTexts(" Сейф ", "0");
    EXPECT_FALSE(cashState.cashboxForm()->validate());
    EXPECT_EQ(cashState.cashboxForm()->nameError(), "Касса с таким названием уже есть");
    cashState.cashboxForm()->setTexts("Основная", "100");
    ASSERT_TRUE(cashState.cashboxForm()->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    cashState.acceptCashbox();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));
    const json::object snapshot = sentSnapshot();
    const json::array& sent = snapshot.at("cashboxes").as_array();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(serializeJson(sent[0]),
              R"({"id":"cashbox-1741167667123456","name":"Основная","balanceKopecks":10000})");
    EXPECT_EQ(messages.last().at(0).toString(), "Касса создана");
}

// Two people create a cashbox of the same name at once: the second save, applied again over the
// first one's version, stops instead of making a second cashbox that payments could not tell apart.
TEST_F(CashSectionTest, ACashboxOfTheSameNameSavedMeanwhileStopsTheSave) {
    loadWith(workspaceBody(threeOrders(), 4, false, json::object{{"cashboxes", json::array{}}}));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy reopened(&cashState, &CashSectionState::cashboxDialogRequested);
    cashState.run("addCashbox", {});
    reopened.clear();
    cashState.cashboxForm()->setTexts("Основная", "100");
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились, обновите страницу"})");
    server.expect(
        "GET", "/api/v1/workspace", 200,
        workspaceBody(threeOrders(), 5, false,
                      json::object{{"cashboxes", json::array{json::object{{"name", "Основная "}}}}}));
    cashState.acceptCashbox();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(messages.last().at(0).toString(), "Кассу «Основная» тем временем создал другой сотрудник");
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    ASSERT_NE(cashState.cashboxForm(), nullptr);
    // Accepted again, the dialog names the clash under the field and sends nothing.
    cashState.acceptCashbox();
    EXPECT_EQ(cashState.cashboxForm()->nameError(), "Касса с таким названием уже есть");
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
}

TEST_F(CashSectionTest, IncomeTiedToAnOrderIsOneSaveAndRaisesReceived) {
    json::array orders = threeOrders();
    json::object extra{{"cashboxes", json::array{json::object{
                                         {"id", "cashbox-1"}, {"name", "Основная"}, {"balanceKopecks", 0}}}},
                       {"payments", json::array{}}};
    loadWith(workspaceBody(orders, 4, false, extra));
    EXPECT_EQ(received(), QString::fromStdString(formatMoney(0)));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    cashState.addPayment();
    PaymentEditorDialogState* form = cashState.paymentForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cashbox(), "Основная");
    form->orders()->setFilterText("17");
    form->chooseOrder(1);
    form->setTexts("1500", "Оплата ремонта");
    ASSERT_TRUE(form->validate());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    cashState.acceptPayment();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));

    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    const json::object sent = sentSnapshot();
    EXPECT_EQ(sent.at("payments").as_array()[0].as_object().at("orderNumber"), 17);
    EXPECT_EQ(sent.at("cashboxes").as_array()[0].as_object().at("balanceKopecks"), 150000);
    const json::object& order = sent.at("orders").as_array()[1].as_object();
    EXPECT_EQ(order.at("number"), 17);
    EXPECT_EQ(order.at("paidKopecks"), 150000);
    EXPECT_EQ(order.at("updatedAt"), "2025-03-05T09:41:07.123456Z");
    EXPECT_EQ(messages.last().at(0).toString(), "Платёж сохранён и отражён в кассе");
    EXPECT_EQ(received(), QString::fromStdString(formatMoney(150000)));
    EXPECT_EQ(buildSection(*session, Section::Cash).overview.rows[0].title, "Оплата ремонта");
}

TEST_F(CashSectionTest, APaymentMeetingANewerVersionLandsOnItWhileItsCashboxIsThere) {
    const struct {
        const char* name;
        json::array theirCashboxes;
        bool lands;
    } cases[] = {
        {"the cashbox is still there",
         json::array{json::object{{"name", "Основная"}, {"balanceKopecks", 500}}}, true},
        {"the cashbox is gone", json::array{json::object{{"name", "Терминал"}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json::object extra{{"cashboxes", json::array{json::object{{"name", "Основная"}}}}};
        loadWith(workspaceBody(threeOrders(), 4, false, extra));
        QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
        const int putsBefore = server.count("PUT", "/api/v1/workspace");
        cashState.addPayment();
        cashState.paymentForm()->setTexts("200", "Закупка");
        cashState.paymentForm()->setProperty("directionIndex", 1);
        ASSERT_TRUE(cashState.paymentForm()->validate());
        QSignalSpy reopened(&cashState, &CashSectionState::paymentDialogRequested);
        server.expect("PUT", "/api/v1/workspace", 409,
                      R"({"message":"Данные изменились, обновите страницу"})");
        server.expect("GET", "/api/v1/workspace", 200,
                      workspaceBody(threeOrders(), 5, false, json::object{{"cashboxes", c.theirCashboxes}}));
        if (c.lands)
            server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
        cashState.acceptPayment();
        ASSERT_TRUE(waitUntil([&] { return !session->isSaving() && messages.count() == 1; }));
        if (c.lands) {
            EXPECT_EQ(messages.last().at(0).toString(), "Платёж сохранён и отражён в кассе");
            EXPECT_EQ(server.count("PUT", "/api/v1/workspace") - putsBefore, 2);
            const json::object sent = sentSnapshot();
            EXPECT_EQ(sent.at("cashboxes").as_array()[0].as_object().at("balanceKopecks"), 500 - 20000);
            EXPECT_EQ(session->version(), 6);
        } else {
            EXPECT_EQ(messages.last().at(0).toString(), "Кассы «Основная» больше нет: выберите другую кассу");
            EXPECT_EQ(server.count("PUT", "/api/v1/workspace") - putsBefore, 1);
            ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
            ASSERT_NE(cashState.paymentForm(), nullptr);
            EXPECT_EQ(cashState.paymentForm()->property("amount").toString(), "200");
            EXPECT_EQ(cashState.paymentForm()->property("directionIndex").toInt(), 1);
        }
    }
}

// A payment whose answer was lost is resent from the dialog that came back and stored once: one
// payment, the cashbox raised once.
TEST_F(CashSectionTest, APaymentWhoseAnswerWasLostIsStoredOnce) {
    useOperationsRoad();
    json::object extra{{"cashboxes", json::array{json::object{
                                         {"id", "cashbox-1"}, {"name", "Основная"}, {"balanceKopecks", 0}}}},
                       {"payments", json::array{}}};
    loadWith(workspaceBody(threeOrders(), 4, false, extra));
    cashState.addPayment();
    ASSERT_NE(cashState.paymentForm(), nullptr);
    cashState.paymentForm()->setTexts("1500", "Оплата ремонта");
    ASSERT_TRUE(cashState.paymentForm()->validate());
    QSignalSpy reopened(&cashState, &CashSectionState::paymentDialogRequested);
    saveThroughALostAnswer([&] { cashState.acceptPayment(); }, [&] { return reopened.count(); });
    EXPECT_EQ(session->board()->workspace().snapshot()->at("payments").as_array().size(), 1u);
    EXPECT_EQ(heldCount("cashboxes", "balanceKopecks", 150000), 1);
    EXPECT_EQ(cashState.paymentForm(), nullptr);
}

} // namespace
