// A save whose answer is lost after the real server stored it: a relay between the client and the
// server loses the answer to one operations request. Whether the client sends it again by itself or
// the user presses save again in the dialog that came back, each record typed once is stored once,
// as another desk loading the workspace sees it, and the desk says it was saved in the words of what
// was stored (the stored order's number; its own edit not taken for another employee's).
#include "answer_losing_proxy.h"
#include "cash_section_state.h"
#include "crm_api.h"
#include "orders_board_state.h"
#include "real_server.h"
#include "spreadsheets_state.h"
#include "stock_section_state.h"
#include "task_runner.h"
#include "workspace_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace veldorn;
using veldorn::testing::AnswerLosingProxy;
using veldorn::testing::waitUntil;

namespace {

constexpr char kOperations[] = "/api/v1/workspace/operations";
constexpr char kDeskEmail[] = "desk@service.test";
constexpr char kDeskPassword[] = "пароль-надёжный";

// One signed-in desk with every section whose dialogs save a new record.
struct LossDesk {
    explicit LossDesk(const QString& url) : api(url) {
        session.setApi(&api);
        session.setUserName(QStringLiteral("Анна Смирнова"));
        orders.setSession(&session);
        cash.setSession(&session);
        stock.setSession(&session);
        sheets.setSession(&session);
        QObject::connect(&session, &WorkspaceSession::actionMessage, &session,
                         [this](const QString& text) { messages.append(text); });
    }

    bool load() {
        session.load();
        return waitUntil([&] { return !session.isLoading(); }) && session.hasWorkspace();
    }

    CrmApi api;
    WorkspaceSession session;
    OrdersBoardState orders;
    CashSectionState cash;
    StockSectionState stock;
    SpreadsheetsState sheets;
    QStringList messages;
};

// Records of `collection` in the document whose text at `field` (a path of keys) is `label`.
int countLabelled(const json::object& document, const char* collection,
                  std::initializer_list<const char*> field, const QString& label) {
    const json::value* records = document.if_contains(collection);
    if (!records || !records->is_array())
        return 0;
    int found = 0;
    for (const json::value& record : records->get_array()) {
        const json::value* value = &record;
        for (const char* key : field)
            value = value && value->is_object() ? value->get_object().if_contains(key) : nullptr;
        if (value && value->is_string() && value->get_string() == label.toStdString())
            ++found;
    }
    return found;
}

// The number of the order whose client is `label`, or 0.
qint64 numberOf(const json::object& document, const QString& label) {
    for (const json::value& order : document.at("orders").as_array()) {
        const json::value* client = order.as_object().if_contains("client");
        if (client && client->is_object() &&
            std::string_view(client->as_object().at("name").as_string()) == label.toStdString())
            return order.as_object().at("number").to_number<qint64>();
    }
    return 0;
}

// A record typed once into its dialog: how it is typed, saved and counted.
struct TypedOnce {
    const char* what;
    // What the message bar says once it is saved, given the stored document.
    std::function<QString(const json::object& stored, const QString& label)> savedMessage;
    std::function<void(LossDesk&, const QString& label)> type;
    std::function<void(LossDesk&)> accept;
    // The dialog is open (before the save, or back after a failed one) with what was typed.
    std::function<bool(LossDesk&, const QString& label)> dialogHolds;
    std::function<int(const json::object& document, const QString& label)> count;
};

const TypedOnce kTypedOnce[] = {
    {"a new order",
     [](const json::object& stored, const QString& label) {
         return QStringLiteral("Заказ №%1 сохранён").arg(numberOf(stored, label));
     },
     [](LossDesk& desk, const QString& label) {
         desk.orders.createOrder();
         ASSERT_NE(desk.orders.newOrderForm(), nullptr);
         desk.orders.newOrderForm()->setTexts(label, QStringLiteral("+7 900 123-45-67"),
                                              QStringLiteral("iPhone 13"), QStringLiteral("Не заряжается"),
                                              QStringLiteral("SN-1"), QStringLiteral("1500"));
         ASSERT_TRUE(desk.orders.newOrderForm()->validate());
     },
     [](LossDesk& desk) { desk.orders.acceptNewOrder(); },
     [](LossDesk& desk, const QString& label) {
         return desk.orders.newOrderForm() &&
                desk.orders.newOrderForm()->property("clientName").toString() == label;
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "orders", {"client", "name"}, label);
     }},
    {"a payment",
     [](const json::object&, const QString&) { return QStringLiteral("Платёж сохранён и отражён в кассе"); },
     [](LossDesk& desk, const QString& label) {
         desk.cash.addPayment();
         ASSERT_NE(desk.cash.paymentForm(), nullptr);
         desk.cash.paymentForm()->setTexts(QStringLiteral("250"), label);
         ASSERT_TRUE(desk.cash.paymentForm()->validate());
     },
     [](LossDesk& desk) { desk.cash.acceptPayment(); },
     [](LossDesk& desk, const QString& label) {
         return desk.cash.paymentForm() && desk.cash.paymentForm()->property("basis").toString() == label;
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "payments", {"basis"}, label);
     }},
    {"a stock item",
     [](const json::object&, const QString&) { return QStringLiteral("Позиция добавлена на склад"); },
     [](LossDesk& desk, const QString& label) {
         desk.stock.addStockItem();
         StockItemDialogState* form = desk.stock.itemForm();
         ASSERT_NE(form, nullptr);
         form->setProperty("name", label);
         form->setProperty("category", QStringLiteral("Дисплеи"));
         form->setProperty("quantity", QStringLiteral("3"));
         form->setProperty("reorderPoint", QStringLiteral("1"));
         form->setProperty("cost", QStringLiteral("1000"));
         form->setProperty("price", QStringLiteral("2000"));
         ASSERT_TRUE(form->validate());
     },
     [](LossDesk& desk) { desk.stock.acceptStockItem(); },
     [](LossDesk& desk, const QString& label) {
         return desk.stock.itemForm() && desk.stock.itemForm()->property("name").toString() == label;
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "catalog", {"name"}, label);
     }},
    {"a CSV import",
     [](const json::object&, const QString&) { return QStringLiteral("Импортировано заказов: 1"); },
     [](LossDesk& desk, const QString& label) {
         QGuiApplication::clipboard()->setText(
             QStringLiteral("Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n"
                            ",new,%1,+7 900 555-00-11,Pixel 7,Разбит экран,900")
                 .arg(label));
         desk.orders.importOrders();
         ASSERT_NE(desk.orders.csvImportForm(), nullptr);
     },
     [](LossDesk& desk) { desk.orders.acceptCsvImport(); },
     [](LossDesk& desk, const QString& label) {
         return desk.orders.csvImportForm() && desk.orders.csvImportForm()->text().contains(label);
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "orders", {"client", "name"}, label);
     }},
    {"an edit of an order",
     [](const json::object&, const QString&) { return QStringLiteral("Заказ №1 обновлён"); },
     [](LossDesk& desk, const QString& label) {
         desk.orders.openOrder(desk.orders.orders()->rowCount() - 1); // the oldest: the one made first
         ASSERT_NE(desk.orders.editorForm(), nullptr);
         desk.orders.editorForm()->setProperty("malfunction", label);
         ASSERT_TRUE(desk.orders.editorForm()->validate());
     },
     [](LossDesk& desk) { desk.orders.acceptEditedOrder(); },
     [](LossDesk& desk, const QString& label) {
         return desk.orders.editorForm() &&
                desk.orders.editorForm()->property("malfunction").toString() == label;
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "orders", {"malfunction"}, label);
     }},
    {"a table",
     [](const json::object&, const QString& label) {
         return QStringLiteral("Таблица «%1» создана").arg(label);
     },
     [](LossDesk& desk, const QString& label) {
         desk.sheets.addSpreadsheet();
         ASSERT_NE(desk.sheets.nameForm(), nullptr);
         desk.sheets.nameForm()->setText(label);
         ASSERT_TRUE(desk.sheets.nameForm()->validate());
     },
     [](LossDesk& desk) { desk.sheets.acceptName(); },
     [](LossDesk& desk, const QString& label) {
         return desk.sheets.nameForm() && desk.sheets.nameForm()->text() == label;
     },
     [](const json::object& document, const QString& label) {
         return countLabelled(document, "spreadsheets", {"title"}, label);
     }},
};

// How the lost answer is met.
enum class Recovery {
    ClientResends,     // the connection closes unanswered: the client sends the request once more
    SaveAgain,         // a 504: the dialog comes back and the user presses save again
    SaveAgainCaughtUp, // the same, after the desk has caught up with the stored change meanwhile
};

struct RecoveryCase {
    const char* what;
    Recovery recovery;
};

const RecoveryCase kRecoveries[] = {
    {"the client resends by itself", Recovery::ClientResends},
    {"the user saves again", Recovery::SaveAgain},
    {"the user saves again on the caught-up board", Recovery::SaveAgainCaughtUp},
};

class LostAnswerOnRealServer : public veldorn::testing::RealServerTest {};

TEST_F(LostAnswerOnRealServer, EachRecordTypedOnceIsStoredOnce) {
    AnswerLosingProxy proxy(port);
    {
        CrmApi registration(url);
        ASSERT_TRUE(veldorn::testing::run(registration.signUp(QString::fromUtf8(kDeskEmail),
                                                              QStringLiteral("Анна Смирнова"),
                                                              QString::fromUtf8(kDeskPassword)))
                        .value.has_value());
    }
    // The desk talks to the server through the relay; the checking desk talks to it directly.
    LossDesk desk(proxy.url());
    ASSERT_TRUE(veldorn::testing::run(
                    desk.api.signIn(QString::fromUtf8(kDeskEmail), QString::fromUtf8(kDeskPassword)))
                    .value.has_value());
    ASSERT_TRUE(desk.load()) << desk.session.error().toStdString();
    CrmApi checker(url);
    ASSERT_TRUE(
        veldorn::testing::run(checker.signIn(QString::fromUtf8(kDeskEmail), QString::fromUtf8(kDeskPassword)))
            .value.has_value());

    // A payment needs a cashbox.
    desk.cash.addCashbox();
    ASSERT_NE(desk.cash.cashboxForm(), nullptr);
    desk.cash.cashboxForm()->setTexts(QStringLiteral("Основная"), QStringLiteral("0"));
    ASSERT_TRUE(desk.cash.cashboxForm()->validate());
    desk.cash.acceptCashbox();
    ASSERT_TRUE(waitUntil([&] { return desk.messages.contains(QStringLiteral("Касса создана")); }));

    // An edit needs an order.
    desk.orders.createOrder();
    ASSERT_NE(desk.orders.newOrderForm(), nullptr);
    desk.orders.newOrderForm()->setTexts(
        QStringLiteral("Постоянный клиент"), QStringLiteral("+7 900 123-45-67"), QStringLiteral("Pixel 7"),
        QStringLiteral("Не включается"), QStringLiteral("SN-7"), QStringLiteral("500"));
    ASSERT_TRUE(desk.orders.newOrderForm()->validate());
    desk.orders.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return desk.messages.contains(QStringLiteral("Заказ №1 сохранён")); }));

    int paymentsStored = 0;
    for (const TypedOnce& typed : kTypedOnce) {
        for (const RecoveryCase& recovery : kRecoveries) {
            SCOPED_TRACE(std::string(typed.what) + ", " + recovery.what);
            const QString label = QStringLiteral("%1 / %2").arg(QString::fromUtf8(typed.what),
                                                                QString::fromUtf8(recovery.what));
            typed.type(desk, label);
            ASSERT_TRUE(typed.dialogHolds(desk, label));
            const int lostBefore = proxy.lost();
            const int sentBefore = proxy.count("POST", kOperations);
            const qsizetype messagesBefore = desk.messages.size();
            const auto settled = [&] {
                return desk.messages.size() > messagesBefore && !desk.session.isSaving() &&
                       (!typed.dialogHolds(desk, label) || recovery.recovery != Recovery::ClientResends);
            };
            proxy.loseNextAnswer("POST", kOperations,
                                 recovery.recovery == Recovery::ClientResends
                                     ? AnswerLosingProxy::Loss::DropConnection
                                     : AnswerLosingProxy::Loss::GatewayTimeout);
            typed.accept(desk);
            ASSERT_TRUE(waitUntil(settled, 20000)) << desk.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(proxy.lost(), lostBefore + 1);

            if (recovery.recovery == Recovery::ClientResends) {
                // Sent once more under the same operation, answered as applied before: saved.
                EXPECT_GE(proxy.count("POST", kOperations), sentBefore + 2);
                EXPECT_FALSE(typed.dialogHolds(desk, label));
            } else {
                // The save failed as far as the desk knows: it says so, and the dialog is back with
                // what was typed.
                ASSERT_TRUE(waitUntil([&] { return typed.dialogHolds(desk, label); }));
                EXPECT_EQ(desk.messages.at(messagesBefore), "Не удалось сохранить изменения");
                EXPECT_EQ(proxy.count("POST", kOperations), sentBefore + 1);
                if (recovery.recovery == Recovery::SaveAgainCaughtUp) {
                    // What a live desk's poller does meanwhile: the stored record arrives.
                    ASSERT_TRUE(veldorn::testing::run(desk.session.catchUp()).value.has_value());
                    ASSERT_EQ(typed.count(*desk.session.board()->workspace().snapshot(), label), 1);
                }
                const qsizetype failedAt = desk.messages.size();
                typed.accept(desk);
                ASSERT_TRUE(waitUntil(
                    [&] {
                        return desk.messages.size() > failedAt && !desk.session.isSaving() &&
                               !typed.dialogHolds(desk, label);
                    },
                    20000))
                    << desk.messages.join(QLatin1Char('\n')).toStdString();
            }

            // Stored once, as the desk holds it and as a fresh load from the server has it.
            EXPECT_EQ(typed.count(*desk.session.board()->workspace().snapshot(), label), 1);
            const auto stored = veldorn::testing::run(checker.loadWorkspace());
            ASSERT_TRUE(stored.value.has_value());
            const json::object& document = *stored.value->snapshot();
            EXPECT_EQ(typed.count(document, label), 1);
            // Said to be saved, in the words of what was stored.
            EXPECT_EQ(desk.messages.last(), typed.savedMessage(document, label));
            if (std::string_view(typed.what) == "a payment") {
                // The cashbox moved by the payment once.
                ++paymentsStored;
                EXPECT_EQ(document.at("cashboxes").as_array().at(0).as_object().at("balanceKopecks"),
                          paymentsStored * 25000);
            }
        }
    }
}

} // namespace
