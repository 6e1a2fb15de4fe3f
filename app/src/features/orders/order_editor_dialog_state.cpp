#include "order_editor_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <veldorn/domain/order_status.h>

namespace veldorn {

OrderEditorDialogState::OrderEditorDialogState(Order order, bool readOnly, QObject* parent)
    : OrderFormState(parent), m_order(std::move(order)), m_readOnly(readOnly) {
    m_status = toQString(m_order.status);
    m_clientName = toQString(m_order.clientName);
    m_phone = toQString(m_order.clientPhone);
    m_device = toQString(m_order.device);
    m_malfunction = toQString(m_order.malfunction);
    m_serialNumber = toQString(m_order.serialNumber);
    m_amount = dialogRules::amountFieldText(m_order.amountKopecks);
}

QString OrderEditorDialogState::title() const {
    return QStringLiteral("Заказ №%1").arg(m_order.number);
}

QString OrderEditorDialogState::amountNote() const {
    return amountFromItems() ? QStringLiteral("Сумма считается по позициям заказа") : QString();
}

void OrderEditorDialogState::makeReadOnly() {
    if (m_readOnly)
        return;
    m_readOnly = true;
    Q_EMIT readOnlyChanged();
}

int OrderEditorDialogState::statusIndex() const {
    const std::string key = m_status.toStdString();
    for (std::size_t i = 0; i < kOrderStatuses.size(); ++i)
        if (kOrderStatuses[i].key == key)
            return static_cast<int>(i);
    return -1;
}

void OrderEditorDialogState::setStatusIndex(int index) {
    if (m_readOnly || index < 0 || index >= static_cast<int>(kOrderStatuses.size()) || index == statusIndex())
        return;
    m_status = toQString(kOrderStatuses[static_cast<std::size_t>(index)].key);
    Q_EMIT statusChanged();
}

bool OrderEditorDialogState::validate() {
    // The amount of an order with items is not the user's to check: it is shown, never saved.
    const bool valid =
        checkFields(amountFromItems() ? QString() : dialogRules::fieldError(m_amount, 0, true));
    return valid && !m_readOnly;
}

json::object OrderEditorDialogState::buildRecord(DateTime now) const {
    const auto text = [](const QString& value) { return json::string(value.trimmed().toStdString()); };
    // A copy in its own storage: the stored record belongs to the loaded document's arena.
    const auto raw = m_order.raw();
    json::object record = raw ? json::object(*raw, json::storage_ptr()) : json::object();

    json::object client;
    if (const auto* stored = record.if_contains("client"); stored && stored->is_object())
        client = stored->get_object();
    client["name"] = text(m_clientName);
    client["phone"] = text(m_phone);
    if (!client.contains("email"))
        client["email"] = "";

    record["status"] = m_status.toStdString();
    record["updatedAt"] = formatUtcTimestamp(now);
    record["client"] = std::move(client);
    record["device"] = text(m_device);
    record["malfunction"] = text(m_malfunction);
    record["serialNumber"] = text(m_serialNumber);
    if (!amountFromItems())
        record["agreedAmountKopecks"] = dialogRules::amountKopecks(m_amount).value_or(0);
    return record;
}

} // namespace veldorn
