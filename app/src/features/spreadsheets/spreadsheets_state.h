#pragma once

#include "name_dialog_state.h"
#include "spreadsheet_editor_dialog_state.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The operations of the "Таблицы" section: creating a table through the name dialog and editing one in
// the table editor, each saved through the session. A dialog whose save does not succeed is asked for
// again with what the user typed.
class SpreadsheetsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(veldorn::NameDialogState* nameForm READ nameForm NOTIFY nameFormChanged)
    Q_PROPERTY(veldorn::SpreadsheetEditorDialogState* editorForm READ editorForm NOTIFY editorFormChanged)

public:
    explicit SpreadsheetsState(QObject* parent = nullptr);

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] NameDialogState* nameForm() const { return m_nameForm; }
    [[nodiscard]] SpreadsheetEditorDialogState* editorForm() const { return m_editorForm; }

    // Runs a command of the section's frame; false for a command of another section.
    Q_INVOKABLE bool run(const QString& name, const QVariant& argument);
    // Opens the name dialog for a new table, unless the session cannot change data.
    Q_INVOKABLE void addSpreadsheet();
    // Opens the editor for the entry at `position` of the document's "spreadsheets", when it can be
    // read and the session can change data.
    Q_INVOKABLE void editSpreadsheet(int position);
    // Saves what the dialog holds (after its validate() or save() passed).
    Q_INVOKABLE void acceptName();
    Q_INVOKABLE void acceptEditor();
    Q_INVOKABLE void discardName();
    Q_INVOKABLE void discardEditor();

Q_SIGNALS:
    void sessionChanged();
    void nameFormChanged();
    void editorFormChanged();
    void nameDialogRequested();
    void editorRequested();

private:
    QCoro::Task<> runAcceptName(QPointer<NameDialogState> form);
    QCoro::Task<> runAcceptEditor(QPointer<SpreadsheetEditorDialogState> form);
    // Shows why a save cannot start now, when it cannot; true when it was refused so.

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QPointer<NameDialogState> m_nameForm;
    QPointer<SpreadsheetEditorDialogState> m_editorForm;
};

} // namespace veldorn
