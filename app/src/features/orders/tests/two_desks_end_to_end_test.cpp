// Two desks of one organisation on one real veldorn-server, each a client of its own: edits of
// different orders at once both land; edits of one order meet as a conflict the second desk is told
// about, keeping what it typed; a new order made at one desk reaches the other, live, by the changes
// it polls for.
#include "answer_losing_proxy.h"
#include "crm_api.h"
#include "orders_board_state.h"
#include "real_server.h"
#include "task_runner.h"
#include "workspace_session.h"

#include <gtest/gtest.h>
#include <memory>

using namespace veldorn;
using veldorn::testing::AnswerLosingProxy;
using veldorn::testing::waitUntil;

namespace {

constexpr char kTwoDesksEmail[] = "counter@service.test";
constexpr char kTwoDesksPassword[] = "пароль-надёжный";

struct BoardDesk {
    explicit BoardDesk(const QString& url) : api(url) {
        session.setApi(&api);
        session.setUserName(QStringLiteral("Анна Смирнова"));
        board.setSession(&session);
        QObject::connect(&session, &WorkspaceSession::actionMessage, &session,
                         [this](const QString& text) { messages.append(text); });
    }

    bool signInAndLoad() {
        if (!veldorn::testing::run(
                 api.signIn(QString::fromUtf8(kTwoDesksEmail), QString::fromUtf8(kTwoDesksPassword)))
                 .value)
            return false;
        session.load();
        return waitUntil([&] { return !session.isLoading(); }) && session.hasWorkspace();
    }

    // The row of the order with `number` in the visible list, or -1.
    int rowOf(int number) {
        for (int row = 0; row < board.orders()->rowCount(); ++row)
            if (board.orders()->orderAt(row)->number == number)
                return row;
        return -1;
    }

    const Order* order(int number) {
        const int row = rowOf(number);
        return row < 0 ? nullptr : board.orders()->orderAt(row);
    }

    void createOrder(const QString& client) {
        board.createOrder();
        ASSERT_NE(board.newOrderForm(), nullptr);
        board.newOrderForm()->setTexts(client, QStringLiteral("+7 900 123-45-67"),
                                       QStringLiteral("iPhone 13"), QStringLiteral("Не заряжается"),
                                       QStringLiteral("SN-1"), QStringLiteral("1500"));
        ASSERT_TRUE(board.newOrderForm()->validate());
        const qsizetype before = messages.size();
        board.acceptNewOrder();
        ASSERT_TRUE(waitUntil([&] { return messages.size() > before && !session.isSaving(); }));
        ASSERT_TRUE(messages.last().endsWith(QStringLiteral("сохранён"))) << messages.last().toStdString();
    }

    // Opens the editor of order `number` and types `device` and `malfunction` into it.
    void typeInto(int number, const QString& device, const QString& malfunction) {
        const int row = rowOf(number);
        ASSERT_GE(row, 0);
        board.openOrder(row);
        ASSERT_NE(board.editorForm(), nullptr);
        board.editorForm()->setProperty("device", device);
        board.editorForm()->setProperty("malfunction", malfunction);
        ASSERT_TRUE(board.editorForm()->validate());
    }

    CrmApi api;
    WorkspaceSession session;
    OrdersBoardState board;
    QStringList messages;
};

class TwoDesksOnRealServer : public veldorn::testing::RealServerTest {
protected:
    std::unique_ptr<AnswerLosingProxy> relayA, relayB; // pass everything through, counting
    std::unique_ptr<BoardDesk> deskA, deskB;

    void SetUp() override {
        RealServerTest::SetUp();
        if (HasFatalFailure())
            return;
        CrmApi registration(url);
        ASSERT_TRUE(veldorn::testing::run(registration.signUp(QString::fromUtf8(kTwoDesksEmail),
                                                              QStringLiteral("Анна Смирнова"),
                                                              QString::fromUtf8(kTwoDesksPassword)))
                        .value.has_value());
        relayA = std::make_unique<AnswerLosingProxy>(port);
        relayB = std::make_unique<AnswerLosingProxy>(port);
        deskA = std::make_unique<BoardDesk>(relayA->url());
        deskB = std::make_unique<BoardDesk>(relayB->url());
        ASSERT_TRUE(deskA->signInAndLoad()) << deskA->session.error().toStdString();
        deskA->createOrder(QStringLiteral("Иван Петров")); // №1
        deskA->createOrder(QStringLiteral("Мария Ким"));   // №2
        ASSERT_TRUE(deskB->signInAndLoad()) << deskB->session.error().toStdString();
        ASSERT_EQ(deskB->board.totalCount(), 2);
    }

    void TearDown() override {
        deskA.reset();
        deskB.reset();
        relayA.reset();
        relayB.reset();
        RealServerTest::TearDown();
    }
};

TEST_F(TwoDesksOnRealServer, DifferentOrdersEditedAtOnceBothLand) {
    deskA->typeInto(1, QStringLiteral("iPhone 13 Pro"), QStringLiteral("Не заряжается"));
    deskB->typeInto(2, QStringLiteral("iPhone 13"), QStringLiteral("Разбит экран"));
    // Both presses before either answer is back.
    deskA->board.acceptEditedOrder();
    deskB->board.acceptEditedOrder();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !deskA->session.isSaving() && !deskB->session.isSaving() &&
                   deskA->board.editorForm() == nullptr && deskB->board.editorForm() == nullptr;
        },
        20000))
        << (deskA->messages + deskB->messages).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(deskA->messages.last(), "Заказ №1 обновлён");
    EXPECT_EQ(deskB->messages.last(), "Заказ №2 обновлён");
    // Neither was refused: one sending each.
    EXPECT_EQ(relayA->count("POST", "/api/v1/workspace/operations"), 3); // two new orders, one edit
    EXPECT_EQ(relayB->count("POST", "/api/v1/workspace/operations"), 1);

    // A third desk loads both edits.
    BoardDesk deskC(url);
    ASSERT_TRUE(deskC.signInAndLoad());
    ASSERT_NE(deskC.order(1), nullptr);
    ASSERT_NE(deskC.order(2), nullptr);
    EXPECT_EQ(deskC.order(1)->device, "iPhone 13 Pro");
    EXPECT_EQ(deskC.order(2)->malfunction, "Разбит экран");
}

TEST_F(TwoDesksOnRealServer, TheSameOrderEditedByBothRefusesTheSecondWhichKeepsWhatItTyped) {
    deskA->typeInto(1, QStringLiteral("iPhone 13 Pro"), QStringLiteral("Не заряжается"));
    deskB->typeInto(1, QStringLiteral("iPhone 13"), QStringLiteral("Разбит экран"));
    deskA->board.acceptEditedOrder();
    ASSERT_TRUE(
        waitUntil([&] { return deskA->board.editorForm() == nullptr && !deskA->session.isSaving(); }));
    EXPECT_EQ(deskA->messages.last(), "Заказ №1 обновлён");

    // The second desk still holds the order as it was when its editor opened.
    ASSERT_EQ(deskB->order(1)->device, "iPhone 13");
    const qsizetype before = deskB->messages.size();
    deskB->board.acceptEditedOrder();
    ASSERT_TRUE(
        waitUntil([&] { return deskB->messages.size() > before && !deskB->session.isSaving(); }, 20000));
    EXPECT_EQ(deskB->messages.last(),
              "Заказ №1 тем временем изменил другой сотрудник: проверьте его и сохраните ещё раз");
    EXPECT_EQ(relayB->count("POST", "/api/v1/workspace/operations"), 1); // refused by the server
    ASSERT_NE(deskB->board.editorForm(), nullptr);
    EXPECT_EQ(deskB->board.editorForm()->property("malfunction").toString(), "Разбит экран"); // typed
    EXPECT_EQ(deskB->board.editorForm()->property("device").toString(), "iPhone 13 Pro");     // theirs

    // Nothing of the refused edit was stored.
    BoardDesk deskC(url);
    ASSERT_TRUE(deskC.signInAndLoad());
    ASSERT_NE(deskC.order(1), nullptr);
    EXPECT_EQ(deskC.order(1)->device, "iPhone 13 Pro");
    EXPECT_EQ(deskC.order(1)->malfunction, "Не заряжается");
}

// The other desk is typing a new order of its own meanwhile: its dialog stays open with what it typed,
// and its order takes the next number.
TEST_F(TwoDesksOnRealServer, ANewOrderReachesTheLiveDeskWithoutAReload) {
    deskB->session.setLive(true);
    const int loadsBefore = relayB->count("GET", "/api/v1/workspace");
    deskB->board.createOrder();
    ASSERT_NE(deskB->board.newOrderForm(), nullptr);
    deskB->board.newOrderForm()->setTexts(QStringLiteral("Пётр Иванов"), QStringLiteral("+7 900 765-43-21"),
                                          QStringLiteral("Galaxy S21"), QStringLiteral("Не звонит"),
                                          QStringLiteral("SN-2"), QStringLiteral("700"));
    deskA->createOrder(QStringLiteral("Ольга Белова")); // №3
    // Waited for with a generous deadline; how soon it comes is the poller's interval.
    ASSERT_TRUE(waitUntil([&] { return deskB->order(3) != nullptr; }, 20000));
    EXPECT_EQ(deskB->order(3)->clientName, "Ольга Белова");
    EXPECT_EQ(deskB->board.totalCount(), 3);
    // Brought by the changes feed, not by loading the workspace again.
    EXPECT_EQ(relayB->count("GET", "/api/v1/workspace"), loadsBefore);
    EXPECT_GE(relayB->count("GET", "/api/v1/workspace/changes"), 1);

    ASSERT_NE(deskB->board.newOrderForm(), nullptr);
    EXPECT_EQ(deskB->board.newOrderForm()->property("device").toString(), "Galaxy S21");
    ASSERT_TRUE(deskB->board.newOrderForm()->validate());
    const qsizetype before = deskB->messages.size();
    deskB->board.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return deskB->messages.size() > before && !deskB->session.isSaving(); }));
    EXPECT_EQ(deskB->messages.last(), "Заказ №4 сохранён");
    ASSERT_NE(deskB->order(4), nullptr);
    EXPECT_EQ(deskB->order(4)->clientName, "Пётр Иванов");
    // And it reaches the first desk, which is not live, when it catches up.
    ASSERT_TRUE(veldorn::testing::run(deskA->session.catchUp()).value.has_value());
    EXPECT_EQ(deskA->board.totalCount(), 4);
}

} // namespace
