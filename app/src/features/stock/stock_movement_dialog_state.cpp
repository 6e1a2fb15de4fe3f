/*
 * Holds one stock movement while it is typed, checks it against the item's own quantity and
 * reserve, and hands it over as a StockChange. The item is fixed at construction; a newer version
 * of it needs a new dialog, made by rebasedOn(). The kind index selects the label, the amount's
 * rules and whether the cost counts, so a change of kind validates again.
 */
#include "stock_movement_dialog_state.h"

#include "dialog_field_rules.h"
#include "qt_text.h"

#include <veldorn/domain/money.h>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

// The amounts are read from m_item, not from the parameter, which has already been moved from;
// this relies on m_item being declared first.
StockMovementDialogState::StockMovementDialogState(json::object item, QObject* parent)
    : QObject(parent), m_item(std::move(item)),
      m_quantity(stock::wholeNumber(valueAt(m_item, "quantity")).value_or(0)),
      m_reserved(stock::wholeNumber(valueAt(m_item, "reserved")).value_or(0)) {}

QString StockMovementDialogState::title() const {
    return toQString(snapshot::mapString(m_item, "name", "Складское движение"));
}

// The constructor reads quantity and reserve from the newer item, and only the typed values are
// copied. Error texts start empty until validate() runs again. This dialog is left for the caller
// to delete.
StockMovementDialogState* StockMovementDialogState::rebasedOn(json::object newer, QObject* parent) const {
    auto* rebased = new StockMovementDialogState(std::move(newer), parent);
    rebased->m_kindIndex = m_kindIndex;
    rebased->m_amount = m_amount;
    rebased->m_cost = m_cost;
    rebased->m_reason = m_reason;
    return rebased;
}

QString StockMovementDialogState::stockLine() const {
    return QStringLiteral("Остаток: %1 · резерв: %2").arg(m_quantity).arg(m_reserved);
}

QStringList StockMovementDialogState::kindLabels() const {
    QStringList labels;
    for (const auto& kind : stock::kMovementKinds)
        labels.append(toQString(kind.label));
    return labels;
}

void StockMovementDialogState::setKindIndex(int index) {
    // This range check is what lets kind() and amountLabel() index the table without one.
    if (index == m_kindIndex || index < 0 || index >= static_cast<int>(stock::kMovementKinds.size()))
        return;
    m_kindIndex = index;
    Q_EMIT kindChanged();
    validate();
}

QString StockMovementDialogState::kind() const {
    return toQString(stock::kMovementKinds[static_cast<std::size_t>(m_kindIndex)].key);
}

QString StockMovementDialogState::amountLabel() const {
    return toQString(stock::amountLabel(stock::kMovementKinds[static_cast<std::size_t>(m_kindIndex)].key));
}

// Does not validate, so the messages stay those of the last validate().
void StockMovementDialogState::setTexts(const QString& amount, const QString& cost, const QString& reason) {
    m_amount = amount;
    m_cost = cost;
    m_reason = reason;
    Q_EMIT textsChanged();
}

bool StockMovementDialogState::validate() {
    m_amountError = toQString(
        stock::validateAmount(kind().toStdString(), m_amount.toStdString(), m_quantity, m_reserved));
    // The cost text stays when the kind changes, but only a receipt reads it.
    m_costError = takesCost() && !m_cost.trimmed().isEmpty() && !parseRoubles(m_cost.toStdString())
                      ? QStringLiteral("Укажите сумму от 0")
                      : QString();
    m_reasonError = dialogRules::fieldError(m_reason, 2);
    // Emitted once all three messages are set, so the view never mixes old and new ones.
    Q_EMIT validationChanged();
    return m_amountError.isEmpty() && m_costError.isEmpty() && m_reasonError.isEmpty();
}

stock::StockChange StockMovementDialogState::change() const {
    stock::StockChange change;
    change.kind = kind().toStdString();
    change.amount = stock::parseWholeNumber(m_amount.toStdString()).value_or(0);
    change.reason = m_reason.trimmed().toStdString();
    // A cost left over from a receipt is ignored for other kinds, and a blank one leaves
    // unitCostKopecks unset.
    if (takesCost() && !m_cost.trimmed().isEmpty())
        change.unitCostKopecks = parseRoubles(m_cost.toStdString());
    return change;
}

} // namespace veldorn
