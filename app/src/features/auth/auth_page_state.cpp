/*
 * Holds the sign-in and registration form, checks it and turns a submit into one request to
 * CrmApi. submit() drops calls while m_busy is set; runSubmit() validates, raises the busy flag,
 * awaits signIn or signUp, then emits signedIn or stores the failure text. Setters given an
 * unchanged value emit no change signal. The form may be destroyed while a request runs, so the
 * coroutine tests a QPointer to itself before touching members after the await.
 */
#include "auth_page_state.h"

#include "api_exception.h"
#include "auth_rules.h"
#include "crm_api.h"

namespace veldorn {

AuthPageState::AuthPageState(QObject* parent) : QObject(parent) {}
AuthPageState::~AuthPageState() = default;

void AuthPageState::setApi(CrmApi* api) {
    if (m_api == api)
        return;
    m_api = api;
    Q_EMIT apiChanged();
}

void AuthPageState::setName(const QString& value) {
    if (value == m_name)
        return;
    m_name = value;
    Q_EMIT fieldsChanged();
}

void AuthPageState::setEmail(const QString& value) {
    if (value == m_email)
        return;
    m_email = value;
    Q_EMIT fieldsChanged();
}

void AuthPageState::setPassword(const QString& value) {
    if (value == m_password)
        return;
    m_password = value;
    Q_EMIT fieldsChanged();
}

void AuthPageState::setRepeatPassword(const QString& value) {
    if (value == m_repeatPassword)
        return;
    m_repeatPassword = value;
    Q_EMIT fieldsChanged();
}

void AuthPageState::setMode(Mode mode) {
    if (mode != m_mode) {
        m_mode = mode;
        Q_EMIT modeChanged();
    }
    setError({});
}

void AuthPageState::toggleObscurePassword() {
    m_obscurePassword = !m_obscurePassword;
    Q_EMIT obscurePasswordChanged();
}

// Rewrites all four messages on each call. In Login mode the name and repeat messages become
// empty, so those left by an earlier registration attempt go away.
bool AuthPageState::validate() {
    const bool registration = m_mode == Registration;
    m_nameError = registration ? authRules::nameError(m_name) : QString();
    m_emailError = registration ? authRules::emailError(m_email) : authRules::signInEmailError(m_email);
    m_passwordError =
        registration ? authRules::newPasswordError(m_password) : authRules::loginPasswordError(m_password);
    m_repeatPasswordError =
        registration ? authRules::repeatPasswordError(m_password, m_repeatPassword) : QString();
    Q_EMIT validationChanged();
    return m_nameError.isEmpty() && m_emailError.isEmpty() && m_passwordError.isEmpty() &&
           m_repeatPasswordError.isEmpty();
}

void AuthPageState::submit() {
    if (m_busy)
        return;
    runSubmit();
}

QCoro::Task<> AuthPageState::runSubmit() {
    if (!validate())
        co_return;
    QPointer<AuthPageState> self(this);
    setBusy(true);
    setError({});
    // Copied before the await, so the address sent and the one reported by signedIn are the same
    // even if the field is edited meanwhile.
    const QString email = m_email.trimmed();
    try {
        // Thrown inside the try, so a missing api ends like a failed request: the text is shown
        // and the busy flag is lowered.
        if (!m_api)
            throw ApiException(QStringLiteral("Нет соединения с сервером"));
        if (m_mode == Registration)
            co_await m_api->signUp(email, m_name, m_password);
        else
            co_await m_api->signIn(email, m_password);
        if (!self)
            co_return;
        // The mode is read again: the display name follows the mode shown when the answer arrived.
        const QString userName = m_mode == Registration ? m_name.trimmed() : nameFromEmail(email);
        Q_EMIT signedIn(email, userName);
    } catch (const std::exception& failure) {
        if (self)
            setError(errorText(failure));
    }
    // Tested again because a slot connected to signedIn may have destroyed the form.
    if (self)
        setBusy(false);
}

void AuthPageState::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AuthPageState::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

QString AuthPageState::nameFromEmail(const QString& email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    const QString local = (at < 0 ? email : email.left(at)).trimmed();
    if (local.isEmpty())
        return QStringLiteral("Пользователь");
    // The first character, whole even when it is a surrogate pair.
    const qsizetype firstLength = local.at(0).isHighSurrogate() && local.size() > 1 ? 2 : 1;
    return local.left(firstLength).toUpper() + local.mid(firstLength);
}

} // namespace veldorn
