// A payment said as record changes must make, applied to the held document, exactly the document the
// whole-document road makes: the payment in front, every cashbox of its name moved, the order paid.
#include "record_changes.h"

#include <gtest/gtest.h>
#include <optional>
#include <veldorn/domain/cash.h>

using namespace veldorn;

namespace {

// Cashboxes with ids (changed record by record) and with a stored non-record (set as one list).
const json::object kWithIds = parseJson(R"({"orders":[
    {"id":"order-1","number":7,"paidKopecks":100,"updatedAt":"2025-01-01T00:00:00.000Z"},
    {"id":"order-2","number":8,"paidKopecks":"?","updatedAt":"2025-01-01T00:00:00.000Z"},
    {"id":"order-3","number":7,"paidKopecks":0,"updatedAt":"2025-01-01T00:00:00.000Z"}],
  "cashboxes":[{"id":"cashbox-1","name":"Основная","balanceKopecks":0},
    {"id":"cashbox-2","name":"Сейф"},{"id":"cashbox-3","name":"Основная","balanceKopecks":500}],
  "payments":[{"id":"payment-0"}]})")
                                     .as_object();
const json::object kWithoutIds = parseJson(R"({"orders":[
    {"id":"order-1","number":7,"paidKopecks":0,"updatedAt":"2025-01-01T00:00:00.000Z"}],
  "cashboxes":[{"id":"cashbox-1","name":"Основная","balanceKopecks":0},7,{"name":"Сейф"}]})")
                                        .as_object();

json::object paymentOf(const char* direction, std::int64_t kopecks, std::optional<std::int64_t> order,
                       const char* cashbox) {
    cash::PaymentFields fields;
    fields.stamp = "1741167667123456";
    fields.occurredAt = "2025-03-05T09:41:07.123456Z";
    fields.amountKopecks = kopecks;
    fields.direction = direction;
    fields.method = "cash";
    fields.cashbox = cashbox;
    fields.basis = "Ремонт";
    fields.orderNumber = order;
    fields.employee = "Анна";
    return cash::newPayment(fields);
}

TEST(PaymentChanges, MakeTheDocumentTheWholeDocumentRoadMakes) {
    const struct {
        const char* name;
        const json::object& held;
        json::object payment;
        std::size_t changes; // the payment, the cashboxes and orders it moves
    } cases[] = {
        {"income tied to two orders of one number", kWithIds, paymentOf("income", 1500, 7, "Основная"), 5},
        {"income of another number", kWithIds, paymentOf("income", 1500, 8, "Сейф"), 3},
        {"expense tied to an order", kWithIds, paymentOf("expense", 300, 7, "Основная"), 3},
        {"untied income", kWithIds, paymentOf("income", 300, std::nullopt, "Сейф"), 2},
        {"cashboxes without ids", kWithoutIds, paymentOf("income", 250, 7, "Сейф"), 3},
    };
    for (const auto& c : cases) {
        const json::array changes = cash::paymentChanges(c.held, c.payment);
        EXPECT_EQ(changes.size(), c.changes) << c.name;
        json::object applied(c.held, json::storage_ptr());
        record_changes::apply(applied, changes);
        EXPECT_EQ(applied, cash::addPayment(c.held, c.payment)) << c.name;
        // What a save sends says the same as the difference of the two documents.
        EXPECT_EQ(record_changes::between(c.held, applied)->size(), changes.size()) << c.name;
    }
}

TEST(PaymentChanges, ABalanceThatWouldLeave64BitsRefusesThePayment) {
    const json::object full = parseJson(R"({"orders":[{"id":"o","number":1,"paidKopecks":9223372036854775807}],
        "cashboxes":[{"id":"c","name":"A","balanceKopecks":-9223372036854775807}]})")
                                  .as_object();
    EXPECT_THROW((void)cash::paymentChanges(full, paymentOf("expense", 2, std::nullopt, "A")), cash::PaymentError);
    EXPECT_THROW((void)cash::paymentChanges(full, paymentOf("income", 1, 1, "B")), cash::PaymentError);
}

} // namespace
