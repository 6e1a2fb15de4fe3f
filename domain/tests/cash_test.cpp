#include "veldorn/domain/cash.h"
#include "veldorn/domain/money.h"

#include <gtest/gtest.h>

using namespace veldorn;
using namespace veldorn::cash;

namespace {

const json::object kHeld = parseJson(R"({"orders":[
    {"id":"order-1","number":7,"paidKopecks":0,"updatedAt":"2025-01-01T00:00:00.000Z"},
    {"id":"order-2","number":8,"paidKopecks":"?","updatedAt":"2025-01-01T00:00:00.000Z"}],
  "cashboxes":[{"id":"cashbox-1","name":"Основная","balanceKopecks":0},7,
    {"id":"cashbox-2","name":"Сейф"},{"id":"cashbox-3","name":"Основная","balanceKopecks":500}],
  "payments":[{"id":"payment-0"}]})")
                               .as_object();

json::object payment(const char* direction, std::int64_t kopecks, std::optional<std::int64_t> order,
                     const char* cashbox = "Основная") {
    PaymentFields fields;
    fields.stamp = "1741167667123456";
    fields.occurredAt = "2025-03-05T09:41:07.123456Z";
    fields.amountKopecks = kopecks;
    fields.direction = direction;
    fields.method = "cash";
    fields.cashbox = cashbox;
    fields.basis = "Ремонт";
    fields.orderNumber = order;
    fields.employee = "Анна";
    return newPayment(fields);
}

const json::object& at(const json::object& document, const char* key, std::size_t i) {
    return document.at(key).as_array()[i].as_object();
}

} // namespace

TEST(Cash, IncomeTiedToAnOrderMovesEveryCashboxOfItsNameAndPaysTheOrder) {
    const json::object before = kHeld;
    const json::object p = payment("income", *parseRoubles("1500"), 7);
    const json::object after = addPayment(kHeld, p);
    EXPECT_EQ(kHeld, before);
    EXPECT_EQ(at(after, "payments", 0), p);
    EXPECT_EQ(at(after, "payments", 1).at("id"), "payment-0");
    // Stored duplicates keep their behaviour: both cashboxes of the name take the payment.
    EXPECT_EQ(at(after, "cashboxes", 0).at("balanceKopecks"), 150000);
    EXPECT_EQ(at(after, "cashboxes", 3).at("balanceKopecks"), 150500);
    EXPECT_EQ(after.at("cashboxes").as_array()[1], 7);
    EXPECT_EQ(at(after, "cashboxes", 2), at(kHeld, "cashboxes", 2));
    EXPECT_EQ(at(after, "orders", 0).at("paidKopecks"), 150000);
    EXPECT_EQ(at(after, "orders", 0).at("updatedAt"), "2025-03-05T09:41:07.123456Z");
    EXPECT_EQ(at(after, "orders", 1), at(kHeld, "orders", 1));
    EXPECT_EQ(
        serializeJson(p),
        R"({"id":"payment-1741167667123456","occurredAt":"2025-03-05T09:41:07.123456Z",)"
        R"("amountKopecks":150000,"direction":"income","method":"cash","cashbox":"Основная","basis":"Ремонт",)"
        R"("counterparty":"","orderNumber":7,"employee":"Анна","comment":""})");
}

TEST(Cash, ExpenseAndUntiedPaymentsMoveOnlyTheCashbox) {
    struct Case {
        const char* direction;
        std::int64_t kopecks;
        std::optional<std::int64_t> order;
        const char* cashbox;
        std::int64_t balanceAfter; // of the first "Основная", or of "Сейф"
    };
    const Case cases[] = {
        {"expense", 20000, 7, "Основная", -20000},
        {"income", 100, std::nullopt, "Основная", 100},
        {"income", 0, 7, "Основная", 0},
        {"income", 250, std::nullopt, "Сейф", 250}, // a missing balance counts as 0
    };
    for (const Case& c : cases) {
        const json::object after = addPayment(kHeld, payment(c.direction, c.kopecks, c.order, c.cashbox));
        const std::size_t box = std::string_view(c.cashbox) == "Сейф" ? 2 : 0;
        EXPECT_EQ(at(after, "cashboxes", box).at("balanceKopecks"), c.balanceAfter) << c.direction;
        if (std::string_view(c.direction) == "expense" || !c.order) {
            EXPECT_EQ(after.at("orders"), kHeld.at("orders")) << c.direction;
        }
    }
    EXPECT_EQ(payment("income", 1, std::nullopt).if_contains("orderNumber"), nullptr);
    // An order whose paid amount is not a number starts from 0.
    EXPECT_EQ(at(addPayment(kHeld, payment("income", 5, 8)), "orders", 1).at("paidKopecks"), 5);
}

TEST(Cash, BalancesThatWouldLeave64BitsRefuseThePayment) {
    const json::object full = parseJson(R"({"orders":[{"number":1,"paidKopecks":9223372036854775807}],
        "cashboxes":[{"name":"A","balanceKopecks":-9223372036854775807}]})")
                                  .as_object();
    EXPECT_THROW((void)addPayment(full, payment("expense", 2, std::nullopt, "A")), PaymentError);
    EXPECT_THROW((void)addPayment(full, payment("income", 1, 1, "B")), PaymentError);
    EXPECT_NO_THROW((void)addPayment(full, payment("expense", 1, std::nullopt, "A")));
}

TEST(Cash, NamesOfferedAndDuplicateNames) {
    const json::object document =
        parseJson(
            R"({"cashboxes":[{"name":"Основная"},{"name":5},"x",{"name":" Сейф "},{"name":"Основная"}]})")
            .as_object();
    EXPECT_EQ(cashboxNames(document), (std::vector<std::string>{"Основная", " Сейф ", "Основная"}));
    EXPECT_TRUE(hasCashboxNamed(document, "  Сейф"));
    EXPECT_FALSE(hasCashboxNamed(document, "5"));
    EXPECT_FALSE(hasCashboxNamed(document, "Основная касса"));

    const json::object added = addCashbox(document, newCashbox("3", "Терминал", 1));
    EXPECT_EQ(serializeJson(added.at("cashboxes").as_array()[0]),
              R"({"id":"cashbox-3","name":"Терминал","balanceKopecks":1})");
    EXPECT_EQ(added.at("cashboxes").as_array().size(), 6u);
}

TEST(Cash, PaymentRows) {
    struct Case {
        const char* entry;
        const char* title;
        std::string subtitle;
    };
    const Case cases[] = {
        {R"({"basis":"Оплата ремонта","amountKopecks":150050,"direction":"expense"})", "Оплата ремонта",
         formatMoney(150050)},
        {R"({"basis":"  ","amountKopecks":"1"})", "Платёж", "Сумма не указана"},
        {R"(4)", "Платёж", "Сумма не указана"},
    };
    for (const Case& c : cases) {
        const PaymentRowTexts row = paymentRow(parseJson(c.entry));
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
    }
}

TEST(Cash, RoublesToKopecksRoundHalvesAwayFromZeroAfterTheBinaryProduct) {
    EXPECT_EQ(parseRoubles("0,005"), 1);
    EXPECT_EQ(parseRoubles("1,005"), 100); // 1.005 * 100 is 100.49999... in binary
    EXPECT_EQ(parseRoubles("150,50"), 15050);
    EXPECT_EQ(parseRoubles("100000000000000000"), std::nullopt); // beyond 64 bits in kopecks
}
