#include "orders_list_model.h"

#include "order_display.h"
#include "qt_text.h"

#include <veldorn/domain/money.h>
#include <veldorn/domain/order_status.h>

namespace veldorn {

void OrdersListModel::setRows(std::shared_ptr<const OrderBoard> board, std::vector<std::uint32_t> rows,
                              DateTime now) {
    const int before = count();
    beginResetModel();
    m_board = std::move(board);
    m_rows = std::move(rows);
    m_now = now;
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

void OrdersListModel::setNow(DateTime now) {
    const DateTime before = m_now;
    m_now = now;
    if (!m_board || m_board->overdueCount(before) == m_board->overdueCount(now))
        return; // no deadline passed in between, so no flag flips
    int first = -1, last = -1;
    for (int row = 0; row < count(); ++row) {
        const std::uint32_t position = m_rows[static_cast<std::size_t>(row)];
        if (m_board->isOverdueAt(position, before) != m_board->isOverdueAt(position, now)) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // One span: a deadline shared by thousands of scattered rows must not cost a signal each.
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), {OverdueRole});
}

const Order* OrdersListModel::orderAt(int row) const {
    if (!m_board || row < 0 || row >= count())
        return nullptr;
    return &m_board->orders()[m_rows[static_cast<std::size_t>(row)]];
}

int OrdersListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant OrdersListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Order& order = *orderAt(index.row());
    switch (role) {
    case NumberRole:
        return QVariant::fromValue(static_cast<qlonglong>(order.number));
    case DateRole:
        return toQString(formatDate(order.createdAt));
    case StatusRole:
        return toQString(order.status);
    case StatusLabelRole:
        return toQString(statusLabel(order.status));
    case DeadlineRole:
        return order.deadlineAt ? toQString(formatDate(*order.deadlineAt)) : QStringLiteral("Не указан");
    case OverdueRole:
        return isOverdue(order, m_now);
    case ClientNameRole:
        return toQString(order.clientName);
    case ClientPhoneRole:
        return toQString(order.clientPhone);
    case DeviceRole:
    case Qt::DisplayRole:
        return toQString(order.device);
    case MalfunctionRole:
        return toQString(order.malfunction);
    case TechnicianRole:
        return fallbackText(toQString(order.technician));
    case AmountRole:
        return toQString(formatMoney(order.amountKopecks));
    case PaidRole:
        return order.paidKopecks >= order.amountKopecks;
    default:
        return {};
    }
}

QHash<int, QByteArray> OrdersListModel::roleNames() const {
    return {
        {NumberRole, "number"},
        {DateRole, "createdText"},
        {StatusRole, "status"},
        {StatusLabelRole, "statusLabel"},
        {DeadlineRole, "deadlineText"},
        {OverdueRole, "overdue"},
        {ClientNameRole, "clientName"},
        {ClientPhoneRole, "clientPhone"},
        {DeviceRole, "device"},
        {MalfunctionRole, "malfunction"},
        {TechnicianRole, "technician"},
        {AmountRole, "amountText"},
        {PaidRole, "paid"},
    };
}

} // namespace veldorn
