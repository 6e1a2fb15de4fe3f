#pragma once

#include "veldorn/domain/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The shop's cashboxes ("cashboxes") and payments ("payments") in the snapshot document: the rows the
// section shows and the changes it saves.
namespace veldorn::cash {

struct ChoiceInfo {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<ChoiceInfo, 2> kDirections{{{"income", "Приход"}, {"expense", "Расход"}}};
inline constexpr std::array<ChoiceInfo, 4> kMethods{{
    {"cash", "Наличные"},
    {"card", "Карта"},
    {"bank_transfer", "Банковский перевод"},
    {"qr", "QR-код"},
}};

struct PaymentRowTexts {
    std::string title;
    std::string subtitle;
};
// The section row of one payment: its basis and its amount, whatever its direction.
[[nodiscard]] PaymentRowTexts paymentRow(const json::value& payment);

// The names the payment dialog offers, one per cashbox object in list order (a name twice when two
// cashboxes share it). A cashbox whose name is not text cannot be referred to and is left out.
[[nodiscard]] std::vector<std::string> cashboxNames(const json::object& document);
// Whether a cashbox already has this name (both trimmed): a second one would take the same payments.
[[nodiscard]] bool hasCashboxNamed(const json::object& document, std::string_view name);

[[nodiscard]] json::object newCashbox(std::string_view stamp, std::string_view name,
                                      std::int64_t balanceKopecks);

struct PaymentFields {
    std::string_view stamp; // the identifier stamp, the same instant as occurredAt
    std::string_view occurredAt;
    std::int64_t amountKopecks = 0;
    std::string_view direction; // "income" or "expense"
    std::string_view method;
    std::string_view cashbox;
    std::string_view basis;
    std::optional<std::int64_t> orderNumber;
    std::string_view employee;
};
[[nodiscard]] json::object newPayment(const PaymentFields& fields);

// A payment the balances cannot take: a cashbox balance or an order's paid amount would leave 64 bits.
class PaymentError : public std::runtime_error {
public:
    PaymentError() : std::runtime_error("Укажите корректную сумму") {}
};

// The document with `cashbox` first among the cashboxes.
[[nodiscard]] json::object addCashbox(const json::object& document, json::object cashbox);
// The document with the payment first, every cashbox of its name moved by its amount (up for an
// income, down for an expense) and, for an income tied to an order, every order of that number paid
// that much more and updated at the payment's time: one copy of the document for all three.
[[nodiscard]] json::object addPayment(const json::object& document, const json::object& payment);
// The same as record changes of `document` (as a save sends them, each replace with the record as
// held): the payment added, each cashbox of its name and each order it pays replaced. Nothing else of
// the document is copied. Cashboxes without ids are set as one list.
[[nodiscard]] json::array paymentChanges(const json::object& document, const json::object& payment);

} // namespace veldorn::cash
