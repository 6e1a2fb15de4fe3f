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

OrderEditorDialogState* OrderEditorDialogState::rebasedOn(Order newer, QObject* parent) const {
    const OrderEditorDialogState opened(m_order, m_readOnly);
    auto* rebased = new OrderEditorDialogState(std::move(newer), m_readOnly, parent);
    using Field = QString OrderEditorDialogState::*;
    const Field fields[] = {&OrderEditorDialogState::m_status,      &OrderEditorDialogState::m_clientName,
                            &OrderEditorDialogState::m_phone,       &OrderEditorDialogState::m_device,
                            &OrderEditorDialogState::m_malfunction, &OrderEditorDialogState::m_serialNumber,
                            &OrderEditorDialogState::m_amount};
    for (const Field field : fields)
        if (this->*field != opened.*field)
            rebased->*field = this->*field;
    return rebased;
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
    return recordBuilder(now)();
}

std::function<json::object()> OrderEditorDialogState::recordBuilder(DateTime now) const {
    const auto text = [](const QString& value) { return json::string(value.trimmed().toStdString()); };
    // The edited keys, made here from the dialog's texts; the stored record is read when built.
    json::object edited;
    edited["status"] = m_status.toStdString();
    edited["updatedAt"] = formatUtcTimestamp(now);
    edited["device"] = text(m_device);
    edited["malfunction"] = text(m_malfunction);
    edited["serialNumber"] = text(m_serialNumber);
    if (!amountFromItems())
        edited["agreedAmountKopecks"] = dialogRules::amountKopecks(m_amount).value_or(0);
    return [order = m_order, edited = std::move(edited), name = text(m_clientName), phone = text(m_phone)] {
        // A copy in its own storage: the stored record belongs to the loaded document's arena.
        const auto raw = order.raw();
        json::object record = raw ? json::object(*raw, json::storage_ptr()) : json::object();

        json::object client;
        if (const auto* stored = record.if_contains("client"); stored && stored->is_object())
            client = stored->get_object();
        client["name"] = name;
        client["phone"] = phone;
        if (!client.contains("email"))
            client["email"] = "";

        // Keys the record lacks are added in this order.
        record["status"] = edited.at("status");
        record["updatedAt"] = edited.at("updatedAt");
        record["client"] = std::move(client);
        for (const char* key : {"device", "malfunction", "serialNumber", "agreedAmountKopecks"})
            if (const json::value* value = edited.if_contains(key))
                record[key] = *value;
        return record;
    };
}

} // namespace veldorn
