#pragma once

#include "field_view.h"
#include "veldorn/domain/order.h"

#include <span>
#include <string_view>
#include <vector>

namespace veldorn {

struct ItemView {
    bool isObject = false;
    FieldView quantity;
    FieldView priceKopecks;
};

// The order keys the record rules read. A key that is absent stays null, exactly as a missing key reads;
// `clientName`/`clientPhone` are read only when `client` is an object, `items` only when `itemList`
// is a list.
struct OrderView {
    FieldView client, clientName, clientPhone;
    FieldView itemList;
    std::span<const ItemView> items;
    FieldView agreedAmountKopecks, id, number, status, device, malfunction, createdAt, updatedAt, deadlineAt,
        storageCapacity, serialNumber, manager, technician, location, paidKopecks;

    // Where the value of an order key goes; null for keys the rules do not read. Keys are told apart by
    // length first, so most keys cost one comparison.
    [[nodiscard]] FieldView* slot(std::string_view key);

    // The view of an order object of a document; `items` keeps the item views it points at.
    [[nodiscard]] static OrderView of(const json::object& order, std::vector<ItemView>& items);
};

// Every order rule, in the fixed key order; the first failing one raises FormatError. The order's
// texts are the views' own, so they live as long as whatever the views point into.
[[nodiscard]] Order readOrder(const OrderView& view);

} // namespace veldorn
