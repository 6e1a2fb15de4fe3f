#pragma once

#include "crm_api.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The password-reset dialog: asks the server to e-mail a reset link. Asking → Sending → Sent, or back
// to Asking with the failure text. The dialog's field is its own.
class PasswordResetDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veldorn::CrmApi* api READ api WRITE setApi NOTIFY apiChanged REQUIRED)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(bool sent READ isSent NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)

public:
    explicit PasswordResetDialogState(QObject* parent = nullptr);
    ~PasswordResetDialogState() override;

    [[nodiscard]] CrmApi* api() const { return m_api; }
    void setApi(CrmApi* api);
    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString& email);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool isSent() const { return m_sent; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString emailError() const { return m_emailError; }

    // Validates the address and sends the request; ignored while one runs.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void apiChanged();
    void emailChanged();
    void stateChanged();

private:
    QCoro::Task<> runSubmit();

    QPointer<CrmApi> m_api;
    QString m_email;
    bool m_busy = false;
    bool m_sent = false;
    QString m_error;
    QString m_emailError;
};

} // namespace veldorn
