/*
 * Loads the form's texts in one step, and turns four of them plus the caller's amount verdict into
 * stored messages and one pass or fail.
 */
#include "order_form_state.h"

#include "dialog_field_rules.h"

namespace veldorn {

void OrderFormState::setTexts(const QString& clientName, const QString& phone, const QString& device,
                              const QString& malfunction, const QString& serialNumber,
                              const QString& amount) {
    m_clientName = clientName;
    m_phone = phone;
    m_device = device;
    m_malfunction = malfunction;
    m_serialNumber = serialNumber;
    m_amount = amount;
    // Sent once, after all six are set, so no binding sees a mix; old errors stay until the next
    // check.
    Q_EMIT textsChanged();
}

// An empty amountError counts as passed; the serial number is not checked.
bool OrderFormState::checkFields(const QString& amountError) {
    m_errors[0] = dialogRules::fieldError(m_clientName, 2);
    m_errors[1] = dialogRules::fieldError(m_phone, 6);
    m_errors[2] = dialogRules::fieldError(m_device, 2);
    m_errors[3] = dialogRules::fieldError(m_malfunction, 2);
    m_errors[4] = amountError;
    // Sent on success too, so messages of corrected fields disappear.
    Q_EMIT validationChanged();
    for (const QString& error : m_errors)
        if (!error.isEmpty())
            return false;
    return true;
}

} // namespace veldorn
