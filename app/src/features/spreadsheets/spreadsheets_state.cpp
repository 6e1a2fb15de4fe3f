/*
 * Carries a table dialog from opening to the finished save. Opening makes a form owned by this
 * object and asks the view to show it; once the form's own validate or save has passed, accept
 * goes through DialogSave::admit and starts a coroutine that saves a change to the workspace
 * document. Success discards the form, failure requests the dialog again. A dialog or this object
 * may go away during the wait, so forms and session are held by QPointer and tested again
 * afterwards.
 */
#include "spreadsheets_state.h"

#include "change_facts.h"
#include "spreadsheets_section.h"

#include <veldorn/domain/snapshot.h>
#include <veldorn/domain/spreadsheet.h>

namespace veldorn {

SpreadsheetsState::SpreadsheetsState(QObject* parent) : QObject(parent) {}

void SpreadsheetsState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

bool SpreadsheetsState::run(const QString& name, const QVariant& argument) {
    if (name == kAddSpreadsheetCommand)
        addSpreadsheet();
    else if (name == kEditSpreadsheetCommand)
        editSpreadsheet(argument.toInt());
    else
        return false;
    return true;
}

void SpreadsheetsState::addSpreadsheet() {
    if (!m_session || !m_session->canChange())
        return;
    // Deleted once control returns to the event loop, so code still using the old form can finish;
    // the pointer moves to the new form at once.
    if (m_nameForm)
        m_nameForm->deleteLater();
    m_nameForm = new NameDialogState(QStringLiteral("Новая таблица"), QStringLiteral("Название *"),
                                     QStringLiteral("Новая таблица"), this);
    Q_EMIT nameFormChanged();
    Q_EMIT nameDialogRequested();
}

void SpreadsheetsState::editSpreadsheet(int position) {
    if (!m_session || !m_session->canChange() || position < 0)
        return;
    const json::array& tables = snapshot::list(*m_session->board()->workspace().snapshot(), "spreadsheets");
    // The list is read now, so a position taken from an earlier, longer list ends here.
    if (static_cast<std::size_t>(position) >= tables.size())
        return;
    const json::value& entry = tables[static_cast<std::size_t>(position)];
    // An entry can be any JSON value; get_object below depends on this check having accepted it.
    const auto size = spreadsheet::openableSheetSize(entry);
    if (!size)
        return;
    if (m_editorForm)
        m_editorForm->deleteLater();
    // The editor keeps this clock, so it holds the session weakly and falls back to currentTime
    // once the session is gone.
    QPointer<WorkspaceSession> session = m_session;
    m_editorForm = new SpreadsheetEditorDialogState(
        entry.get_object(), *size, [session] { return session ? session->now() : currentTime(); }, this);
    Q_EMIT editorFormChanged();
    Q_EMIT editorRequested();
}

// As the order dialogs do: a save refused before it is sent says why, and the dialog comes back with
// what was typed unless the workspace has turned read-only.
void SpreadsheetsState::acceptName() {
    if (!m_nameForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT nameDialogRequested(); }, [this] { discardName(); }))
        runAcceptName(m_nameForm);
}

void SpreadsheetsState::acceptEditor() {
    if (!m_editorForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT editorRequested(); }, [this] { discardEditor(); }))
        runAcceptEditor(m_editorForm);
}

void SpreadsheetsState::discardName() {
    if (m_nameForm)
        m_nameForm->deleteLater();
    m_nameForm = nullptr;
    Q_EMIT nameFormChanged();
}

void SpreadsheetsState::discardEditor() {
    if (m_editorForm)
        m_editorForm->deleteLater();
    m_editorForm = nullptr;
    Q_EMIT editorFormChanged();
}

// The form comes as its own QPointer because m_nameForm may point to another dialog by the time
// the save ends.
QCoro::Task<> SpreadsheetsState::runAcceptName(QPointer<NameDialogState> form) {
    QPointer<SpreadsheetsState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    const DateTime now = session->now();
    const QString title = form->name();
    // Built once before the wait from a single reading of the clock, so the change adds this same
    // record whenever it is run.
    const json::object record =
        spreadsheet::makeSpreadsheet(title.toStdString(), std::to_string(now.micros), now);
    WorkspaceSession::SnapshotChange change = [record](const json::object& held) {
        return spreadsheet::addSpreadsheet(held, record);
    };
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change),
                                                  QStringLiteral("Таблица «%1» создана").arg(title));
    // No member may be touched before this check, as this object can be destroyed during the wait.
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_nameForm)
            discardName();
    } else {
        Q_EMIT nameDialogRequested();
    }
}

QCoro::Task<> SpreadsheetsState::runAcceptEditor(QPointer<SpreadsheetEditorDialogState> form) {
    QPointer<SpreadsheetsState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    // Applied to the document held when the save starts (a table saved meanwhile under another id is
    // kept), relying on this table being as the editor opened it.
    WorkspaceSession::SnapshotChange change = [record = form->document(), opened = form->opened(),
                                               id = form->id(),
                                               title = form->title()](const json::object& held) {
        // A table without an identifier cannot be told apart from the others: nothing to rely on.
        if (!id.empty())
            change_facts::requireUnchanged(
                change_facts::findById(held, "spreadsheets", id), opened,
                QStringLiteral("Таблицу «%1» тем временем изменил другой сотрудник: "
                               "проверьте её и сохраните ещё раз")
                    .arg(title));
        return spreadsheet::editSpreadsheet(held, record);
    };
    const bool saved =
        co_await m_dialogSave.save(session, form.get(), std::move(change), QStringLiteral("Таблица сохранена"));
    if (!self || !form)
        co_return;
    if (saved) {
        // Another editor may have been opened meanwhile; that one is left alone.
        if (form == m_editorForm)
            discardEditor();
        co_return;
    }
    // Back with what was typed, on the table as the workspace now holds it.
    if (form == m_editorForm && session && session->board() && session->board()->workspace().snapshot()) {
        const json::object* newer =
            change_facts::findById(*session->board()->workspace().snapshot(), "spreadsheets", form->id());
        const auto size = newer ? spreadsheet::openableSheetSize(json::value(*newer)) : std::nullopt;
        // Without a newer readable version the same form goes back with its edits. Rebasing
        // matters when the record differs, because a save is checked against what the form was
        // opened on.
        if (newer && size && *newer != form->opened()) {
            // The new form's opened() is the newer record, so the next attempt relies on that
            // version. Its document() stays empty until save() passes on it.
            m_editorForm = form->rebasedOn(*newer, *size, this);
            m_dialogSave.carry(form, m_editorForm);
            form->deleteLater();
            Q_EMIT editorFormChanged();
        }
    }
    Q_EMIT editorRequested();
}

} // namespace veldorn
