#include "veldorn/domain/order.h"

#include "veldorn/domain/format_error.h"
#include "veldorn/domain/json_fields.h"

#include <cmath>

namespace veldorn {
namespace {

std::string_view text(const json::string& s) { return {s.data(), s.size()}; }

// Sum of quantity × price over the items, each product rounded half away from zero on its own.
std::int64_t itemsTotal(const json::array& items) {
    std::int64_t total = 0;
    for (const json::value& element : items) {
        if (!element.is_object())
            throw FormatError("item must be an object");
        const json::object& item = element.get_object();
        const auto quantity = numberValue(valueAt(item, "quantity"));
        if (!quantity || !(*quantity > 0))
            throw FormatError("item quantity must be positive");
        const auto price = fields::requiredNonNegativeInt(item, "priceKopecks");
        const double line = std::round(*quantity * static_cast<double>(price));
        std::int64_t rounded = 0;
        // A total that no longer fits in 64-bit kopecks is corrupt data, not an amount.
        if (!std::isfinite(line) || line >= 9223372036854775808.0 ||
            __builtin_add_overflow(total, static_cast<std::int64_t>(line), &rounded))
            throw FormatError("items total must fit in 64-bit kopecks");
        total = rounded;
    }
    return total;
}

} // namespace

Order Order::fromJson(const json::object& order) {
    auto copy = std::make_shared<const json::object>(order, json::storage_ptr());
    const json::object& inside = *copy;
    return fromJson(inside, std::move(copy));
}

namespace {

// The order keys the parser reads, found in one pass over the object instead of a hash lookup
// per key; a key that is absent stays null, exactly as a missing key reads.
struct OrderKeys {
    const json::value* client = nullptr;
    const json::value* items = nullptr;
    const json::value* agreedAmountKopecks = nullptr;
    const json::value* id = nullptr;
    const json::value* number = nullptr;
    const json::value* status = nullptr;
    const json::value* device = nullptr;
    const json::value* malfunction = nullptr;
    const json::value* createdAt = nullptr;
    const json::value* updatedAt = nullptr;
    const json::value* deadlineAt = nullptr;
    const json::value* storageCapacity = nullptr;
    const json::value* serialNumber = nullptr;
    const json::value* manager = nullptr;
    const json::value* technician = nullptr;
    const json::value* location = nullptr;
    const json::value* paidKopecks = nullptr;

    explicit OrderKeys(const json::object& order) {
        for (const json::key_value_pair& entry : order) {
            const std::string_view key = entry.key();
            const json::value* value = &entry.value();
            const json::value** slot = nullptr;
            switch (key.size()) {
            case 2: slot = key == "id" ? &id : nullptr; break;
            case 5: slot = key == "items" ? &items : nullptr; break;
            case 6: slot = key == "client" ? &client : key == "number" ? &number : key == "status" ? &status
                         : key == "device" ? &device : nullptr; break;
            case 7: slot = key == "manager" ? &manager : nullptr; break;
            case 8: slot = key == "location" ? &location : nullptr; break;
            case 9: slot = key == "createdAt" ? &createdAt : key == "updatedAt" ? &updatedAt : nullptr; break;
            case 10: slot = key == "deadlineAt" ? &deadlineAt : key == "technician" ? &technician : nullptr; break;
            case 11: slot = key == "malfunction" ? &malfunction : key == "paidKopecks" ? &paidKopecks : nullptr; break;
            case 12: slot = key == "serialNumber" ? &serialNumber : nullptr; break;
            case 15: slot = key == "storageCapacity" ? &storageCapacity : nullptr; break;
            case 19: slot = key == "agreedAmountKopecks" ? &agreedAmountKopecks : nullptr; break;
            default: break;
            }
            if (slot)
                *slot = value;
        }
    }
};

const json::value& orNull(const json::value* value) {
    static const json::value kNull;
    return value ? *value : kNull;
}

[[noreturn]] void fail(std::string_view key, std::string_view rule) {
    std::string message(key);
    message += rule;
    throw FormatError(message);
}

const json::string& requiredText(const json::value* value, std::string_view key) {
    if (!value || !value->is_string() || fields::isBlank(value->get_string()))
        fail(key, " must be a non-empty string");
    return value->get_string();
}

const json::string& anyText(const json::value* value, std::string_view key) {
    if (!value || !value->is_string())
        fail(key, " must be a string");
    return value->get_string();
}

std::int64_t nonNegativeInt(const json::value* value, std::string_view key) {
    const auto number = integralValue(orNull(value));
    if (!number || *number < 0)
        fail(key, " must be a non-negative integer");
    return *number;
}

DateTime dateTime(const json::value* value, std::string_view key) {
    const auto parsed = parseIsoDateTime(requiredText(value, key));
    if (!parsed)
        fail(key, " must be an ISO date");
    return *parsed;
}

} // namespace

Order Order::fromJson(const json::object& order, std::shared_ptr<const void> owner) {
    const OrderKeys keys(order);
    Order result;
    if (!keys.client || !keys.client->is_object())
        fail("client", " must be an object");
    const json::object& client = keys.client->get_object();
    if (!keys.items || !keys.items->is_array())
        throw FormatError("items must be a list");
    const json::array& items = keys.items->get_array();
    const std::int64_t agreed = nonNegativeInt(keys.agreedAmountKopecks, "agreedAmountKopecks");
    const std::int64_t total = itemsTotal(items);

    result.id = text(requiredText(keys.id, "id"));
    const auto number = integralValue(orNull(keys.number));
    if (!number || *number <= 0)
        fail("number", " must be a positive integer");
    result.number = *number;
    result.status = text(requiredText(keys.status, "status"));
    result.clientName = text(fields::requiredString(client, "name"));
    result.clientPhone = text(fields::requiredString(client, "phone"));
    result.device = text(requiredText(keys.device, "device"));
    result.malfunction = text(requiredText(keys.malfunction, "malfunction"));
    result.createdAt = dateTime(keys.createdAt, "createdAt");
    (void)dateTime(keys.updatedAt, "updatedAt");
    if (keys.deadlineAt && !keys.deadlineAt->is_null()) {
        const auto deadline =
            keys.deadlineAt->is_string() ? parseIsoDateTime(keys.deadlineAt->get_string()) : std::nullopt;
        if (!deadline)
            fail("deadlineAt", " must be an ISO date or null");
        result.deadlineAt = deadline;
    }
    (void)anyText(keys.storageCapacity, "storageCapacity");
    result.serialNumber = text(anyText(keys.serialNumber, "serialNumber"));
    (void)anyText(keys.manager, "manager");
    result.technician = text(anyText(keys.technician, "technician"));
    (void)anyText(keys.location, "location");
    result.amountKopecks = items.empty() ? agreed : total;
    result.paidKopecks = nonNegativeInt(keys.paidKopecks, "paidKopecks");
    // Aliasing pointer: shares ownership of the whole document, points at this order.
    result.raw = std::shared_ptr<const json::object>(std::move(owner), &order);
    return result;
}

} // namespace veldorn
