/*
 * Runs the password-reset request: submit() lets one call at a time into runSubmit(), which checks
 * the address, awaits the server and ends with either m_sent or m_error set.
 */
#include "password_reset_dialog_state.h"

#include "api_exception.h"
#include "auth_rules.h"
#include "crm_api.h"

namespace veldorn {

PasswordResetDialogState::PasswordResetDialogState(QObject* parent) : QObject(parent) {}
PasswordResetDialogState::~PasswordResetDialogState() = default;

void PasswordResetDialogState::setApi(CrmApi* api) {
    if (m_api == api)
        return;
    m_api = api;
    Q_EMIT apiChanged();
}

void PasswordResetDialogState::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void PasswordResetDialogState::submit() {
    // m_sent is not lowered again in this class, so after an accepted request further submits do
    // nothing.
    if (m_busy || m_sent)
        return;
    runSubmit();
}

QCoro::Task<> PasswordResetDialogState::runSubmit() {
    m_emailError = authRules::emailError(m_email);
    if (!m_emailError.isEmpty()) {
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<PasswordResetDialogState> self(this);
    m_busy = true;
    m_error.clear();
    Q_EMIT stateChanged();
    try {
        co_await m_api->requestPasswordReset(m_email);
        if (!self)
            co_return;
        m_sent = true;
    } catch (const std::exception& failure) {
        if (self)
            m_error = errorText(failure);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so one stateChanged reports the lowered busy flag
    // together with m_sent or m_error.
    m_busy = false;
    Q_EMIT stateChanged();
}

} // namespace veldorn
