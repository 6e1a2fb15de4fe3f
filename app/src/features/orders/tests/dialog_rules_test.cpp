/*
 * Checks the order dialogs without any window: text goes into a form state, validate() judges it,
 * and buildRecord() turns it into the JSON order that would be saved. The first tests cover the
 * shared field rules for amounts, minimum lengths and messages. The new-order tests then check a
 * record built from nothing, and the editor tests one built over an existing order, where whatever
 * the form does not edit must survive. Times are passed in as fixed values, so ids and timestamps
 * can be compared exactly.
 */
#include "dialog_field_rules.h"
#include "new_order_dialog_state.h"
#include "order_editor_dialog_state.h"
#include "order_fixtures.h"

#include <gtest/gtest.h>
#include <veldorn/domain/snapshot.h>

using namespace veldorn;

namespace {

// An empty `kopecks` means the text must be refused, which differs from a valid amount of 0.
struct AmountCase {
    const char* text;
    std::optional<std::int64_t> kopecks;
};

TEST(DialogRules, AmountTextsBecomeKopecksOrAreRefused) {
    // Comma and dot both separate decimals, so "1500,5" is 150050 kopecks. Half a kopeck rounds
    // up: "0,005" gives 1. Outer spaces are ignored, but a space inside, as in "1 500", makes the
    // text invalid, as do a minus sign and a second separator.
    const AmountCase cases[] = {
        {"1500,5", 150050},    {"19.99", 1999},         {" 0 ", 0},
        {"0,005", 1},          {"1 500", std::nullopt}, {"-5", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt},      {"1,2,3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogRules::amountKopecks(QString::fromUtf8(c.text)), c.kopecks) << c.text;
}

// An empty `error` means the field is accepted.
struct FieldCase {
    const char* text;
    int minimumLength;
    bool amount;
    const char* error;
};

TEST(DialogRules, FieldMessagesInTheirOrder) {
    // Length is measured after trimming, so "И   " counts as one character and misses the minimum
    // of 2. The length check comes before the amount check: " " with a minimum of 2 gets the
    // required-field message although it is no amount either, while "" with a minimum of 0 gets as
    // far as the amount message.
    const FieldCase cases[] = {
        {"И   ", 2, false, "Обязательное поле"},     {"Ив", 2, false, ""},
        {"12345", 6, false, "Обязательное поле"},    {"", 0, true, "Укажите корректную сумму"},
        {"-1", 0, true, "Укажите корректную сумму"}, {"1500.00", 0, true, ""},
        {" ", 2, true, "Обязательное поле"},
    };
    // Converting from UTF-8 first makes the minimum count letters rather than bytes: "Ив" is four
    // bytes but two characters.
    for (const auto& c : cases)
        EXPECT_EQ(dialogRules::fieldError(QString::fromUtf8(c.text), c.minimumLength, c.amount),
                  QString::fromUtf8(c.error))
            << c.text;
    // Only an empty text is treated more leniently here than in a required amount field; a
    // malformed one gets the same message.
    EXPECT_EQ(dialogRules::optionalAmountError(""), "");
    EXPECT_EQ(dialogRules::optionalAmountError("1 500"), "Укажите корректную сумму");
}

TEST(DialogRules, EditorAmountFieldShowsTwoDecimals) {
    // The text has a dot, two padded decimals and no digit grouping, a form the amount rules
    // accept when the field is read back.
    EXPECT_EQ(dialogRules::amountFieldText(150000), "1500.00");
    EXPECT_EQ(dialogRules::amountFieldText(5), "0.05");
    EXPECT_EQ(dialogRules::amountFieldText(123456789), "1234567.89");
}

TEST(NewOrderDialog, TitleAndValidationMessages) {
    NewOrderDialogState form(18, "Анна", "Veldorn");
    EXPECT_EQ(form.title(), "Новый заказ №18");
    // The texts are name, phone, device, malfunction, serial number and amount. One validate()
    // call must fill in the errors of all failing fields rather than stop at the first; "ok" shows
    // that two characters are enough for the malfunction.
    form.setTexts("И ", "12345", "x", "ok", "", "1 500");
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.clientNameError(), "Обязательное поле");
    EXPECT_EQ(form.phoneError(), "Обязательное поле");
    EXPECT_EQ(form.deviceError(), "Обязательное поле");
    EXPECT_EQ(form.malfunctionError(), "");
    EXPECT_EQ(form.amountError(), "Укажите корректную сумму");
    // Name and phone sit exactly at their minimums of 2 and 6 characters. The empty serial number
    // and amount are allowed, and the earlier errors must not keep the form invalid.
    form.setTexts("Ив", "123456", "Pixel", "Экран", "", "");
    EXPECT_TRUE(form.validate());
}

TEST(NewOrderDialog, BuildsTheCompleteRecordInKeyOrder) {
    NewOrderDialogState form(7, "Анна Смирнова", "Сервис Плюс");
    form.setTexts("  Иван Петров ", " +7 900 000-00-00 ", " iPhone 16 Pro ", " Не включается ", " SN1 ",
                  "1500,5");
    ASSERT_TRUE(form.validate());
    // Microseconds since the Unix epoch, here 2025-03-05 09:41:07.123456 UTC. The non-zero
    // microseconds show that the timestamp keeps all six digits.
    const DateTime now{1741167667123456};
    const json::object record = form.buildRecord(now);

    // Collected into a list so that the comparison covers the order of the keys as well as missing
    // or extra ones.
    std::vector<std::string> keys;
    for (const auto& entry : record)
        keys.emplace_back(entry.key());
    const std::vector<std::string> expectedKeys = {"id",
                                                   "number",
                                                   "createdAt",
                                                   "updatedAt",
                                                   "status",
                                                   "deadlineAt",
                                                   "client",
                                                   "device",
                                                   "storageCapacity",
                                                   "serialNumber",
                                                   "malfunction",
                                                   "completeness",
                                                   "condition",
                                                   "notes",
                                                   "kind",
                                                   "agreedAmountKopecks",
                                                   "paidKopecks",
                                                   "manager",
                                                   "technician",
                                                   "source",
                                                   "location",
                                                   "deliveryRequired",
                                                   "items",
                                                   "attachments"};
    EXPECT_EQ(keys, expectedKeys);

    // The order and client ids both come from the creation time in microseconds, so they share the
    // number and differ in prefix.
    EXPECT_EQ(record.at("id"), "order-1741167667123456");
    EXPECT_EQ(record.at("number"), 7);
    EXPECT_EQ(record.at("createdAt"), "2025-03-05T09:41:07.123456Z");
    EXPECT_EQ(record.at("updatedAt"), record.at("createdAt"));
    EXPECT_EQ(record.at("status"), "new");
    // A field without a value is still written, as null here and as an empty string for the
    // client's email.
    EXPECT_TRUE(record.at("deadlineAt").is_null());
    const json::object expectedClient{{"id", "client-1741167667123456"},
                                      {"name", "Иван Петров"},
                                      {"phone", "+7 900 000-00-00"},
                                      {"email", ""}};
    EXPECT_EQ(record.at("client"), expectedClient);
    EXPECT_EQ(record.at("device"), "iPhone 16 Pro");
    EXPECT_EQ(record.at("serialNumber"), "SN1");
    EXPECT_EQ(record.at("malfunction"), "Не включается");
    EXPECT_EQ(record.at("agreedAmountKopecks"), 150050);
    EXPECT_EQ(record.at("paidKopecks"), 0);
    EXPECT_EQ(record.at("manager"), "Анна Смирнова");
    EXPECT_EQ(record.at("location"), "Сервис Плюс");
    EXPECT_EQ(record.at("source"), "Прямой заказ");
    EXPECT_EQ(record.at("kind"), "paid");
    EXPECT_EQ(record.at("deliveryRequired"), false);
    EXPECT_TRUE(record.at("items").as_array().empty());
    // The record passes the load rules it will meet after the save.
    EXPECT_NO_THROW((void)Order::fromJson(record));
}

TEST(NewOrderDialog, EmptyAmountIsZero) {
    NewOrderDialogState form(1, "Анна", "Veldorn");
    // A blank amount passes in a new order and is stored as 0; the editor refuses an empty one.
    form.setTexts("Иван", "123456", "Pixel", "Экран", "", "  ");
    ASSERT_TRUE(form.validate());
    EXPECT_EQ(form.buildRecord(DateTime{1000000}).at("agreedAmountKopecks"), 0);
}

// Goes through the real load rules, so a fixture they reject throws here, before the dialog is
// involved.
Order orderFrom(json::object raw) {
    return Order::fromJson(raw);
}

TEST(OrderEditorDialog, StartsFromTheOrderAndKeepsUnknownKeys) {
    veldorn::testing::OrderSpec spec;
    spec.number = 42;
    spec.agreed = 150000;
    json::object raw = veldorn::testing::orderJson(spec);
    // Unknown keys are planted both at the top level and inside the client, because the editor
    // changes both objects and must merge into each rather than rebuild it. The email is removed
    // to show that a missing one is filled in as an empty string.
    raw["serverFlag"] = "kept";
    raw["client"].as_object().erase("email");
    raw["client"].as_object()["vip"] = true;
    OrderEditorDialogState form(orderFrom(raw), false);
    EXPECT_EQ(form.title(), "Заказ №42");
    EXPECT_EQ(form.property("amount").toString(), "1500.00");
    EXPECT_EQ(form.statusIndex(), 0);

    // Index 5 of the status choices is "ready", as the built record shows below.
    form.setStatusIndex(5);
    form.setTexts(" Пётр ", "+7 999 000-00-00", " Pixel 8 ", " Экран ", " SN-9 ", "2000,5");
    ASSERT_TRUE(form.validate());
    const json::object record = form.buildRecord(DateTime{1741167667000000});
    EXPECT_EQ(record.at("status"), "ready");
    EXPECT_EQ(record.at("serverFlag"), "kept");
    // Identity and creation time come from the stored order; only updatedAt takes the time passed
    // in. With no microseconds in it, that time is written with three decimals.
    EXPECT_EQ(record.at("id"), raw.at("id"));
    EXPECT_EQ(record.at("createdAt"), raw.at("createdAt"));
    EXPECT_EQ(record.at("updatedAt"), "2025-03-05T09:41:07.000Z");
    EXPECT_EQ(record.at("agreedAmountKopecks"), 200050);
    EXPECT_EQ(record.at("device"), "Pixel 8");
    EXPECT_EQ(record.at("serialNumber"), "SN-9");
    const json::object& client = record.at("client").as_object();
    EXPECT_EQ(client.at("name"), "Пётр");
    EXPECT_EQ(client.at("vip"), true);
    EXPECT_EQ(client.at("email"), "");
    // The key order of the stored record is kept.
    EXPECT_EQ(record.begin()->key(), "id");
}

TEST(OrderEditorDialog, UnknownStatusIsKeptWhenNothingIsChosen) {
    veldorn::testing::OrderSpec spec;
    spec.status = "on_hold";
    OrderEditorDialogState form(orderFrom(veldorn::testing::orderJson(spec)), false);
    // -1 means that none of the offered statuses matches. Building the record must then fall back
    // on the stored text, or merely opening and saving the order would change its status.
    EXPECT_EQ(form.statusIndex(), -1);
    // No texts are set here: the form starts filled from the order and is valid as it is.
    ASSERT_TRUE(form.validate());
    EXPECT_EQ(form.buildRecord(DateTime{0}).at("status"), "on_hold");
}

// An order with items has its items' total as amount: the editor shows it read-only, with the note,
// and the record keeps the stored agreed amount whatever the field holds.
TEST(OrderEditorDialog, AmountOfAnOrderWithItemsIsShownNotSaved) {
    json::object raw = veldorn::testing::orderJson({.number = 7, .agreed = 999});
    // 2 × 1999 is 3998 and 1.5 × 101 is 151.5; the half kopeck rounds up, giving 4150, shown as
    // "41.50". The agreed 999 differs from that total, so the two cannot be confused.
    raw["items"] = json::array{json::object{{"quantity", 2}, {"priceKopecks", 1999}},
                               json::object{{"quantity", 1.5}, {"priceKopecks", 101}}};
    OrderEditorDialogState form(orderFrom(raw), false);
    EXPECT_TRUE(form.amountFromItems());
    EXPECT_EQ(form.property("amount").toString(), "41.50");
    EXPECT_EQ(form.property("amountNote").toString(), "Сумма считается по позициям заказа");

    // Whatever reaches the field (it cannot be typed in), the stored amount is what is saved.
    for (const char* amount : {"41.50", "10", "", "не число"}) {
        // The last two texts would fail validation in an order without items, so passing here
        // shows that the amount is not checked at all.
        form.setTexts("Иван", "123456", "Pixel", "Экран", "", amount);
        ASSERT_TRUE(form.validate()) << amount;
        EXPECT_EQ(form.amountError(), "") << amount;
        const json::object record = form.buildRecord(DateTime{0});
        EXPECT_EQ(record.at("agreedAmountKopecks"), 999) << amount;
        EXPECT_EQ(record.at("items"), raw.at("items"));
    }

    // Without items the field is the agreed amount, as before.
    OrderEditorDialogState plain(orderFrom(veldorn::testing::orderJson({.agreed = 999})), false);
    EXPECT_FALSE(plain.amountFromItems());
    EXPECT_EQ(plain.property("amountNote").toString(), "");
    // The same stored 999 is now replaced: "10" becomes 1000 kopecks.
    plain.setTexts("Иван", "123456", "Pixel", "Экран", "", "10");
    ASSERT_TRUE(plain.validate());
    EXPECT_EQ(plain.buildRecord(DateTime{0}).at("agreedAmountKopecks"), 1000);
}

TEST(OrderEditorDialog, AmountCannotBeEmptiedAndReadOnlyNeverSaves) {
    OrderEditorDialogState form(orderFrom(veldorn::testing::orderJson({})), false);
    form.setTexts("Иван", "123456", "Pixel", "Экран", "", "");
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.amountError(), "Укажите корректную сумму");

    OrderEditorDialogState readOnly(orderFrom(veldorn::testing::orderJson({})), true);
    // The untouched texts come from a valid order, so it is the read-only flag that makes
    // validate() refuse.
    EXPECT_FALSE(readOnly.validate());
    // The change must be ignored, leaving the order's own status in place.
    readOnly.setStatusIndex(3);
    EXPECT_EQ(readOnly.status(), "new");
}

} // namespace
