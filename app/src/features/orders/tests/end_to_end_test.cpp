// The client's view-models against a real veldorn-server started by the test: register, load,
// create, edit, a second session saving alongside (changes re-applied, a true conflict explained), CSV,
// sign out.
#include "auth_page_state.h"
#include "crm_api.h"
#include "orders_board_state.h"
#include "real_server.h"
#include "task_runner.h"
#include "workspace_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;

namespace {

class RealServer : public veldorn::testing::RealServerTest {
protected:
    static void fill(NewOrderDialogState* form, const QString& client) {
        form->setTexts(client, QStringLiteral("+7 900 123-45-67"), QStringLiteral("iPhone 13"),
                       QStringLiteral("Не заряжается"), QStringLiteral("SN-1"), QStringLiteral("1500,50"));
    }
};

TEST_F(RealServer, RegisterCreateEditConflictSignOut) {
    // Register: the new account is signed in with its own empty workspace.
    CrmApi apiA(url + QLatin1Char('/'));
    AuthPageState auth;
    auth.setApi(&apiA);
    QSignalSpy signedIn(&auth, &AuthPageState::signedIn);
    auth.setMode(AuthPageState::Registration);
    auth.setName(QStringLiteral("Анна Смирнова"));
    auth.setEmail(QStringLiteral("anna@service.test"));
    auth.setPassword(QStringLiteral("пароль-надёжный"));
    auth.setRepeatPassword(QStringLiteral("пароль-надёжный"));
    auth.submit();
    ASSERT_TRUE(waitUntil([&] { return signedIn.count() == 1 || !auth.error().isEmpty(); }));
    ASSERT_EQ(signedIn.count(), 1) << auth.error().toStdString();
    EXPECT_EQ(signedIn.at(0).at(1).toString(), "Анна Смирнова");

    WorkspaceSession pageASession;
    OrdersBoardState pageA;
    pageA.setSession(&pageASession);
    pageASession.setApi(&apiA);
    pageASession.setUserName(QStringLiteral("Анна Смирнова"));
    QSignalSpy messagesA(&pageASession, &WorkspaceSession::actionMessage);
    pageASession.load();
    ASSERT_TRUE(waitUntil([&] { return !pageASession.isLoading(); }));
    ASSERT_TRUE(pageASession.hasWorkspace()) << pageASession.error().toStdString();
    EXPECT_EQ(pageA.totalCount(), 0);
    const qlonglong firstVersion = pageASession.version();

    // Create: number 1, saved under the held version.
    pageA.createOrder();
    ASSERT_NE(pageA.newOrderForm(), nullptr);
    EXPECT_EQ(pageA.newOrderForm()->title(), "Новый заказ №1");
    fill(pageA.newOrderForm(), QStringLiteral("Иван Петров"));
    ASSERT_TRUE(pageA.newOrderForm()->validate());
    pageA.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesA.count() == 1; }));
    EXPECT_EQ(messagesA.last().at(0).toString(), "Заказ №1 сохранён");
    EXPECT_GT(pageASession.version(), firstVersion);
    EXPECT_EQ(pageA.totalCount(), 1);

    // Edit: the status and the amount.
    pageA.openOrder(0);
    ASSERT_NE(pageA.editorForm(), nullptr);
    pageA.editorForm()->setStatusIndex(4);
    pageA.editorForm()->setTexts(QStringLiteral("Иван Петров"), QStringLiteral("+7 900 123-45-67"),
                                 QStringLiteral("iPhone 13"), QStringLiteral("Не заряжается"),
                                 QStringLiteral("SN-1"), QStringLiteral("2000"));
    ASSERT_TRUE(pageA.editorForm()->validate());
    pageA.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesA.count() == 2; }));
    EXPECT_EQ(messagesA.last().at(0).toString(), "Заказ №1 обновлён");
    EXPECT_EQ(pageA.activeCount(), 1);

    // A second session of the same user sees the edit and saves a change of its own.
    CrmApi apiB(url);
    AuthPageState authB;
    authB.setApi(&apiB);
    QSignalSpy signedInB(&authB, &AuthPageState::signedIn);
    authB.setEmail(QStringLiteral(" anna@service.test "));
    authB.setPassword(QStringLiteral("пароль-надёжный"));
    authB.submit();
    ASSERT_TRUE(waitUntil([&] { return signedInB.count() == 1 || !authB.error().isEmpty(); }));
    ASSERT_EQ(signedInB.count(), 1) << authB.error().toStdString();
    EXPECT_EQ(signedInB.at(0).at(1).toString(), "Anna");
    WorkspaceSession pageBSession;
    OrdersBoardState pageB;
    pageB.setSession(&pageBSession);
    pageBSession.setApi(&apiB);
    pageBSession.load();
    ASSERT_TRUE(waitUntil([&] { return !pageBSession.isLoading(); }));
    ASSERT_EQ(pageB.totalCount(), 1);
    EXPECT_EQ(pageB.orders()->orderAt(0)->amountKopecks, 200000);
    EXPECT_EQ(pageB.orders()->orderAt(0)->status, "in_progress");
    pageB.createOrder();
    fill(pageB.newOrderForm(), QStringLiteral("Мария Ким"));
    ASSERT_TRUE(pageB.newOrderForm()->validate());
    pageB.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return pageB.totalCount() == 2; }));

    // The second session opens order 1 and starts typing; meanwhile the first session, which still
    // holds the older version, edits the same order: its edit is applied again on the version with the
    // other session's order, and both are kept.
    QSignalSpy messagesB(&pageBSession, &WorkspaceSession::actionMessage);
    QSignalSpy editorAgainB(&pageB, &OrdersBoardState::orderEditorRequested);
    ASSERT_EQ(pageB.orders()->orderAt(1)->number, 1);
    pageB.openOrder(1);
    ASSERT_EQ(pageB.editorForm()->property("device").toString(), "iPhone 13");
    pageB.editorForm()->setProperty("malfunction", QStringLiteral("Разбит экран"));

    pageA.openOrder(0);
    pageA.editorForm()->setTexts(QStringLiteral("Иван Петров"), QStringLiteral("+7 900 123-45-67"),
                                 QStringLiteral("iPhone 13 Pro"), QStringLiteral("Не заряжается"),
                                 QStringLiteral("SN-1"), QStringLiteral("2000"));
    ASSERT_TRUE(pageA.editorForm()->validate());
    pageA.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesA.count() == 3; }));
    EXPECT_EQ(messagesA.last().at(0).toString(), "Заказ №1 обновлён");
    EXPECT_EQ(pageA.totalCount(), 2);
    EXPECT_EQ(pageA.editorForm(), nullptr);

    // A new order each, the second one from a session that has not seen the first: it takes the next
    // free number.
    pageB.createOrder();
    fill(pageB.newOrderForm(), QStringLiteral("Пётр Иванов"));
    ASSERT_TRUE(pageB.newOrderForm()->validate());
    pageB.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesB.count() == 1; }));
    EXPECT_EQ(messagesB.last().at(0).toString(), "Заказ №3 сохранён");
    pageA.createOrder();
    EXPECT_EQ(pageA.newOrderForm()->title(), "Новый заказ №3");
    fill(pageA.newOrderForm(), QStringLiteral("Ольга Белова"));
    ASSERT_TRUE(pageA.newOrderForm()->validate());
    pageA.acceptNewOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesA.count() == 4; }));
    EXPECT_EQ(messagesA.last().at(0).toString(), "Заказ №4 сохранён");
    EXPECT_EQ(pageA.totalCount(), 4);

    // The second session's editor was opened on order 1 before the first session changed it: its save
    // stops, says why, and comes back on the newer order with what was typed.
    ASSERT_TRUE(pageB.editorForm()->validate());
    pageB.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesB.count() == 2 && editorAgainB.count() == 2; }));
    EXPECT_EQ(messagesB.last().at(0).toString(),
              "Заказ №1 тем временем изменил другой сотрудник: проверьте его и сохраните ещё раз");
    ASSERT_NE(pageB.editorForm(), nullptr);
    EXPECT_EQ(pageB.editorForm()->property("malfunction").toString(), "Разбит экран"); // typed
    EXPECT_EQ(pageB.editorForm()->property("device").toString(), "iPhone 13 Pro");     // theirs
    ASSERT_TRUE(pageB.editorForm()->validate());
    pageB.acceptEditedOrder();
    ASSERT_TRUE(waitUntil([&] { return messagesB.count() == 3; }));
    EXPECT_EQ(messagesB.last().at(0).toString(), "Заказ №1 обновлён");

    // A reload brings everything both sessions saved.
    pageASession.load();
    ASSERT_TRUE(waitUntil([&] { return !pageASession.isLoading(); }));
    ASSERT_EQ(pageA.totalCount(), 4);
    EXPECT_EQ(pageA.orders()->orderAt(0)->number, 4);
    const Order* orderOne = pageA.orders()->orderAt(3);
    EXPECT_EQ(orderOne->number, 1);
    EXPECT_EQ(orderOne->device, "iPhone 13 Pro");
    EXPECT_EQ(orderOne->malfunction, "Разбит экран");

    // CSV: the export, with one row added, imported through the server; the numbers already there are
    // skipped, and the other session reads the new order back.
    const auto lastMessage = [&] {
        return messagesA.isEmpty() ? QString() : messagesA.last().at(0).toString();
    };
    pageA.exportOrders();
    ASSERT_TRUE(waitUntil([&] { return lastMessage() == "CSV с 4 заказами скопирован в буфер"; }));
    const QString exported = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(exported.startsWith(
        "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n4,new,Ольга Белова"));
    QGuiApplication::clipboard()->setText(exported +
                                          QStringLiteral("\r\n,ready,Олег Сидоров,+7 900 555-00-11,Pixel 7,"
                                                         "\"Разбит экран, не включается\",\"1 500,00\""));
    pageA.importOrders();
    ASSERT_NE(pageA.csvImportForm(), nullptr);
    pageA.acceptCsvImport();
    ASSERT_TRUE(waitUntil([&] { return lastMessage() == "Импортировано заказов: 1"; }));
    EXPECT_EQ(pageA.totalCount(), 5);
    pageBSession.load();
    ASSERT_TRUE(waitUntil([&] { return !pageBSession.isLoading(); }));
    ASSERT_EQ(pageB.totalCount(), 5);
    const Order* imported = pageB.orders()->orderAt(0);
    EXPECT_EQ(imported->number, 5);
    EXPECT_EQ(imported->status, "ready");
    EXPECT_EQ(imported->malfunction, "Разбит экран, не включается");
    EXPECT_EQ(imported->amountKopecks, 150000);

    // Sign out: back to sign-in; the old session no longer opens the workspace.
    QSignalSpy signedOut(&pageASession, &WorkspaceSession::signOutRequested);
    pageASession.signOut();
    ASSERT_TRUE(waitUntil([&] { return signedOut.count() == 1; }));
    EXPECT_FALSE(apiA.cookie().has_value());
    pageASession.load();
    ASSERT_TRUE(waitUntil([&] { return signedOut.count() == 2; }));
}

} // namespace
