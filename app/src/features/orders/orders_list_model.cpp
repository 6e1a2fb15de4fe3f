#include "orders_list_model.h"

#include "order_display.h"
#include "qt_text.h"
#include "shown_line.h"

#include <algorithm>
#include <unordered_map>
#include <veldorn/domain/money.h>
#include <veldorn/domain/order_status.h>

namespace veldorn {

void OrdersListModel::setRows(std::shared_ptr<const OrderBoard> board, std::vector<std::uint32_t> rows,
                              DateTime now) {
    if (sameSequence(board.get(), rows)) {
        m_board = std::move(board);
        m_rows = std::move(rows);
        m_now = now;
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(count() - 1));
        return;
    }
    const int before = count();
    m_marked.clear();
    Q_EMIT rowsAboutToBeReplaced();
    beginResetModel();
    m_board = std::move(board);
    m_rows = std::move(rows);
    m_now = now;
    endResetModel();
    const int anchor = anchorRow();
    m_marked.clear();
    if (before != count())
        Q_EMIT countChanged();
    Q_EMIT rowsReplaced(anchor);
}

bool OrdersListModel::sameSequence(const OrderBoard* board, const std::vector<std::uint32_t>& rows) const {
    if (!board || !m_board || rows.size() != m_rows.size())
        return false;
    // The same board: the same positions are the same orders (a keystroke that keeps the rows).
    if (board == m_board.get())
        return rows == m_rows;
    const auto& before = m_board->orders();
    const auto& after = board->orders();
    return std::equal(m_rows.begin(), m_rows.end(), rows.begin(),
                      [&](std::uint32_t a, std::uint32_t b) { return before[a].id == after[b].id; });
}

void OrdersListModel::markVisibleRows(int first, int last) {
    m_marked.clear();
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    for (int row = first; row <= last; ++row)
        m_marked.emplace_back(orderAt(row)->id);
}

int OrdersListModel::anchorRow() const {
    if (m_marked.empty() || !m_board)
        return -1;
    // Rank of each marked id: the earliest marked row still listed wins.
    std::unordered_map<std::string_view, std::size_t> rank;
    for (std::size_t i = 0; i < m_marked.size(); ++i)
        rank.emplace(m_marked[i], i);
    int best = -1;
    std::size_t bestRank = m_marked.size();
    const auto& orders = m_board->orders();
    for (std::size_t row = 0; row < m_rows.size() && bestRank > 0; ++row) {
        const auto found = rank.find(orders[m_rows[row]].id);
        if (found != rank.end() && found->second < bestRank) {
            bestRank = found->second;
            best = static_cast<int>(row);
        }
    }
    return best;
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
    // The order's own texts, each shown on a line or two: one of megabytes is cut before the view
    // lays it out.
    case ClientNameRole:
        return shownLine(order.clientName);
    case ClientPhoneRole:
        return shownLine(order.clientPhone);
    case DeviceRole:
    case Qt::DisplayRole:
        return shownLine(order.device);
    case MalfunctionRole:
        return shownLine(order.malfunction);
    case TechnicianRole:
        return fallbackText(shownLine(order.technician));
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
