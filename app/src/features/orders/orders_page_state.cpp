#include "orders_page_state.h"

#include "api_exception.h"
#include "crm_api.h"
#include "qt_text.h"

#include <veldorn/domain/snapshot.h>

namespace veldorn {

namespace {

const QString kBadData = QStringLiteral("Сервер вернул некорректные данные");

QuickFilter toDomain(OrdersPageState::QuickFilterValue value) {
    switch (value) {
    case OrdersPageState::Overdue:
        return QuickFilter::Overdue;
    case OrdersPageState::Active:
        return QuickFilter::Active;
    case OrdersPageState::Unpaid:
        return QuickFilter::Unpaid;
    case OrdersPageState::All:
        break;
    }
    return QuickFilter::All;
}

} // namespace

json::object withKey(const json::object& document, std::string_view key, json::value value) {
    json::object copy;
    copy.reserve(document.size() + 1);
    bool stored = false;
    for (const auto& entry : document) {
        if (entry.key() == key) {
            copy.emplace(entry.key(), std::move(value));
            stored = true;
        } else {
            copy.emplace(entry.key(), entry.value());
        }
    }
    if (!stored)
        copy.emplace(key, std::move(value));
    return copy;
}

OrdersPageState::OrdersPageState(QObject* parent) : QObject(parent), m_clock(&currentTime) {}

OrdersPageState::~OrdersPageState() = default;

void OrdersPageState::setApi(CrmApi* api) {
    if (m_api == api)
        return;
    m_api = api;
    Q_EMIT apiChanged();
}

QObject* OrdersPageState::apiObject() const {
    return m_api;
}
void OrdersPageState::setApiObject(QObject* api) {
    setApi(qobject_cast<CrmApi*>(api));
}
void OrdersPageState::setClock(std::function<DateTime()> clock) {
    m_clock = std::move(clock);
}

QString OrdersPageState::organizationName() const {
    return m_board ? QString::fromStdString(m_board->workspace().organizationName)
                   : toQString(kDefaultOrganizationName);
}

void OrdersPageState::setSection(const QString& section) {
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

void OrdersPageState::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT filtersChanged();
    refilter();
}

void OrdersPageState::setStatusFilter(const QString& status) {
    if (status == m_statusFilter)
        return;
    m_statusFilter = status;
    Q_EMIT filtersChanged();
    refilter();
}

void OrdersPageState::setQuickFilter(QuickFilterValue filter) {
    if (filter == m_quickFilter)
        return;
    m_quickFilter = filter;
    Q_EMIT filtersChanged();
    refilter();
}

void OrdersPageState::refilter() {
    const DateTime moment = now();
    if (!m_board) {
        m_model.setRows(nullptr, {}, moment);
        return;
    }
    OrderSelection selection;
    if (!m_statusFilter.isEmpty())
        selection.status = m_statusFilter.toStdString();
    selection.typedTerm = m_searchText.toStdString();
    selection.quick = toDomain(m_quickFilter);
    m_model.setRows(m_board, m_board->select(selection, moment), moment);
    const OrderFigures figures = m_board->figures(moment);
    if (figures != m_figures) {
        m_figures = figures;
        Q_EMIT figuresChanged();
    }
}

void OrdersPageState::adopt(std::shared_ptr<const OrderBoard> board) {
    m_board = std::move(board);
    refilter();
    Q_EMIT stateChanged();
}

void OrdersPageState::adoptWorkspace(Workspace workspace) {
    adopt(std::make_shared<const OrderBoard>(std::move(workspace)));
    setLoading(false);
}

void OrdersPageState::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT stateChanged();
}

void OrdersPageState::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT stateChanged();
}

void OrdersPageState::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT stateChanged();
}

void OrdersPageState::showActionMessage(const QString& text) {
    Q_EMIT actionMessage(text);
}

void OrdersPageState::load() {
    loadTask();
}

QCoro::Task<> OrdersPageState::loadTask() {
    QPointer<OrdersPageState> self(this);
    QPointer<CrmApi> api = m_api;
    setLoading(true);
    setError({});
    try {
        if (!api)
            throw ApiException(QStringLiteral("Не удалось загрузить заказы"));
        Workspace workspace = co_await api->loadWorkspace();
        if (!self || !api)
            co_return;
        // Both side loads start before either is awaited, so they run together. Their failures
        // are swallowed: the workspace is shown without them.
        auto appointmentsTask = api->loadAppointments();
        auto teamTask = api->loadTeam();
        std::vector<json::object> appointments;
        json::object team;
        try {
            appointments = co_await std::move(appointmentsTask);
        } catch (const std::exception&) {
            appointments.clear();
        }
        try {
            team = co_await std::move(teamTask);
        } catch (const std::exception&) {
            team.clear();
        }
        auto board = std::make_shared<const OrderBoard>(std::move(workspace));
        if (!self)
            co_return;
        m_appointments = std::move(appointments);
        m_team = std::move(team);
        adopt(std::move(board));
    } catch (const ApiException& failure) {
        if (failure.statusCode() == 401) {
            // The session is gone: back to sign-in, with no message.
            if (self)
                Q_EMIT signOutRequested();
        } else if (self) {
            setError(failure.message());
        }
    } catch (const std::exception& failure) {
        if (self)
            setError(errorText(failure));
    }
    if (self)
        setLoading(false);
}

QCoro::Task<bool> OrdersPageState::saveSnapshot(json::object document, QString message) {
    const SaveOutcome outcome = co_await save(std::move(document), std::move(message));
    co_return outcome == SaveOutcome::Saved;
}

QCoro::Task<OrdersPageState::SaveOutcome> OrdersPageState::save(json::object document, QString message) {
    if (!m_board || m_board->workspace().readOnly || m_saving || !m_api)
        co_return SaveOutcome::Refused;
    QPointer<OrdersPageState> self(this);
    const std::shared_ptr<const OrderBoard> held = m_board;
    setSaving(true);
    try {
        auto sent = std::make_shared<json::object>(std::move(document));
        const std::int64_t version = co_await m_api->saveWorkspace(sent, held->workspace().version);
        // The page parses exactly what it sent, under the new version; nobody else holds the
        // document once the call is over, so it is moved rather than copied when possible.
        json::object answer;
        answer["snapshot"] = sent.use_count() == 1 ? json::value(std::move(*sent)) : json::value(*sent);
        answer["version"] = version;
        answer["readOnly"] = held->workspace().readOnly;
        auto board = std::make_shared<const OrderBoard>(Workspace::fromJson(std::move(answer)));
        if (!self)
            co_return SaveOutcome::Failed;
        adopt(std::move(board));
        setSaving(false);
        showActionMessage(message);
        co_return SaveOutcome::Saved;
    } catch (const ApiException& failure) {
        if (self)
            showActionMessage(failure.message());
    } catch (const std::exception& failure) {
        if (self)
            showActionMessage(errorText(failure));
    }
    if (self)
        setSaving(false);
    co_return SaveOutcome::Failed;
}

QCoro::Task<bool> OrdersPageState::saveNewOrders(std::vector<json::object> records, QString message) {
    if (!m_board || records.empty() || m_saving)
        co_return false;
    const auto document = m_board->workspace().snapshot();
    const json::object& held = *document;
    const json::value* orders = held.if_contains("orders");
    if (!orders || !orders->is_array()) {
        showActionMessage(kBadData);
        co_return false;
    }
    json::array list;
    list.reserve(records.size() + orders->get_array().size());
    for (json::object& record : records)
        list.emplace_back(std::move(record));
    for (const json::value& entry : orders->get_array())
        list.push_back(entry);
    co_return co_await saveSnapshot(withKey(held, "orders", std::move(list)), std::move(message));
}

void OrdersPageState::signOut() {
    runSignOut();
}

QCoro::Task<> OrdersPageState::runSignOut() {
    QPointer<OrdersPageState> self(this);
    try {
        co_await m_api->signOut();
        if (self)
            Q_EMIT signOutRequested();
    } catch (const std::exception&) {
        // Unreachable server: the client has forgotten its cookie; the page stays, with no message.
    }
}

void OrdersPageState::createOrder() {
    if (!canCreate())
        return;
    if (m_newOrderForm)
        m_newOrderForm->deleteLater();
    m_newOrderForm = new NewOrderDialogState(m_board->nextNumber(), m_userName, organizationName(), this);
    Q_EMIT newOrderFormChanged();
    Q_EMIT newOrderDialogRequested();
}

void OrdersPageState::openOrder(int row) {
    const Order* order = m_model.orderAt(row);
    if (!m_board || !order)
        return;
    if (m_editorForm)
        m_editorForm->deleteLater();
    m_editorForm = new OrderEditorDialogState(*order, isReadOnly(), this);
    Q_EMIT editorFormChanged();
    Q_EMIT orderEditorRequested();
}

void OrdersPageState::acceptNewOrder() {
    if (m_newOrderForm)
        runAcceptNewOrder(m_newOrderForm);
}

void OrdersPageState::acceptEditedOrder() {
    if (m_editorForm && !m_editorForm->isReadOnly())
        runAcceptEditedOrder(m_editorForm);
}

void OrdersPageState::discardNewOrder() {
    if (m_newOrderForm)
        m_newOrderForm->deleteLater();
    m_newOrderForm = nullptr;
    Q_EMIT newOrderFormChanged();
}

void OrdersPageState::discardEditor() {
    if (m_editorForm)
        m_editorForm->deleteLater();
    m_editorForm = nullptr;
    Q_EMIT editorFormChanged();
}

QCoro::Task<> OrdersPageState::runAcceptNewOrder(QPointer<NewOrderDialogState> form) {
    QPointer<OrdersPageState> self(this);
    const json::object record = form->buildRecord(now());
    const QString message = QStringLiteral("Заказ №%1 сохранён").arg(form->orderNumber());
    std::vector<json::object> records;
    records.push_back(record);
    const bool saved = co_await saveNewOrders(std::move(records), message);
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

QCoro::Task<> OrdersPageState::runAcceptEditedOrder(QPointer<OrderEditorDialogState> form) {
    QPointer<OrdersPageState> self(this);
    const json::object record = form->buildRecord(now());
    const QString message = QStringLiteral("Заказ №%1 обновлён").arg(form->order().number);
    bool saved = false;
    if (m_board) {
        // The document held now, not when the dialog opened: a save that ended meanwhile is kept.
        const auto document = m_board->workspace().snapshot();
        const json::object& held = *document;
        const json::value* orders = held.if_contains("orders");
        if (!orders || !orders->is_array()) {
            showActionMessage(kBadData);
        } else {
            json::object document = withKey(held, "orders", snapshot::replaceById(held, "orders", record));
            saved = co_await saveSnapshot(std::move(document), message);
        }
    }
    if (!self || !form)
        co_return;
    if (saved) {
        if (form == m_editorForm)
            discardEditor();
    } else {
        Q_EMIT orderEditorRequested();
    }
}

} // namespace veldorn
