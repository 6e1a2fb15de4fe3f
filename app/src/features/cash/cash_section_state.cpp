#include "cash_section_state.h"

#include "cash_section.h"
#include "qt_text.h"
#include "save_conflict.h"

#include <veldorn/domain/cash.h>
#include <veldorn/domain/json_fields.h>

namespace veldorn {

CashSectionState::CashSectionState(QObject* parent) : QObject(parent) {}

CashSectionState::~CashSectionState() = default;

void CashSectionState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

bool CashSectionState::run(const QString& command, const QVariant&) {
    if (command == kAddPaymentCommand)
        addPayment();
    else if (command == kAddCashboxCommand)
        addCashbox();
    else
        return false;
    return true;
}

QStringList CashSectionState::takenNames() const {
    QStringList names;
    const auto document =
        m_session && m_session->board() ? m_session->board()->workspace().snapshot() : nullptr;
    if (document)
        for (const std::string& name : cash::cashboxNames(*document))
            names.append(toQString(fields::trimmed(name)));
    return names;
}

void CashSectionState::addCashbox() {
    if (!m_session || !m_session->canChange())
        return;
    if (m_cashboxForm)
        m_cashboxForm->deleteLater();
    m_cashboxForm = new CashboxDialogState(takenNames(), this);
    Q_EMIT cashboxFormChanged();
    Q_EMIT cashboxDialogRequested();
}

void CashSectionState::addPayment() {
    if (!m_session || !m_session->canChange())
        return;
    const auto board = m_session->board();
    const auto document = board->workspace().snapshot();
    QStringList names;
    if (document)
        for (const std::string& name : cash::cashboxNames(*document))
            names.append(toQString(name));
    if (names.isEmpty()) {
        m_session->showActionMessage(QStringLiteral("Сначала создайте кассу"));
        return;
    }
    if (m_paymentForm)
        m_paymentForm->deleteLater();
    m_paymentForm = new PaymentEditorDialogState(std::move(names), board, m_session->userName(), this);
    Q_EMIT paymentFormChanged();
    Q_EMIT paymentDialogRequested();
}

// While another save runs the dialog comes back with what was typed; a workspace that has turned
// read-only stays so, and the dialog closes instead.
void CashSectionState::acceptCashbox() {
    if (!m_cashboxForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT cashboxDialogRequested(); }, [this] { discardCashbox(); }))
        runAcceptCashbox(m_cashboxForm);
}

void CashSectionState::acceptPayment() {
    if (!m_paymentForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT paymentDialogRequested(); }, [this] { discardPayment(); }))
        runAcceptPayment(m_paymentForm);
}

void CashSectionState::discardCashbox() {
    if (m_cashboxForm)
        m_cashboxForm->deleteLater();
    m_cashboxForm = nullptr;
    Q_EMIT cashboxFormChanged();
}

void CashSectionState::discardPayment() {
    if (m_paymentForm)
        m_paymentForm->deleteLater();
    m_paymentForm = nullptr;
    Q_EMIT paymentFormChanged();
}

QCoro::Task<> CashSectionState::runAcceptCashbox(QPointer<CashboxDialogState> form) {
    QPointer<CashSectionState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    // A cashbox of that name may have been saved since the dialog opened.
    form->setTaken(takenNames());
    if (!form->validate()) {
        Q_EMIT cashboxDialogRequested();
        co_return;
    }
    auto cashbox = std::make_shared<const json::object>(form->buildCashbox(session->now()));
    // Saved again over a newer version, it must still be the only cashbox of its name.
    WorkspaceSession::SnapshotChange change = [cashbox,
                                               name = form->trimmedName()](const json::object& held) {
        if (cash::hasCashboxNamed(held, name.toStdString()))
            throw SaveConflict(QStringLiteral("Кассу «%1» тем временем создал другой сотрудник").arg(name));
        return cash::addCashbox(held, *cashbox);
    };
    const bool saved =
        co_await m_dialogSave.save(session, form.get(), std::move(change), QStringLiteral("Касса создана"));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_cashboxForm)
            discardCashbox();
    } else {
        Q_EMIT cashboxDialogRequested();
    }
}

QCoro::Task<> CashSectionState::runAcceptPayment(QPointer<PaymentEditorDialogState> form) {
    QPointer<CashSectionState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    auto payment = std::make_shared<const json::object>(form->buildPayment(session->now()));
    // Payment, cashbox balance and order payment travel in one document, accepted or refused together.
    // It relies only on its cashbox still being there: the balance and the paid amount it raises are
    // the ones it finds.
    const QString cashbox = form->cashbox();
    // Said as record changes (the payment, its cashboxes, the order it pays): the document is read,
    // not copied.
    WorkspaceSession::BoardChange change = [payment, cashbox](const OrderBoard& board) {
        const std::shared_ptr<const json::object> held = board.workspace().snapshot();
        if (!held)
            throw ApiException(QStringLiteral("Сервер вернул некорректные данные"));
        if (!cash::hasCashboxNamed(*held, cashbox.toStdString()))
            throw SaveConflict(QStringLiteral("Кассы «%1» больше нет: выберите другую кассу").arg(cashbox));
        return WorkspaceSession::ChangeOutcome{{}, QStringLiteral("Платёж сохранён и отражён в кассе"), {}, {},
                                               cash::paymentChanges(*held, *payment)};
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_paymentForm)
            discardPayment();
    } else {
        Q_EMIT paymentDialogRequested();
    }
}

} // namespace veldorn
