#pragma once

#include "csv_import_dialog_state.h"
#include "new_order_dialog_state.h"
#include "order_board.h"
#include "order_editor_dialog_state.h"
#include "orders_list_model.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>
#include <veldorn/domain/json.h>

namespace veldorn {

// The orders section: the board's search text and filters, its four figures and visible list over the
// session's workspace, and the two order dialogs with the saves they lead to.
class OrdersBoardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY figuresChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY figuresChanged)
    Q_PROPERTY(int overdueCount READ overdueCount NOTIFY figuresChanged)
    Q_PROPERTY(int readyCount READ readyCount NOTIFY figuresChanged)
    Q_PROPERTY(int unpaidCount READ unpaidCount NOTIFY figuresChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
    Q_PROPERTY(QString statusFilter READ statusFilter WRITE setStatusFilter NOTIFY filtersChanged)
    Q_PROPERTY(QuickFilterValue quickFilter READ quickFilter WRITE setQuickFilter NOTIFY filtersChanged)
    Q_PROPERTY(veldorn::OrdersListModel* orders READ orders CONSTANT)
    Q_PROPERTY(veldorn::NewOrderDialogState* newOrderForm READ newOrderForm NOTIFY newOrderFormChanged)
    Q_PROPERTY(veldorn::OrderEditorDialogState* editorForm READ editorForm NOTIFY editorFormChanged)
    Q_PROPERTY(veldorn::CsvImportDialogState* csvImportForm READ csvImportForm NOTIFY csvImportFormChanged)

public:
    enum QuickFilterValue { All, Overdue, Active, Unpaid };
    Q_ENUM(QuickFilterValue)

    explicit OrdersBoardState(QObject* parent = nullptr);
    ~OrdersBoardState() override;

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);

    [[nodiscard]] int totalCount() const;
    [[nodiscard]] int activeCount() const { return static_cast<int>(m_figures.active); }
    [[nodiscard]] int overdueCount() const { return static_cast<int>(m_figures.overdue); }
    [[nodiscard]] int readyCount() const { return static_cast<int>(m_figures.ready); }
    [[nodiscard]] int unpaidCount() const { return static_cast<int>(m_figures.unpaid); }
    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    [[nodiscard]] QString statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString& status);
    [[nodiscard]] QuickFilterValue quickFilter() const { return m_quickFilter; }
    void setQuickFilter(QuickFilterValue filter);
    [[nodiscard]] OrdersListModel* orders() { return &m_model; }
    [[nodiscard]] NewOrderDialogState* newOrderForm() const { return m_newOrderForm; }
    [[nodiscard]] OrderEditorDialogState* editorForm() const { return m_editorForm; }
    [[nodiscard]] CsvImportDialogState* csvImportForm() const { return m_csvImportForm; }

    // Opens the new-order dialog (newOrderDialogRequested) unless the session cannot change data.
    Q_INVOKABLE void createOrder();
    // Opens the editor for the order in `row` of the visible list.
    Q_INVOKABLE void openOrder(int row);
    // Saves what the open dialog holds (after its validate() passed). When the save does not succeed
    // the dialog is asked for again with the same texts. A save the session refuses before sending it
    // is explained in the message bar; in a workspace turned read-only the dialog is not asked for again.
    Q_INVOKABLE void acceptNewOrder();
    Q_INVOKABLE void acceptEditedOrder();
    Q_INVOKABLE void discardNewOrder();
    Q_INVOKABLE void discardEditor();

    // Copies every order of the workspace, newest first, to the clipboard as CSV and says how many.
    // It changes nothing, so it runs in a read-only workspace and while a save runs.
    Q_INVOKABLE void exportOrders();
    // Opens the CSV import dialog (csvImportDialogRequested) with the clipboard's text, unless the
    // session cannot change data; then nothing happens and nothing is said.
    Q_INVOKABLE void importOrders();
    // Imports the confirmed text: a text that fails the rules or brings nothing new is only reported;
    // otherwise the new orders are saved in front of the others.
    Q_INVOKABLE void acceptCsvImport();
    Q_INVOKABLE void discardCsvImport();

    // Puts `records` in front of the existing orders and saves.
    QCoro::Task<bool> saveNewOrders(std::vector<json::object> records, QString message);

    // Brings what depends on the time (the overdue figure, the rows' flags, the overdue filter) to the
    // session's clock. The board's timer runs it when the next deadline passes, and at least every
    // kClockCheckMaxMs (a wall clock that jumps is caught up within that time).
    void followClock();
    // When the timer runs next, in ms from the last computation; -1 while it is stopped.
    [[nodiscard]] int msToNextClockCheck() const;

    // However near the next deadline, the timer waits at least the first (a clock that stands still,
    // as in tests, or a timer that fires early must not make it spin), and at most the second.
    static constexpr int kClockCheckMinMs = 1000;
    static constexpr int kClockCheckMaxMs = 60'000;

Q_SIGNALS:
    void sessionChanged();
    void figuresChanged();
    void filtersChanged();
    void newOrderFormChanged();
    void editorFormChanged();
    void newOrderDialogRequested();
    void orderEditorRequested();
    void csvImportFormChanged();
    void csvImportDialogRequested();

private:
    QCoro::Task<> runAcceptNewOrder(QPointer<NewOrderDialogState> form);
    QCoro::Task<> runAcceptEditedOrder(QPointer<OrderEditorDialogState> form);
    QCoro::Task<> runExportOrders();
    QCoro::Task<> runCsvImport(QString text, QString operationId);
    void refilter();
    void armClock(DateTime now);
    void updateFigures(const std::shared_ptr<const OrderBoard>& board, DateTime now);
    [[nodiscard]] OrderSelection selection() const;
    // Shows why a save cannot start now, when it cannot; true when the save was refused so.
    bool refuseSave();
    void followReadOnly();

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QMetaObject::Connection m_workspaceConnection;
    QMetaObject::Connection m_stateConnection;
    QString m_searchText;
    QString m_statusFilter;
    QuickFilterValue m_quickFilter = All;
    OrderFigures m_figures;
    std::shared_ptr<const OrderBoard> m_countedBoard; // the workspace the figures were counted over
    OrdersListModel m_model;
    QTimer m_clockTimer;
    QPointer<NewOrderDialogState> m_newOrderForm;
    QPointer<OrderEditorDialogState> m_editorForm;
    QPointer<CsvImportDialogState> m_csvImportForm;
};

} // namespace veldorn
