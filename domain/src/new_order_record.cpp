#include "veldorn/domain/new_order_record.h"

#include "veldorn/domain/snapshot.h"

namespace veldorn {

json::object newOrderRecord(const NewOrderFields& fields, json::storage_ptr storage) {
    // Sized for their keys up front: an object that grows key by key rebuilds its index each time.
    json::object client(storage);
    client.reserve(4);
    client["id"] = snapshot::makeId("client-", fields.stamp);
    client["name"] = fields.clientName;
    client["phone"] = fields.phone;
    client["email"] = "";

    json::object order(std::move(storage));
    order.reserve(24);
    order["id"] = snapshot::makeId("order-", fields.stamp);
    order["number"] = fields.number;
    order["createdAt"] = fields.timestamp;
    order["updatedAt"] = fields.timestamp;
    order["status"] = fields.status;
    order["deadlineAt"] = nullptr;
    order["client"] = std::move(client);
    order["device"] = fields.device;
    order["storageCapacity"] = "";
    order["serialNumber"] = fields.serialNumber;
    order["malfunction"] = fields.malfunction;
    order["completeness"] = "";
    order["condition"] = "";
    order["notes"] = "";
    order["kind"] = "paid";
    order["agreedAmountKopecks"] = fields.agreedAmountKopecks;
    order["paidKopecks"] = 0;
    order["manager"] = fields.manager;
    order["technician"] = "";
    order["source"] = fields.source;
    order["location"] = fields.location;
    order["deliveryRequired"] = false;
    order["items"].emplace_array();
    order["attachments"].emplace_array();
    return order;
}

} // namespace veldorn
