#include "veldorn/domain/new_order_record.h"

#include "veldorn/domain/snapshot.h"

namespace veldorn {

json::object newOrderRecord(const NewOrderFields& fields) {
    json::object client;
    client["id"] = snapshot::makeId("client-", fields.stamp);
    client["name"] = fields.clientName;
    client["phone"] = fields.phone;
    client["email"] = "";

    json::object order;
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
    order["items"] = json::array();
    order["attachments"] = json::array();
    return order;
}

} // namespace veldorn
