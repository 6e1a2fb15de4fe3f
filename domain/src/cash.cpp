#include "veldorn/domain/cash.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/money.h"
#include "veldorn/domain/snapshot.h"
#include "veldorn/domain/stock.h"

#include <algorithm>
#include <limits>

namespace veldorn::cash {

namespace {

std::int64_t movedBy(const json::value& stored, std::int64_t delta) {
    const std::int64_t before = stock::wholeNumber(stored).value_or(0);
    std::int64_t after = 0;
    if (__builtin_add_overflow(before, delta, &after))
        throw PaymentError();
    return after;
}

} // namespace

PaymentRowTexts paymentRow(const json::value& payment) {
    static const json::object kEmpty;
    const json::object& object = payment.is_object() ? payment.get_object() : kEmpty;
    PaymentRowTexts row;
    row.title = snapshot::mapString(object, "basis", "Платёж");
    const auto amount = stock::wholeNumber(valueAt(object, "amountKopecks"));
    row.subtitle = amount ? formatMoney(*amount) : std::string("Сумма не указана");
    return row;
}

std::vector<std::string> cashboxNames(const json::object& document) {
    std::vector<std::string> names;
    for (const json::value& entry : snapshot::list(document, "cashboxes"))
        if (entry.is_object())
            if (const json::value& name = valueAt(entry.get_object(), "name"); name.is_string())
                names.emplace_back(name.get_string());
    return names;
}

bool hasCashboxNamed(const json::object& document, std::string_view name) {
    const std::string_view wanted = fields::trimmed(name);
    for (const json::value& entry : snapshot::list(document, "cashboxes"))
        if (entry.is_object())
            if (const json::value& stored = valueAt(entry.get_object(), "name");
                stored.is_string() && fields::trimmed(stored.get_string()) == wanted)
                return true;
    return false;
}

json::object newCashbox(std::string_view stamp, std::string_view name, std::int64_t balanceKopecks) {
    json::object cashbox;
    cashbox.reserve(3);
    cashbox["id"] = snapshot::makeId("cashbox-", stamp);
    cashbox["name"] = name;
    cashbox["balanceKopecks"] = balanceKopecks;
    return cashbox;
}

json::object newPayment(const PaymentFields& fields) {
    json::object payment;
    payment.reserve(11);
    payment["id"] = snapshot::makeId("payment-", fields.stamp);
    payment["occurredAt"] = fields.occurredAt;
    payment["amountKopecks"] = fields.amountKopecks;
    payment["direction"] = fields.direction;
    payment["method"] = fields.method;
    payment["cashbox"] = fields.cashbox;
    payment["basis"] = fields.basis;
    payment["counterparty"] = "";
    if (fields.orderNumber)
        payment["orderNumber"] = *fields.orderNumber;
    payment["employee"] = fields.employee;
    payment["comment"] = "";
    return payment;
}

json::object addCashbox(const json::object& document, json::object cashbox) {
    return snapshot::withKey(document, "cashboxes",
                             snapshot::prepend(document, "cashboxes", std::move(cashbox)));
}

json::object addPayment(const json::object& document, const json::object& payment) {
    const std::int64_t amount = stock::wholeNumber(valueAt(payment, "amountKopecks")).value_or(0);
    const bool income = valueAt(payment, "direction") == "income";
    const json::value& cashboxName = valueAt(payment, "cashbox");

    const json::array& heldCashboxes = snapshot::list(document, "cashboxes");
    json::array cashboxes;
    cashboxes.reserve(heldCashboxes.size());
    for (const json::value& entry : heldCashboxes) {
        if (entry.is_object() && valueAt(entry.get_object(), "name") == cashboxName) {
            json::object moved(entry.get_object(), json::storage_ptr{});
            if (!income && amount == std::numeric_limits<std::int64_t>::min())
                throw PaymentError();
            moved["balanceKopecks"] = movedBy(valueAt(moved, "balanceKopecks"), income ? amount : -amount);
            cashboxes.emplace_back(std::move(moved));
        } else {
            cashboxes.push_back(entry);
        }
    }

    const json::array& heldOrders = snapshot::list(document, "orders");
    json::array orders;
    orders.reserve(heldOrders.size());
    const json::value& orderNumber = valueAt(payment, "orderNumber");
    const auto tiedTo = income ? integralValue(orderNumber) : std::nullopt;
    for (const json::value& entry : heldOrders) {
        if (tiedTo && entry.is_object() && integralValue(valueAt(entry.get_object(), "number")) == tiedTo) {
            json::object paid(entry.get_object(), json::storage_ptr{});
            paid["paidKopecks"] = movedBy(valueAt(paid, "paidKopecks"), amount);
            paid["updatedAt"] = valueAt(payment, "occurredAt");
            orders.emplace_back(std::move(paid));
        } else {
            orders.push_back(entry);
        }
    }

    snapshot::KeyValue values[] = {{"payments", snapshot::prepend(document, "payments", payment)},
                                   {"cashboxes", std::move(cashboxes)},
                                   {"orders", std::move(orders)}};
    return snapshot::withKeys(document, values);
}

json::array paymentChanges(const json::object& document, const json::object& payment) {
    const std::int64_t amount = stock::wholeNumber(valueAt(payment, "amountKopecks")).value_or(0);
    const bool income = valueAt(payment, "direction") == "income";
    const json::value& cashboxName = valueAt(payment, "cashbox");
    auto replaceOf = [](std::string_view collection, const json::object& held, json::object record) {
        return json::object{{"collection", collection}, {"action", "replace"}, {"id", held.at("id")},
                            {"record", std::move(record)}, {"expect", json::value(held, json::storage_ptr{})}};
    };
    auto hasId = [](const json::value& entry) {
        return entry.is_object() && entry.get_object().contains("id") && entry.get_object().at("id").is_string();
    };

    json::array changes;
    changes.push_back(json::object{{"collection", "payments"}, {"action", "add"}, {"id", valueAt(payment, "id")},
                                   {"record", json::value(payment, json::storage_ptr{})}});

    const json::array& heldCashboxes = snapshot::list(document, "cashboxes");
    const bool cashboxesHaveIds = std::all_of(heldCashboxes.begin(), heldCashboxes.end(), hasId);
    json::array movedCashboxes; // the whole list, when it cannot be said record by record
    for (const json::value& entry : heldCashboxes) {
        if (entry.is_object() && valueAt(entry.get_object(), "name") == cashboxName) {
            json::object moved(entry.get_object(), json::storage_ptr{});
            if (!income && amount == std::numeric_limits<std::int64_t>::min())
                throw PaymentError();
            moved["balanceKopecks"] = movedBy(valueAt(moved, "balanceKopecks"), income ? amount : -amount);
            if (cashboxesHaveIds)
                changes.push_back(replaceOf("cashboxes", entry.get_object(), std::move(moved)));
            else
                movedCashboxes.emplace_back(std::move(moved));
        } else if (!cashboxesHaveIds) {
            movedCashboxes.push_back(entry);
        }
    }
    if (!cashboxesHaveIds)
        changes.push_back(json::object{{"key", "cashboxes"}, {"action", "set"}, {"value", std::move(movedCashboxes)},
                                       {"expect", json::value(heldCashboxes, json::storage_ptr{})}});

    const json::value& orderNumber = valueAt(payment, "orderNumber");
    const auto tiedTo = income ? integralValue(orderNumber) : std::nullopt;
    if (tiedTo)
        for (const json::value& entry : snapshot::list(document, "orders"))
            if (entry.is_object() && integralValue(valueAt(entry.get_object(), "number")) == tiedTo) {
                json::object paid(entry.get_object(), json::storage_ptr{});
                paid["paidKopecks"] = movedBy(valueAt(paid, "paidKopecks"), amount);
                paid["updatedAt"] = valueAt(payment, "occurredAt");
                changes.push_back(replaceOf("orders", entry.get_object(), std::move(paid)));
            }
    return changes;
}

} // namespace veldorn::cash
