/*
 * Drives the two dialog states without any QML: texts and choices go in, and error messages,
 * picker rows and the finished JSON records are compared. Boards are built from fixture orders by
 * way of workspace JSON, so the picker works on parsed orders.
 */
#include "cashbox_dialog_state.h"
#include "order_board.h"
#include "order_fixtures.h"
#include "payment_editor_dialog_state.h"
#include "shown_line.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;

namespace {

TEST(CashboxDialog, NameAndOpeningBalanceRules) {
    struct Case {
        const char *name, *opening, *nameError, *openingError;
    };
    // The space in "1 500" is refused as a digit separator, and an empty balance is not read as
    // zero. The last case needs trimming to be seen as a duplicate.
    const Case cases[] = {
        {"Основная", "0", "", ""},
        {"Основная", "1 500", "", "Укажите корректную сумму"},
        {"Основная", "", "", "Укажите корректную сумму"},
        {"Основная", "-1", "", "Укажите корректную сумму"},
        {"Основная", "100000000000000000", "", "Укажите корректную сумму"}, // kopecks beyond 64 bits
        {"О", "0", "Обязательное поле", ""},
        {"  Сейф ", "0", "Касса с таким названием уже есть", ""},
    };
    for (const Case& c : cases) {
        CashboxDialogState form({"Сейф", "Терминал"});
        form.setTexts(c.name, c.opening);
        // The result must agree with the messages: true exactly when both are empty.
        EXPECT_EQ(form.validate(),
                  std::string_view(c.nameError).empty() && std::string_view(c.openingError).empty());
        EXPECT_EQ(form.nameError(), c.nameError) << c.name;
        EXPECT_EQ(form.openingError(), c.openingError) << c.opening;
    }
    // With no taken names, the outer spaces are trimmed and the inner one stays. The comma is
    // accepted as decimal sign, and "1,005" gives 100 kopecks, without the half kopeck.
    CashboxDialogState form({});
    form.setTexts(" Касса 2 ", "1,005");
    ASSERT_TRUE(form.validate());
    EXPECT_EQ(serializeJson(form.buildCashbox(DateTime{12})),
              R"({"id":"cashbox-12","name":"Касса 2","balanceKopecks":100})");
}

// Builds a board by writing the orders into a workspace answer and parsing it again, so they pass
// through Workspace::fromJson().
std::shared_ptr<const OrderBoard> boardOf(std::vector<json::object> orders) {
    json::array list;
    for (auto& order : orders)
        list.push_back(std::move(order));
    return std::make_shared<const OrderBoard>(
        Workspace::fromJson(parseJson(veldorn::testing::workspaceAnswer(list, 1, false)).as_object()));
}

// The orders are given as 3, 17, 5 and dated 1, 5 and 3 March, so the expected 17, 5, 3 shows that
// the list does not keep the input order.
TEST(PaymentDialog, PickerOffersNoOrderFirstThenNarrowsNewestFirst) {
    auto board = boardOf(
        {orderJson({.number = 3, .createdAt = "2025-03-01T10:00:00Z", .clientName = "Иван Петров"}),
         orderJson({.number = 17, .createdAt = "2025-03-05T10:00:00Z", .clientName = "Мария"}),
         orderJson({.number = 5, .createdAt = "2025-03-03T10:00:00Z", .clientName = "Иван Сидоров"})});
    PaymentEditorDialogState form({"Основная"}, board, "Анна");
    OrderPickerModel& picker = *form.orders();
    // Watches the model through the filter changes below and aborts the test if a signal or index
    // breaks the item model's rules.
    QAbstractItemModelTester tester(&picker, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto labels = [&] {
        QStringList texts;
        for (int row = 0; row < picker.rowCount(); ++row)
            texts.append(picker.data(picker.index(row), OrderPickerModel::LabelRole).toString());
        return texts;
    };
    EXPECT_EQ(labels(),
              (QStringList{"Без привязки к заказу", "№17: Мария", "№5: Иван Сидоров", "№3: Иван Петров"}));
    // Spaces around the term and letter case do not count.
    picker.setFilterText(" иван ");
    EXPECT_EQ(labels(), (QStringList{"Без привязки к заказу", "№5: Иван Сидоров", "№3: Иван Петров"}));
    // A new term searches the whole board again: order 17 was not among the matches for the
    // previous one.
    picker.setFilterText("17");
    EXPECT_EQ(labels(), (QStringList{"Без привязки к заказу", "№17: Мария"}));

    EXPECT_EQ(form.orderLabel(), "Без привязки к заказу");
    // Row 1 is counted in the filtered list, where order 17 is the only match.
    form.chooseOrder(1);
    EXPECT_EQ(form.orderLabel(), "№17: Мария");
    EXPECT_EQ(form.orderNumber(), 17);
    form.chooseOrder(0);
    EXPECT_EQ(form.orderNumber(), std::nullopt);
}

// Names of megabytes from the document reach the lists cut to a line; the payment keeps the whole name.
TEST(PaymentDialog, NamesOfMegabytesAreShownCutAndSavedWhole) {
    // These 14 characters are doubled until they reach 2097152, which ends at 3670016. The line
    // break inside checks that the label becomes a single line.
    QString huge = "Сейф\nОсновной ";
    while (huge.size() < (2 << 20))
        huge += huge;
    PaymentEditorDialogState form({"Основная", huge},
                                  boardOf({orderJson({.number = 7, .clientName = huge.toStdString()})}), "Анна");
    const QStringList labels = form.cashboxLabels();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0], "Основная");
    EXPECT_LE(labels[1].size(), kShownLineLength + 1);
    EXPECT_TRUE(labels[1].startsWith("Сейф Основной Сейф"));
    const QString order = form.orders()->data(form.orders()->index(1), OrderPickerModel::LabelRole).toString();
    // Leaves room for the four characters of "№7: " before the cut name.
    EXPECT_LE(order.size(), kShownLineLength + 6);
    EXPECT_TRUE(order.startsWith("№7: Сейф Основной"));

    form.setTexts("1", "Ремонт");
    // The index has no C++ setter, so it is set through the property system, as QML does.
    form.setProperty("cashboxIndex", 1);
    ASSERT_TRUE(form.validate());
    // Compared inside EXPECT_TRUE, so a failure does not print texts of megabytes.
    EXPECT_TRUE(form.buildPayment(DateTime{1741167667123456}).at("cashbox").as_string() == huge.toStdString());
}

TEST(PaymentDialog, AmountAndBasisRulesAndTheRecord) {
    PaymentEditorDialogState form({"Основная", "Сейф"}, boardOf({orderJson({.number = 7})}), "Анна");
    struct Case {
        const char *amount, *basis, *amountError, *basisError;
    };
    // Zero is an accepted amount, while a basis of one letter is too short.
    const Case cases[] = {
        {"", "Ремонт", "Укажите корректную сумму", ""},
        {"abc", "Ремонт", "Укажите корректную сумму", ""},
        {"0", "Р", "", "Обязательное поле"},
        {"0", "Ремонт", "", ""},
    };
    // One form serves all the cases, so validate() must also clear old messages: the amount error
    // of "abc" has to be gone for "0".
    for (const Case& c : cases) {
        form.setTexts(c.amount, c.basis);
        form.validate();
        EXPECT_EQ(form.amountError(), c.amountError) << c.amount;
        EXPECT_EQ(form.basisError(), c.basisError) << c.basis;
    }
    // Every choice is moved off its default, so the record shows that each index is used:
    // direction 1 is "expense", method 3 is "qr" and cashbox 1 is "Сейф".
    form.setTexts("1500", " Оплата ремонта ");
    form.setProperty("directionIndex", 1);
    form.setProperty("methodIndex", 3);
    form.setProperty("cashboxIndex", 1);
    form.chooseOrder(1);
    ASSERT_TRUE(form.validate());
    // Compared as text, so the order of the fields counts too. The stamp appears whole in the id,
    // and its last six digits are the fraction of the second in occurredAt.
    EXPECT_EQ(
        serializeJson(form.buildPayment(DateTime{1741167667123456})),
        R"({"id":"payment-1741167667123456","occurredAt":"2025-03-05T09:41:07.123456Z","amountKopecks":150000,)"
        R"("direction":"expense","method":"qr","cashbox":"Сейф","basis":"Оплата ремонта","counterparty":"",)"
        R"("orderNumber":7,"employee":"Анна","comment":""})");
}

} // namespace
