#pragma once

#include "workspace_session.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The save of a dialog's form, the same for every section. A save refused before it is sent says
// why: while another save runs the dialog comes back with what was typed, and a workspace that has
// turned read-only closes it instead. Each form's operation id is made at its first press and kept
// through the session's resends, a conflict and the dialog coming back after a failed save, so
// pressing save again cannot store the record twice; it is forgotten when the save succeeds or the
// form goes (discarded or replaced).
class DialogSave {
public:
    // `owner` is the section state that holds the forms; it outlives what it connects here.
    explicit DialogSave(QObject* owner) : m_owner(owner) {}

    // True when the save may go; otherwise the refusal has been said and `reopen` or `discard` ran.
    [[nodiscard]] static bool admit(WorkspaceSession& session, const std::function<void()>& reopen,
                                    const std::function<void()>& discard);

    // The form's operation id, made at its first press.
    [[nodiscard]] QString operationFor(const QObject* form);
    // A form that takes over from another (the dialog back on newer data, or rebuilt with what was
    // typed) keeps its operation id.
    void carry(const QObject* from, const QObject* to);
    void keep(const QObject* form, QString operationId);

    // Sends the change under the form's operation id; the id is forgotten once saved. The messages
    // and the reopen are the caller's, as the result says.
    QCoro::Task<bool> save(QPointer<WorkspaceSession> session, QPointer<QObject> form,
                           WorkspaceSession::BoardChange change);
    QCoro::Task<bool> save(QPointer<WorkspaceSession> session, QPointer<QObject> form,
                           WorkspaceSession::SnapshotChange change, QString message);

private:
    void forget(const QObject* form) { m_ids.remove(form); }

    QObject* m_owner;
    QHash<const QObject*, QString> m_ids;
};

} // namespace veldorn
