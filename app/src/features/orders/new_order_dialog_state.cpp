#include "new_order_dialog_state.h"

#include "dialog_field_rules.h"

#include <veldorn/domain/new_order_record.h>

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

DateTime NewOrderDialogState::saveTime(DateTime now) {
    if (!m_saveTime)
        m_saveTime = now;
    return *m_saveTime;
}

json::object NewOrderDialogState::buildRecord(DateTime now) const {
    return recordMaker(now)(m_number);
}

std::function<json::object(std::int64_t number)> NewOrderDialogState::recordMaker(DateTime now) const {
    const auto text = [](const QString& value) { return value.trimmed().toStdString(); };
    const std::int64_t amount =
        m_amount.trimmed().isEmpty() ? 0 : dialogRules::amountKopecks(m_amount).value_or(0);
    return [stamp = std::to_string(now.micros), timestamp = formatUtcTimestamp(now),
            clientName = text(m_clientName), phone = text(m_phone), device = text(m_device),
            serialNumber = text(m_serialNumber), malfunction = text(m_malfunction),
            manager = m_manager.toStdString(), location = m_location.toStdString(),
            amount](std::int64_t number) {
        NewOrderFields fields;
        fields.stamp = stamp;
        fields.timestamp = timestamp;
        fields.number = number;
        fields.clientName = clientName;
        fields.phone = phone;
        fields.device = device;
        fields.serialNumber = serialNumber;
        fields.malfunction = malfunction;
        fields.agreedAmountKopecks = amount;
        fields.manager = manager;
        fields.source = "Прямой заказ";
        fields.location = location;
        return newOrderRecord(fields);
    };
}

} // namespace veldorn
