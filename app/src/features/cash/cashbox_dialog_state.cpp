/*
 * Checks the typed name and opening balance and turns them into the cashbox record. The texts stay
 * as typed, so a refused form can be shown again unchanged.
 */
#include "cashbox_dialog_state.h"

#include "dialog_field_rules.h"

#include <veldorn/domain/cash.h>

namespace veldorn {

CashboxDialogState::CashboxDialogState(QStringList taken, QObject* parent)
    : QObject(parent), m_taken(std::move(taken)) {}

void CashboxDialogState::setTexts(const QString& name, const QString& opening) {
    m_name = name;
    m_opening = opening;
    Q_EMIT textsChanged();
}

bool CashboxDialogState::validate() {
    m_nameError = dialogRules::fieldError(m_name, 2);
    // Looked up only when the field rule passes, so one message shows at a time. "  Сейф " is
    // trimmed to match the taken "Сейф".
    if (m_nameError.isEmpty() && m_taken.contains(m_name.trimmed()))
        m_nameError = QStringLiteral("Касса с таким названием уже есть");
    m_openingError = dialogRules::fieldError(m_opening, 0, true);
    Q_EMIT validationChanged();
    return m_nameError.isEmpty() && m_openingError.isEmpty();
}

json::object CashboxDialogState::buildCashbox(DateTime now) const {
    return cash::newCashbox(std::to_string(now.micros), m_name.trimmed().toStdString(),
                            dialogRules::amountKopecks(m_opening).value_or(0));
}

} // namespace veldorn
