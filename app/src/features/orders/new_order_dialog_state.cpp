#include "new_order_dialog_state.h"

#include "dialog_field_rules.h"

#include <veldorn/domain/snapshot.h>

namespace veldorn {

NewOrderDialogState::NewOrderDialogState(std::int64_t number, QString manager, QString location,
                                         QObject* parent)
    : OrderFormState(parent), m_number(number), m_manager(std::move(manager)),
      m_location(std::move(location)) {}

QString NewOrderDialogState::title() const {
    return QStringLiteral("Новый заказ №%1").arg(m_number);
}

bool NewOrderDialogState::validate() {
    return checkFields(dialogRules::optionalAmountError(m_amount));
}

json::object NewOrderDialogState::buildRecord(DateTime now) const {
    const std::string stamp = std::to_string(now.micros);
    const std::string timestamp = formatUtcTimestamp(now);
    const auto text = [](const QString& value) { return json::string(value.trimmed().toStdString()); };
    const std::int64_t amount =
        m_amount.trimmed().isEmpty() ? 0 : dialogRules::amountKopecks(m_amount).value_or(0);

    json::object client;
    client["id"] = snapshot::makeId("client-", stamp);
    client["name"] = text(m_clientName);
    client["phone"] = text(m_phone);
    client["email"] = "";

    json::object order;
    order["id"] = snapshot::makeId("order-", stamp);
    order["number"] = m_number;
    order["createdAt"] = timestamp;
    order["updatedAt"] = timestamp;
    order["status"] = "new";
    order["deadlineAt"] = nullptr;
    order["client"] = std::move(client);
    order["device"] = text(m_device);
    order["storageCapacity"] = "";
    order["serialNumber"] = text(m_serialNumber);
    order["malfunction"] = text(m_malfunction);
    order["completeness"] = "";
    order["condition"] = "";
    order["notes"] = "";
    order["kind"] = "paid";
    order["agreedAmountKopecks"] = amount;
    order["paidKopecks"] = 0;
    order["manager"] = m_manager.toStdString();
    order["technician"] = "";
    order["source"] = "Прямой заказ";
    order["location"] = m_location.toStdString();
    order["deliveryRequired"] = false;
    order["items"] = json::array();
    order["attachments"] = json::array();
    return order;
}

} // namespace veldorn
