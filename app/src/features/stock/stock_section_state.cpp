/*
 * Opens the two stock dialogs and saves what they hold through the session. A command makes a form
 * owned by this object, announces it and asks for its dialog; accepting passes DialogSave::admit()
 * and starts a coroutine that awaits the save. Success discards the form, while failure asks for
 * the dialog again with the typed values kept. The user may open another form during that wait, so
 * the coroutines compare theirs with the current one before discarding or replacing it.
 */
#include "stock_section_state.h"

#include "change_facts.h"
#include "qt_text.h"
#include "stock_section.h"

#include <veldorn/domain/snapshot.h>

namespace veldorn {

StockSectionState::StockSectionState(QObject* parent) : QObject(parent) {}

StockSectionState::~StockSectionState() = default;

void StockSectionState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

// True means that the command belongs to this section, not that a dialog opened: the methods
// called may still decline.
bool StockSectionState::run(const QString& command, const QVariant& argument) {
    if (command == kAddStockItemCommand)
        addStockItem();
    else if (command == kChangeStockItemCommand)
        changeStockItem(argument.toInt());
    else
        return false;
    return true;
}

void StockSectionState::addStockItem() {
    if (!m_session || !m_session->canChange())
        return;
    // Deletion waits for the event loop, as the view may still be using the old form.
    if (m_itemForm)
        m_itemForm->deleteLater();
    m_itemForm = new StockItemDialogState(this);
    // The new form is announced before the dialog is requested, so the dialog opens on it and not
    // on the old one.
    Q_EMIT itemFormChanged();
    Q_EMIT stockItemDialogRequested();
}

void StockSectionState::changeStockItem(int position) {
    if (!m_session || !m_session->canChange())
        return;
    const auto document = m_session->board()->workspace().snapshot();
    if (!document)
        return;
    const json::array& catalog = snapshot::list(*document, "catalog");
    // The position refers to the catalogue as held now: with three entries, 0 to 2 pass.
    if (position < 0 || static_cast<std::size_t>(position) >= catalog.size())
        return;
    const json::value& entry = catalog[static_cast<std::size_t>(position)];
    // Has to come before get_object() below, which needs an object.
    if (!stock::stockIsMovable(entry))
        return;
    if (m_movementForm)
        m_movementForm->deleteLater();
    // The item as its row showed it, copied out of the document's arena.
    m_movementForm =
        new StockMovementDialogState(json::object(entry.get_object(), json::storage_ptr{}), this);
    Q_EMIT movementFormChanged();
    Q_EMIT movementDialogRequested();
}

// While another save runs the dialog comes back with what was typed; a workspace that has turned
// read-only stays so, and the dialog closes instead.
void StockSectionState::acceptStockItem() {
    if (!m_itemForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT stockItemDialogRequested(); }, [this] { discardStockItem(); }))
        runAcceptStockItem(m_itemForm);
}

void StockSectionState::acceptMovement() {
    if (!m_movementForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT movementDialogRequested(); }, [this] { discardMovement(); }))
        runAcceptMovement(m_movementForm);
}

void StockSectionState::discardStockItem() {
    if (m_itemForm)
        m_itemForm->deleteLater();
    // Cleared before the signal, so bindings that read the form again do not get one about to be
    // deleted.
    m_itemForm = nullptr;
    Q_EMIT itemFormChanged();
}

void StockSectionState::discardMovement() {
    if (m_movementForm)
        m_movementForm->deleteLater();
    m_movementForm = nullptr;
    Q_EMIT movementFormChanged();
}

// The form is passed as a QPointer because it can be deleted while the save is awaited; the
// pointer then reads as null.
QCoro::Task<> StockSectionState::runAcceptStockItem(QPointer<StockItemDialogState> form) {
    QPointer<StockSectionState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    // Built once, before the save, so the change adds the same item with the same identifier
    // however often it is run.
    auto item = std::make_shared<const json::object>(form->buildItem(session->now()));
    WorkspaceSession::SnapshotChange change = [item](const json::object& held) {
        return stock::addStockItem(held, *item);
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change),
                                                  QStringLiteral("Позиция добавлена на склад"));
    // Checked before any member is touched, since this object may be gone after the wait.
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_itemForm)
            discardStockItem();
    } else {
        // What the user typed is not lost: the dialog comes back with it.
        Q_EMIT stockItemDialogRequested();
    }
}

QCoro::Task<> StockSectionState::runAcceptMovement(QPointer<StockMovementDialogState> form) {
    QPointer<StockSectionState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    // One reading of the clock feeds both the timestamp and the stamp, so they name the same
    // instant.
    const DateTime now = session->now();
    auto item = std::make_shared<const json::object>(form->item());
    const stock::StockChange typed = form->change();
    const std::string employee = session->userName().toStdString();
    const std::string occurredAt = formatUtcTimestamp(now), stamp = std::to_string(now.micros);
    // The stored item may already break the rules (a reserve above the quantity): then the movement is
    // refused here, said in the message bar, and nothing is sent.
    try {
        (void)stock::applyStockOperation(employee, *item, occurredAt, typed, stamp);
    } catch (const stock::StockOperationError& refusal) {
        session->showActionMessage(QString::fromUtf8(refusal.what()));
        if (form == m_movementForm)
            discardMovement();
        co_return;
    }
    // The movement relies on the item being as its row showed it: amounts moved on a changed item
    // would be computed from numbers nobody sees.
    const json::value* storedId = item->if_contains("id");
    // An item without a text identifier gets an empty one, which skips both the conflict check and
    // the rebasing below.
    const std::string id =
        storedId && storedId->is_string() ? std::string(storedId->get_string()) : std::string();
    const QString conflict = QStringLiteral("Позицию «%1» тем временем изменил другой сотрудник: "
                                            "проверьте её и сохраните ещё раз")
                                 .arg(QString::fromStdString(snapshot::mapString(*item, "name", "")));
    // Everything is captured by value, so the change depends on neither the form nor this object
    // when the save runs it.
    WorkspaceSession::SnapshotChange change = [item, typed, employee, occurredAt, stamp, id,
                                               conflict](const json::object& held) {
        // If the row showed 10 and a colleague's movement has left 7, this stops the change with
        // the conflict text before any amount is computed.
        if (!id.empty())
            change_facts::requireUnchanged(change_facts::findById(held, "catalog", id), *item, conflict);
        return stock::changeStockItem(held, *item, typed, employee, occurredAt, stamp);
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change),
                                                  QStringLiteral("Складское движение сохранено"));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_movementForm)
            discardMovement();
        co_return;
    }
    // Back with what was typed, on the item as the workspace now holds it.
    if (form == m_movementForm && !id.empty() && session && session->board() &&
        session->board()->workspace().snapshot()) {
        const json::object* newer =
            change_facts::findById(*session->board()->workspace().snapshot(), "catalog", id);
        // An unchanged item means that the save failed for another reason, so the same form
        // returns. One that is gone or no longer movable cannot carry a new form, so the old one
        // stays then too.
        if (newer && *newer != *item && stock::stockIsMovable(json::value(*newer))) {
            m_movementForm = form->rebasedOn(json::object(*newer, json::storage_ptr{}), this);
            // Done while both forms exist, so what the save keeps for the old form passes to its
            // replacement.
            m_dialogSave.carry(form, m_movementForm);
            form->deleteLater();
            Q_EMIT movementFormChanged();
        }
    }
    // Reached after each failed save that still has its form, whether or not it was rebased.
    Q_EMIT movementDialogRequested();
}

} // namespace veldorn
