#pragma once

#include "stock_item_dialog_state.h"
#include "stock_movement_dialog_state.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The stock section's operations: the add dialog and the movement dialog of one item, and the saves
// they lead to. The section's figures and rows are drawn by the section frame.
class StockSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(veldorn::StockItemDialogState* itemForm READ itemForm NOTIFY itemFormChanged)
    Q_PROPERTY(veldorn::StockMovementDialogState* movementForm READ movementForm NOTIFY movementFormChanged)

public:
    explicit StockSectionState(QObject* parent = nullptr);
    ~StockSectionState() override;

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] StockItemDialogState* itemForm() const { return m_itemForm; }
    [[nodiscard]] StockMovementDialogState* movementForm() const { return m_movementForm; }

    // Runs a command of the section's button or rows; false for a command that is not the stock's.
    Q_INVOKABLE bool run(const QString& command, const QVariant& argument);
    // Opens the add dialog unless the session cannot change data.
    Q_INVOKABLE void addStockItem();
    // Opens the movement dialog for the catalogue entry at `position`, as the held document has it,
    // unless the session cannot change data or that entry cannot be moved.
    Q_INVOKABLE void changeStockItem(int position);
    // Saves what the open dialog holds (after its validate() passed); a save that does not succeed
    // asks for the dialog again with the same texts. A movement the stored item cannot take is said
    // in the message bar and nothing is saved.
    Q_INVOKABLE void acceptStockItem();
    Q_INVOKABLE void acceptMovement();
    Q_INVOKABLE void discardStockItem();
    Q_INVOKABLE void discardMovement();

Q_SIGNALS:
    void sessionChanged();
    void itemFormChanged();
    void movementFormChanged();
    void stockItemDialogRequested();
    void movementDialogRequested();

private:
    QCoro::Task<> runAcceptStockItem(QPointer<StockItemDialogState> form);
    QCoro::Task<> runAcceptMovement(QPointer<StockMovementDialogState> form);
    // Shows why a save cannot start now, when it cannot; true when refused so.

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QPointer<StockItemDialogState> m_itemForm;
    QPointer<StockMovementDialogState> m_movementForm;
};

} // namespace veldorn
