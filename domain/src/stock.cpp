#include "veldorn/domain/stock.h"

#include "veldorn/domain/json_fields.h"
#include "veldorn/domain/snapshot.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace veldorn::stock {

namespace {

const json::object& asObject(const json::value& value) {
    static const json::object kEmpty;
    return value.is_object() ? value.get_object() : kEmpty;
}

// A stored number as the row prints it: an integral value without a decimal point.
std::string numberText(const json::value& value) {
    if (const auto whole = integralValue(value))
        return std::to_string(*whole);
    const double number = numberValue(value).value_or(0);
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::optional<std::int64_t> add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

std::optional<std::int64_t> subtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return std::nullopt;
    return difference;
}

} // namespace

std::string_view amountLabel(std::string_view kind) {
    return kind == "inventory" ? "Фактический остаток *" : "Количество *";
}

std::optional<std::int64_t> wholeNumber(const json::value& value) {
    if (const auto whole = integralValue(value))
        return whole;
    const auto number = numberValue(value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    const double cut = std::trunc(*number);
    // 2^63 is the first double outside int64.
    if (cut >= 9223372036854775808.0 || cut < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(cut);
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    text = fields::trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool stockIsLow(const json::value& item) {
    if (!item.is_object())
        return false;
    const auto quantity = numberValue(valueAt(item.get_object(), "quantity"));
    const auto reorderPoint = numberValue(valueAt(item.get_object(), "reorderPoint"));
    if (!quantity || !reorderPoint)
        return false;
    // Whole numbers compare exactly, whatever their size; a fraction compares as stored.
    const auto wholeQuantity = integralValue(valueAt(item.get_object(), "quantity"));
    const auto wholePoint = integralValue(valueAt(item.get_object(), "reorderPoint"));
    if (wholeQuantity && wholePoint)
        return *wholeQuantity <= *wholePoint;
    return *quantity <= *reorderPoint;
}

bool stockIsMovable(const json::value& item) {
    if (!item.is_object())
        return false;
    const json::object& object = item.get_object();
    return wholeNumber(valueAt(object, "quantity")) && wholeNumber(valueAt(object, "reserved")) &&
           wholeNumber(valueAt(object, "costKopecks"));
}

StockRowTexts stockRow(const json::value& item) {
    const json::object& object = asObject(item);
    StockRowTexts row;
    row.title = snapshot::mapString(object, "name", "Складская позиция");
    const json::value& quantity = valueAt(object, "quantity");
    if (!numberValue(quantity)) {
        row.subtitle = "Остаток не указан";
        return row;
    }
    const json::value& reserved = valueAt(object, "reserved");
    row.subtitle = "Остаток: " + numberText(quantity) +
                   " · резерв: " + (numberValue(reserved) ? numberText(reserved) : std::string("0"));
    return row;
}

std::string validateAmount(std::string_view kind, std::string_view text, std::int64_t quantity,
                           std::int64_t reserved) {
    const auto n = parseWholeNumber(text);
    if (!n || *n < 0)
        return "Введите целое число от 0";
    if (kind != "inventory" && *n == 0)
        return "Количество должно быть больше нуля";
    // Stored data may break the rules (a negative reserve): the free quantity is computed wide.
    const __int128 available = static_cast<__int128>(quantity) - reserved;
    const auto availableText = [&] {
        const bool negative = available < 0;
        auto magnitude = static_cast<unsigned __int128>(negative ? -available : available);
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
            magnitude /= 10;
        } while (magnitude != 0);
        return negative ? "-" + digits : digits;
    };
    if (kind == "writeoff" && *n > available)
        return "Доступно для списания: " + availableText();
    if (kind == "reserve" && *n > available)
        return "Доступно для резерва: " + availableText();
    if (kind == "release" && *n > reserved)
        return "В резерве только " + std::to_string(reserved);
    if (kind == "inventory" && *n < reserved)
        return "Остаток не может быть меньше резерва: " + std::to_string(reserved);
    if (kind == "inventory" && *n == quantity)
        return "Фактический остаток не изменился";
    return {};
}

StockOperationResult applyStockOperation(std::string_view employee, const json::object& item,
                                         std::string_view occurredAt, const StockChange& change,
                                         std::string_view stamp) {
    const auto quantity = wholeNumber(valueAt(item, "quantity"));
    const auto reserved = wholeNumber(valueAt(item, "reserved"));
    if (!quantity || !reserved || change.amount < 0)
        throw StockOperationError();
    std::optional<std::int64_t> quantityAfter = quantity, reservedAfter = reserved;
    if (change.kind == "receipt")
        quantityAfter = add(*quantity, change.amount);
    else if (change.kind == "writeoff")
        quantityAfter = subtract(*quantity, change.amount);
    else if (change.kind == "reserve")
        reservedAfter = add(*reserved, change.amount);
    else if (change.kind == "release")
        reservedAfter = subtract(*reserved, change.amount);
    else if (change.kind == "inventory")
        quantityAfter = change.amount;
    else
        throw StockOperationError();
    if (!quantityAfter || !reservedAfter || *quantityAfter < 0 || *reservedAfter < 0 ||
        *reservedAfter > *quantityAfter)
        throw StockOperationError();

    json::object updated(item, json::storage_ptr{});
    updated["quantity"] = *quantityAfter;
    updated["reserved"] = *reservedAfter;
    if (change.kind == "receipt" && change.unitCostKopecks)
        updated["costKopecks"] = *change.unitCostKopecks;
    const auto cost = wholeNumber(valueAt(updated, "costKopecks"));
    if (!cost)
        throw StockOperationError();

    json::object movement;
    movement.reserve(12);
    movement["id"] = snapshot::makeId("movement-", stamp);
    movement["itemId"] = valueAt(item, "id");
    movement["itemName"] = valueAt(item, "name");
    movement["occurredAt"] = occurredAt;
    movement["kind"] = change.kind;
    // Both after-values and before-values are 64-bit and of one sign, so the deltas fit.
    movement["quantityDelta"] = *quantityAfter - *quantity;
    movement["reservedDelta"] = *reservedAfter - *reserved;
    movement["quantityAfter"] = *quantityAfter;
    movement["reservedAfter"] = *reservedAfter;
    movement["unitCostKopecks"] = *cost;
    movement["reason"] = change.reason;
    movement["employee"] = employee;
    return {std::move(updated), std::move(movement)};
}

json::object newStockItem(const NewStockItemFields& fields) {
    json::object item;
    item.reserve(15);
    item["id"] = snapshot::makeId("catalog-", fields.stamp);
    item["sku"] = fields.sku;
    item["barcode"] = "";
    item["name"] = fields.name;
    item["kind"] = fields.kind;
    item["category"] = fields.category;
    item["unit"] = "шт.";
    item["location"] = "Основной склад";
    item["supplier"] = "";
    item["quantity"] = fields.quantity;
    item["reserved"] = 0;
    item["reorderPoint"] = fields.reorderPoint;
    item["costKopecks"] = fields.costKopecks;
    item["priceKopecks"] = fields.priceKopecks;
    item["active"] = true;
    return item;
}

json::object addStockItem(const json::object& document, json::object item) {
    return snapshot::withKey(document, "catalog", snapshot::prepend(document, "catalog", std::move(item)));
}

json::object changeStockItem(const json::object& document, const json::object& item,
                             const StockChange& change, std::string_view employee,
                             std::string_view occurredAt, std::string_view stamp) {
    StockOperationResult result = applyStockOperation(employee, item, occurredAt, change, stamp);
    json::array catalog = snapshot::replaceById(document, "catalog", result.item);
    json::array movements = snapshot::prepend(document, "stockMovements", std::move(result.movement));
    snapshot::KeyValue values[] = {{"catalog", std::move(catalog)}, {"stockMovements", std::move(movements)}};
    return snapshot::withKeys(document, values);
}

} // namespace veldorn::stock
