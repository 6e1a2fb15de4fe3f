#include "veldorn/domain/order.h"

#include "order_view.h"
#include "veldorn/domain/format_error.h"
#include "veldorn/domain/json_fields.h"
#include "workspace_text.h"

#include <cmath>

namespace veldorn {

FieldView* OrderView::slot(std::string_view key) {
    switch (key.size()) {
    case 2: return key == "id" ? &id : nullptr;
    case 5: return key == "items" ? &itemList : nullptr;
    case 6:
        return key == "client"   ? &client
               : key == "number" ? &number
               : key == "status" ? &status
               : key == "device" ? &device
                                 : nullptr;
    case 7: return key == "manager" ? &manager : nullptr;
    case 8: return key == "location" ? &location : nullptr;
    case 9: return key == "createdAt" ? &createdAt : key == "updatedAt" ? &updatedAt : nullptr;
    case 10: return key == "deadlineAt" ? &deadlineAt : key == "technician" ? &technician : nullptr;
    case 11: return key == "malfunction" ? &malfunction : key == "paidKopecks" ? &paidKopecks : nullptr;
    case 12: return key == "serialNumber" ? &serialNumber : nullptr;
    case 15: return key == "storageCapacity" ? &storageCapacity : nullptr;
    case 19: return key == "agreedAmountKopecks" ? &agreedAmountKopecks : nullptr;
    default: return nullptr;
    }
}

OrderView OrderView::of(const json::object& order, std::vector<ItemView>& items) {
    OrderView view;
    const json::value* client = nullptr;
    const json::value* list = nullptr;
    // One pass over the entries instead of a hash lookup per key.
    for (const json::key_value_pair& entry : order) {
        FieldView* slot = view.slot(entry.key());
        if (!slot)
            continue;
        *slot = FieldView::of(entry.value());
        if (slot == &view.client)
            client = &entry.value();
        else if (slot == &view.itemList)
            list = &entry.value();
    }
    if (client && client->is_object()) {
        view.clientName = FieldView::of(valueAt(client->get_object(), "name"));
        view.clientPhone = FieldView::of(valueAt(client->get_object(), "phone"));
    }
    items.clear();
    if (list && list->is_array()) {
        for (const json::value& element : list->get_array()) {
            ItemView item;
            if (const json::object* object = element.if_object()) {
                item.isObject = true;
                item.quantity = FieldView::of(valueAt(*object, "quantity"));
                item.priceKopecks = FieldView::of(valueAt(*object, "priceKopecks"));
            }
            items.push_back(item);
        }
    }
    view.items = items;
    return view;
}

namespace {

// Sum of quantity × price over the items, each product rounded half away from zero on its own.
std::int64_t itemsTotal(std::span<const ItemView> items) {
    std::int64_t total = 0;
    for (const ItemView& item : items) {
        if (!item.isObject)
            throw FormatError("item must be an object");
        const auto quantity = numberValue(item.quantity);
        if (!quantity || !(*quantity > 0))
            throw FormatError("item quantity must be positive");
        const auto price = rules::nonNegativeInt(item.priceKopecks, "priceKopecks");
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

Order readOrder(const OrderView& view) {
    using namespace rules;
    if (view.client.kind != json::kind::object)
        fail("client", " must be an object");
    if (view.itemList.kind != json::kind::array)
        throw FormatError("items must be a list");
    const std::int64_t agreed = nonNegativeInt(view.agreedAmountKopecks, "agreedAmountKopecks");
    const std::int64_t total = itemsTotal(view.items);

    Order result;
    result.id = requiredText(view.id, "id");
    result.number = positiveInt(view.number, "number");
    result.status = requiredText(view.status, "status");
    result.clientName = requiredText(view.clientName, "name");
    result.clientPhone = requiredText(view.clientPhone, "phone");
    result.device = requiredText(view.device, "device");
    result.malfunction = requiredText(view.malfunction, "malfunction");
    result.createdAt = isoDate(view.createdAt, "createdAt");
    (void)isoDate(view.updatedAt, "updatedAt");
    result.deadlineAt = isoDateOrNull(view.deadlineAt, "deadlineAt");
    (void)anyText(view.storageCapacity, "storageCapacity");
    result.serialNumber = anyText(view.serialNumber, "serialNumber");
    (void)anyText(view.manager, "manager");
    result.technician = anyText(view.technician, "technician");
    (void)anyText(view.location, "location");
    result.amountKopecks = view.items.empty() ? agreed : total;
    result.hasItems = !view.items.empty();
    result.paidKopecks = nonNegativeInt(view.paidKopecks, "paidKopecks");
    return result;
}

Order Order::fromJson(const json::object& order) {
    auto copy = std::make_shared<const json::object>(order, json::storage_ptr());
    const json::object& inside = *copy;
    return fromJson(inside, std::move(copy));
}

Order Order::fromJson(const json::object& order, std::shared_ptr<const void> owner) {
    thread_local std::vector<ItemView> items; // reused: most orders have none, a few have several
    Order result = readOrder(OrderView::of(order, items));
    // Aliasing pointer: shares ownership of the whole document, points at this order.
    result.m_raw = std::shared_ptr<const json::object>(std::move(owner), &order);
    return result;
}

std::shared_ptr<const json::object> Order::raw() const {
    if (m_raw || !m_text)
        return m_raw;
    return m_text->order(m_index);
}

void Order::setRaw(std::shared_ptr<const json::object> raw) {
    m_raw = std::move(raw);
    m_text.reset();
}

} // namespace veldorn
