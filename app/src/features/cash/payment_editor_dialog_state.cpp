/*
 * Holds the choices and texts of a new payment and turns them into its record. Lists are chosen by
 * index and resolved when read, while a chosen order is copied out of the picker at once.
 * validate() judges only the two texts; the indexes are guarded where they are used.
 */
#include "payment_editor_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"
#include "shown_line.h"

#include <algorithm>
#include <veldorn/domain/cash.h>

namespace veldorn {

namespace {

template <std::size_t N> QStringList labelsOf(const std::array<cash::ChoiceInfo, N>& choices) {
    QStringList labels;
    for (const auto& choice : choices)
        labels.append(toQString(choice.label));
    return labels;
}

// The indexes are writable properties, so they are clamped: with 4 choices, -1 gives the first key
// and 9 the last.
template <std::size_t N> std::string_view keyAt(const std::array<cash::ChoiceInfo, N>& choices, int index) {
    return choices[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(N) - 1))].key;
}

} // namespace

PaymentEditorDialogState::PaymentEditorDialogState(QStringList cashboxes,
                                                   std::shared_ptr<const OrderBoard> board, QString employee,
                                                   QObject* parent)
    : QObject(parent), m_cashboxes(std::move(cashboxes)), m_employee(std::move(employee)),
      m_orders(std::move(board), this), m_orderLabel(OrderPickerModel::labelOf(nullptr)) {}

QStringList PaymentEditorDialogState::directionLabels() const {
    return labelsOf(cash::kDirections);
}

QStringList PaymentEditorDialogState::methodLabels() const {
    return labelsOf(cash::kMethods);
}

QStringList PaymentEditorDialogState::cashboxLabels() const {
    QStringList labels;
    labels.reserve(m_cashboxes.size());
    // Keeps the order and count of m_cashboxes, so cashboxIndex means the same entry in both
    // lists.
    for (const QString& name : m_cashboxes)
        labels.append(shownLine(name));
    return labels;
}

QString PaymentEditorDialogState::cashbox() const {
    // Unlike keyAt(), an index outside the list gives an empty name, not a neighbouring cashbox
    // that was not chosen.
    return m_cashboxIndex >= 0 && m_cashboxIndex < m_cashboxes.size() ? m_cashboxes.at(m_cashboxIndex)
                                                                      : QString();
}

QString PaymentEditorDialogState::orderLabel() const {
    return m_orderLabel;
}

void PaymentEditorDialogState::setTexts(const QString& amount, const QString& basis) {
    m_amount = amount;
    m_basis = basis;
    Q_EMIT textsChanged();
}

void PaymentEditorDialogState::chooseOrder(int row) {
    // Number and label are copied because a later filter gives the rows other orders. A row
    // without an order unties the payment.
    const Order* order = m_orders.orderAt(row);
    m_orderNumber = order ? std::optional<std::int64_t>(order->number) : std::nullopt;
    m_orderLabel = OrderPickerModel::labelOf(order);
    Q_EMIT choicesChanged();
}

bool PaymentEditorDialogState::validate() {
    m_amountError = dialogRules::fieldError(m_amount, 0, true);
    m_basisError = dialogRules::fieldError(m_basis, 2);
    Q_EMIT validationChanged();
    return m_amountError.isEmpty() && m_basisError.isEmpty();
}

json::object PaymentEditorDialogState::buildPayment(DateTime now) const {
    // Record stamp and payment time come from the same `now`.
    const std::string stamp = std::to_string(now.micros), occurredAt = formatUtcTimestamp(now);
    const std::string box = cashbox().toStdString(), basis = m_basis.trimmed().toStdString(),
                      employee = m_employee.toStdString();
    cash::PaymentFields fields;
    fields.stamp = stamp;
    fields.occurredAt = occurredAt;
    // "1500" becomes 150000 kopecks. An unreadable amount would be saved as 0, hence the need for
    // validate() first.
    fields.amountKopecks = dialogRules::amountKopecks(m_amount).value_or(0);
    fields.direction = keyAt(cash::kDirections, m_directionIndex);
    fields.method = keyAt(cash::kMethods, m_methodIndex);
    fields.cashbox = box;
    fields.basis = basis;
    fields.orderNumber = m_orderNumber;
    fields.employee = employee;
    return cash::newPayment(fields);
}

} // namespace veldorn
