#pragma once

#include "crm_api.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The sign-in and registration form: field texts, validation on submit, the busy flag and the
// failure text. Reports success through signedIn(email, display name).
class AuthPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veldorn::CrmApi* api READ api WRITE setApi NOTIFY apiChanged REQUIRED)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY validationChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)
    Q_PROPERTY(QString repeatPasswordError READ repeatPasswordError NOTIFY validationChanged)

public:
    enum Mode { Login, Registration };
    Q_ENUM(Mode)

    explicit AuthPageState(QObject* parent = nullptr);
    ~AuthPageState() override;

    [[nodiscard]] CrmApi* api() const { return m_api; }
    void setApi(CrmApi* api);

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] QString repeatPassword() const { return m_repeatPassword; }
    void setName(const QString& value);
    void setEmail(const QString& value);
    void setPassword(const QString& value);
    void setRepeatPassword(const QString& value);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool obscurePassword() const { return m_obscurePassword; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString nameError() const { return m_nameError; }
    [[nodiscard]] QString emailError() const { return m_emailError; }
    [[nodiscard]] QString passwordError() const { return m_passwordError; }
    [[nodiscard]] QString repeatPasswordError() const { return m_repeatPasswordError; }

    // Shows the mode and clears the failure text, also when the mode is already shown.
    Q_INVOKABLE void setMode(veldorn::AuthPageState::Mode mode);
    Q_INVOKABLE void toggleObscurePassword();
    // Validates the fields of the mode shown and, when they pass, signs in or registers.
    // Ignored while a request runs.
    Q_INVOKABLE void submit();
    // Runs the fields' rules for the mode shown; true when all pass.
    bool validate();

    // A display name from an e-mail address: the part before the first "@", trimmed, first letter raised.
    [[nodiscard]] static QString nameFromEmail(const QString& email);

Q_SIGNALS:
    void apiChanged();
    void modeChanged();
    void fieldsChanged();
    void busyChanged();
    void obscurePasswordChanged();
    void errorChanged();
    void validationChanged();
    void signedIn(const QString& email, const QString& userName);

private:
    QCoro::Task<> runSubmit();
    void setBusy(bool busy);
    void setError(const QString& error);

    QPointer<CrmApi> m_api;
    Mode m_mode = Login;
    QString m_name, m_email, m_password, m_repeatPassword;
    bool m_busy = false;
    bool m_obscurePassword = true;
    QString m_error;
    QString m_nameError, m_emailError, m_passwordError, m_repeatPasswordError;
};

} // namespace veldorn
