#pragma once

#include "cashbox_dialog_state.h"
#include "payment_editor_dialog_state.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The cash section's operations: the cashbox dialog, the payment dialog and the saves they lead to.
// The section's figures and rows are drawn by the section frame.
class CashSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(veldorn::CashboxDialogState* cashboxForm READ cashboxForm NOTIFY cashboxFormChanged)
    Q_PROPERTY(veldorn::PaymentEditorDialogState* paymentForm READ paymentForm NOTIFY paymentFormChanged)

public:
    explicit CashSectionState(QObject* parent = nullptr);
    ~CashSectionState() override;

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] CashboxDialogState* cashboxForm() const { return m_cashboxForm; }
    [[nodiscard]] PaymentEditorDialogState* paymentForm() const { return m_paymentForm; }

    // Runs a command of the section's buttons; false for a command that is not the cash section's.
    Q_INVOKABLE bool run(const QString& command, const QVariant& argument);
    // Opens the cashbox dialog unless the session cannot change data.
    Q_INVOKABLE void addCashbox();
    // Opens the payment dialog with the held cashboxes and orders; with no cashbox to offer it says
    // "Сначала создайте кассу" instead.
    Q_INVOKABLE void addPayment();
    // Saves what the open dialog holds (after its validate() passed); a save that does not succeed
    // asks for the dialog again with the same texts.
    Q_INVOKABLE void acceptCashbox();
    Q_INVOKABLE void acceptPayment();
    Q_INVOKABLE void discardCashbox();
    Q_INVOKABLE void discardPayment();

Q_SIGNALS:
    void sessionChanged();
    void cashboxFormChanged();
    void paymentFormChanged();
    void cashboxDialogRequested();
    void paymentDialogRequested();

private:
    QCoro::Task<> runAcceptCashbox(QPointer<CashboxDialogState> form);
    QCoro::Task<> runAcceptPayment(QPointer<PaymentEditorDialogState> form);
    [[nodiscard]] QStringList takenNames() const;

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QPointer<CashboxDialogState> m_cashboxForm;
    QPointer<PaymentEditorDialogState> m_paymentForm;
};

} // namespace veldorn
