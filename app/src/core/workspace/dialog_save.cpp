/*
 * Gates a dialog's save and sends it under an operation id tied to the form's address. A caller
 * goes through admit() first and then save(), which takes the form's id or makes one, awaits the
 * session and drops the id after success; a failed save leaves it for the next press. The ids sit
 * in m_ids, which keep() fills and the form's destruction clears.
 */
#include "dialog_save.h"

namespace veldorn {

bool DialogSave::admit(WorkspaceSession& session, const std::function<void()>& reopen,
                       const std::function<void()>& discard) {
    const QString reason = session.saveRefusal();
    if (reason.isEmpty())
        return true;
    session.showActionMessage(reason);
    if (session.isReadOnly())
        discard();
    else
        reopen();
    return false;
}

QString DialogSave::operationFor(const QObject* form) {
    if (const auto found = m_ids.constFind(form); found != m_ids.constEnd())
        return *found;
    const QString id = WorkspaceSession::newOperationId();
    keep(form, id);
    return id;
}

void DialogSave::keep(const QObject* form, QString operationId) {
    if (!form)
        return;
    // A form that already has an id also has its destroyed connection, so giving it another id
    // must not connect a second time.
    const bool known = m_ids.contains(form);
    m_ids.insert(form, std::move(operationId));
    // Keyed by address: the id must go with its form, before another form can take that address.
    if (!known)
        QObject::connect(form, &QObject::destroyed, m_owner, [this, form] { forget(form); });
}

void DialogSave::carry(const QObject* from, const QObject* to) {
    if (const auto found = m_ids.constFind(from); found != m_ids.constEnd())
        keep(to, *found);
}

QCoro::Task<bool> DialogSave::save(QPointer<WorkspaceSession> session, QPointer<QObject> form,
                                   WorkspaceSession::BoardChange change) {
    if (!session || !form)
        co_return false;
    // The form and the section state may both go while the save is awaited. These guarded pointers
    // are what tells, afterwards, whether the id map and its key may still be touched.
    QPointer<QObject> owner(m_owner);
    const QString id = operationFor(form);
    const bool saved = co_await session->saveChange(std::move(change), id);
    if (saved && owner && form)
        forget(form);
    co_return saved;
}

QCoro::Task<bool> DialogSave::save(QPointer<WorkspaceSession> session, QPointer<QObject> form,
                                   WorkspaceSession::SnapshotChange change, QString message) {
    if (!session || !form)
        co_return false;
    QPointer<QObject> owner(m_owner);
    const QString id = operationFor(form);
    const bool saved = co_await session->saveChange(std::move(change), std::move(message), id);
    if (saved && owner && form)
        forget(form);
    co_return saved;
}

} // namespace veldorn
