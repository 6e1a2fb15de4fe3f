#include "orders_board_state.h"

#include "api_exception.h"
#include "off_thread.h"
#include "order_csv_exchange.h"
#include "order_operations.h"
#include "workspace_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

namespace {

QuickFilter toDomain(OrdersBoardState::QuickFilterValue value) {
    switch (value) {
    case OrdersBoardState::Overdue:
        return QuickFilter::Overdue;
    case OrdersBoardState::Active:
        return QuickFilter::Active;
    case OrdersBoardState::Unpaid:
        return QuickFilter::Unpaid;
    case OrdersBoardState::All:
        break;
    }
    return QuickFilter::All;
}

} // namespace

OrdersBoardState::OrdersBoardState(QObject* parent) : QObject(parent) {
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &OrdersBoardState::followClock);
}

OrdersBoardState::~OrdersBoardState() = default;

void OrdersBoardState::setSession(WorkspaceSession* session) {
    if (m_session == session)
        return;
    QObject::disconnect(m_workspaceConnection);
    QObject::disconnect(m_stateConnection);
    m_session = session;
    if (session) {
        m_workspaceConnection =
            connect(session, &WorkspaceSession::workspaceChanged, this, &OrdersBoardState::refilter);
        m_stateConnection =
            connect(session, &WorkspaceSession::stateChanged, this, &OrdersBoardState::followReadOnly);
    }
    Q_EMIT sessionChanged();
    refilter();
}

int OrdersBoardState::totalCount() const {
    const auto board = m_session ? m_session->board() : nullptr;
    return board ? static_cast<int>(board->orders().size()) : 0;
}

void OrdersBoardState::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT filtersChanged();
    refilter();
}

void OrdersBoardState::setStatusFilter(const QString& status) {
    if (status == m_statusFilter)
        return;
    m_statusFilter = status;
    Q_EMIT filtersChanged();
    refilter();
}

void OrdersBoardState::setQuickFilter(QuickFilterValue filter) {
    if (filter == m_quickFilter)
        return;
    m_quickFilter = filter;
    Q_EMIT filtersChanged();
    refilter();
}

OrderSelection OrdersBoardState::selection() const {
    OrderSelection selection;
    if (!m_statusFilter.isEmpty())
        selection.status = m_statusFilter.toStdString();
    selection.typedTerm = m_searchText.toStdString();
    selection.quick = toDomain(m_quickFilter);
    return selection;
}

void OrdersBoardState::refilter() {
    const auto board = m_session ? m_session->board() : nullptr;
    const DateTime moment = m_session ? m_session->now() : currentTime();
    if (!board) {
        m_clockTimer.stop();
        m_model.setRows(nullptr, {}, moment);
        m_figures = {};
        m_countedBoard = nullptr;
        Q_EMIT figuresChanged();
        return;
    }
    m_model.setRows(board, board->select(selection(), moment), moment);
    updateFigures(board, moment);
    armClock(moment);
}

void OrdersBoardState::updateFigures(const std::shared_ptr<const OrderBoard>& board, DateTime now) {
    // The total changes only with the workspace; the four figures with it or with the time.
    const OrderFigures figures = board->figures(now);
    if (figures != m_figures || board != m_countedBoard) {
        m_figures = figures;
        m_countedBoard = board;
        Q_EMIT figuresChanged();
    }
}

void OrdersBoardState::followClock() {
    const auto board = m_session ? m_session->board() : nullptr;
    if (!board)
        return;
    const DateTime moment = m_session->now();
    // When as many orders are overdue as at the last computation, they are the same ones: only the
    // moment moves on.
    if (board == m_countedBoard && board->overdueCount(moment) == m_figures.overdue) {
        m_model.setNow(moment);
        armClock(moment);
        return;
    }
    // Only the overdue filter can change the rows; otherwise some rows' flags change. Either way the
    // list is reset only when its rows differ.
    std::vector<std::uint32_t> rows;
    if (m_quickFilter == Overdue)
        rows = board->select(selection(), moment);
    if (m_quickFilter == Overdue && rows != m_model.rows())
        m_model.setRows(board, std::move(rows), moment);
    else
        m_model.setNow(moment);
    updateFigures(board, moment);
    armClock(moment);
}

void OrdersBoardState::armClock(DateTime now) {
    const auto board = m_session ? m_session->board() : nullptr;
    if (!board) {
        m_clockTimer.stop();
        return;
    }
    std::int64_t waitMs = kClockCheckMaxMs;
    if (const auto next = board->nextOverdueChange(now))
        waitMs = std::clamp<std::int64_t>((next->micros - now.micros + 999) / 1000, kClockCheckMinMs,
                                          kClockCheckMaxMs);
    m_clockTimer.start(static_cast<int>(waitMs));
}

int OrdersBoardState::msToNextClockCheck() const {
    return m_clockTimer.isActive() ? m_clockTimer.interval() : -1;
}

QCoro::Task<bool> OrdersBoardState::saveNewOrders(std::vector<json::object> records, QString message) {
    if (!m_session || !m_session->board() || records.empty() || m_session->isSaving())
        co_return false;
    auto added = std::make_shared<const std::vector<json::object>>(std::move(records));
    // Named before the co_await: the compiler mishandles a lambda that is a temporary of it.
    WorkspaceSession::SnapshotChange change = [added](const json::object& held) {
        return order_operations::withNewOrders(held, *added);
    };
    co_return co_await m_session->saveChange(std::move(change), std::move(message));
}

void OrdersBoardState::createOrder() {
    if (!m_session || !m_session->canChange())
        return;
    if (m_newOrderForm)
        m_newOrderForm->deleteLater();
    m_newOrderForm = new NewOrderDialogState(m_session->board()->nextNumber(), m_session->userName(),
                                             m_session->organizationName(), this);
    Q_EMIT newOrderFormChanged();
    Q_EMIT newOrderDialogRequested();
}

void OrdersBoardState::openOrder(int row) {
    const Order* order = m_model.orderAt(row);
    if (!m_session || !m_session->hasWorkspace() || !order)
        return;
    if (m_editorForm)
        m_editorForm->deleteLater();
    m_editorForm = new OrderEditorDialogState(*order, m_session->isReadOnly(), this);
    Q_EMIT editorFormChanged();
    Q_EMIT orderEditorRequested();
}

bool OrdersBoardState::refuseSave() {
    const QString reason = m_session->saveRefusal();
    if (reason.isEmpty())
        return false;
    m_session->showActionMessage(reason);
    return true;
}

// A save refused before it is sent says why. While another save runs the dialog comes back with what
// was typed, to be saved once that one ends; a workspace that has turned read-only stays so, and the
// dialog closes instead of coming back on every press.
void OrdersBoardState::acceptNewOrder() {
    if (!m_newOrderForm || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT newOrderDialogRequested(); }, [this] { discardNewOrder(); }))
        runAcceptNewOrder(m_newOrderForm);
}

void OrdersBoardState::acceptEditedOrder() {
    if (!m_editorForm || m_editorForm->isReadOnly() || !m_session)
        return;
    if (DialogSave::admit(
            *m_session, [this] { Q_EMIT orderEditorRequested(); }, [this] { discardEditor(); }))
        runAcceptEditedOrder(m_editorForm);
}

// A refresh can turn the workspace read-only under an open editor: it turns read-only too, and says why.
void OrdersBoardState::followReadOnly() {
    if (!m_editorForm || m_editorForm->isReadOnly() || !m_session || !m_session->isReadOnly())
        return;
    m_editorForm->makeReadOnly();
    refuseSave();
}

void OrdersBoardState::discardNewOrder() {
    if (m_newOrderForm)
        m_newOrderForm->deleteLater();
    m_newOrderForm = nullptr;
    Q_EMIT newOrderFormChanged();
}

void OrdersBoardState::discardEditor() {
    if (m_editorForm)
        m_editorForm->deleteLater();
    m_editorForm = nullptr;
    Q_EMIT editorFormChanged();
}

QCoro::Task<> OrdersBoardState::runAcceptNewOrder(QPointer<NewOrderDialogState> form) {
    QPointer<OrdersBoardState> self(this);
    if (!m_session)
        co_return;
    // The number is the next free one of the workspace the save meets, which the message names.
    WorkspaceSession::BoardChange change =
        order_operations::addOrder(form->recordMaker(form->saveTime(m_session->now())));
    const bool saved = co_await m_dialogSave.save(m_session, form.get(), std::move(change));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_newOrderForm)
            discardNewOrder();
    } else {
        // What the user typed is not lost: the dialog comes back with it.
        Q_EMIT newOrderDialogRequested();
    }
}

QCoro::Task<> OrdersBoardState::runAcceptEditedOrder(QPointer<OrderEditorDialogState> form) {
    QPointer<OrdersBoardState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    if (!session)
        co_return;
    WorkspaceSession::BoardChange change =
        order_operations::editOrder(form->order(), form->recordBuilder(session->now()));
    const bool saved = co_await m_dialogSave.save(session, form.get(), std::move(change));
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_editorForm)
            discardEditor();
        co_return;
    }
    // Back with what was typed, on the order as the workspace now holds it: after someone else saved
    // it, the fields the user left alone show their change, and the next save relies on it.
    if (form == m_editorForm && session)
        if (const auto board = session->board())
            for (const Order& order : board->orders())
                if (order.id == form->order().id && !order.id.empty()) {
                    m_editorForm = form->rebasedOn(order, this);
                    m_dialogSave.carry(form, m_editorForm);
                    form->deleteLater();
                    Q_EMIT editorFormChanged();
                    break;
                }
    Q_EMIT orderEditorRequested();
}

void OrdersBoardState::exportOrders() {
    runExportOrders();
}

QCoro::Task<> OrdersBoardState::runExportOrders() {
    QPointer<OrdersBoardState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    const std::shared_ptr<const OrderBoard> board = session ? session->board() : nullptr;
    if (!board)
        co_return;
    // About 0.1 s for 100,000 orders (veldorn-client-bench): the text is made, and decoded, off the UI
    // thread.
    auto makeText = [board] { return QString::fromStdString(exportBoardCsv(*board)); };
    const QString text = co_await runOffThread(std::move(makeText));
    if (!self || !session)
        co_return;
    QGuiApplication::clipboard()->setText(text);
    session->showActionMessage(
        QStringLiteral("CSV с %1 заказами скопирован в буфер").arg(board->orders().size()));
}

void OrdersBoardState::importOrders() {
    if (!m_session || !m_session->canChange())
        return;
    if (m_csvImportForm)
        m_csvImportForm->deleteLater();
    // A clipboard without text gives an empty QString, which is the empty text.
    m_csvImportForm = new CsvImportDialogState(QGuiApplication::clipboard()->text(), this);
    Q_EMIT csvImportFormChanged();
    Q_EMIT csvImportDialogRequested();
}

void OrdersBoardState::acceptCsvImport() {
    if (!m_csvImportForm)
        return;
    QString text = m_csvImportForm->text();
    QString operationId = m_dialogSave.operationFor(m_csvImportForm);
    discardCsvImport();
    runCsvImport(std::move(text), std::move(operationId));
}

void OrdersBoardState::discardCsvImport() {
    if (m_csvImportForm)
        m_csvImportForm->deleteLater();
    m_csvImportForm = nullptr;
    Q_EMIT csvImportFormChanged();
}

QCoro::Task<> OrdersBoardState::runCsvImport(QString text, QString operationId) {
    QPointer<OrdersBoardState> self(this);
    QPointer<WorkspaceSession> session = m_session;
    std::shared_ptr<const OrderBoard> board = session ? session->board() : nullptr;
    if (!board)
        co_return;
    const DateTime now = session->now();
    const std::string manager = session->userName().toStdString();
    const std::string location = session->organizationName().toStdString();
    auto csv = std::make_shared<const QString>(text);
    CsvImportPlan plan;
    // The numbers in use are those of the workspace held when the plan is made; a save or a reload
    // that lands meanwhile brings new ones, and the plan is made again over them.
    for (;;) {
        auto makePlan = [board, csv, now, manager, location] {
            return planBoardCsvImport(*board, csv->toStdString(), now, manager, location);
        };
        plan = co_await runOffThread(std::move(makePlan));
        if (!self || !session)
            co_return;
        const auto held = session->board();
        if (!held || held == board)
            break;
        board = held;
    }
    if (plan.outcome != CsvImportPlan::Outcome::Import) {
        session->showActionMessage(QString::fromStdString(plan.message));
        co_return;
    }
    if (refuseSave())
        co_return;
    // Planned again, by the same rules, on whatever workspace the save meets other than this one.
    order_operations::CsvImport import{std::make_shared<const std::string>(csv->toStdString()), now, manager,
                                       location};
    WorkspaceSession::BoardChange change = order_operations::importOrders(
        std::move(import), board, std::move(plan.orders), QString::fromStdString(plan.message));
    const bool saved = co_await session->saveChange(std::move(change), operationId);
    if (saved || !self || m_csvImportForm)
        co_return;
    // A failed save brings the dialog back with the text and the import's operation id, so pressing
    // import again cannot store its orders twice.
    m_csvImportForm = new CsvImportDialogState(text, this);
    m_dialogSave.keep(m_csvImportForm, operationId);
    Q_EMIT csvImportFormChanged();
    Q_EMIT csvImportDialogRequested();
}

} // namespace veldorn
