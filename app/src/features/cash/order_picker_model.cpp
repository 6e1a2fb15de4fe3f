/*
 * Lists one board's orders as positions into its orders and resolves a row only when its data is
 * asked for. Row 0 is the "no order" choice, so row r stands for m_matches[r - 1], a shift that
 * rowCount() and orderAt() must share. A new filter replaces the positions inside a model reset.
 */
#include "order_picker_model.h"

#include "qt_text.h"
#include "shown_line.h"

namespace veldorn {

OrderPickerModel::OrderPickerModel(std::shared_ptr<const OrderBoard> board, QObject* parent)
    : QAbstractListModel(parent), m_board(std::move(board)) {
    if (m_board)
        m_matches = m_board->newestFirst();
}

void OrderPickerModel::setFilterText(const QString& text) {
    if (text == m_filterText)
        return;
    m_filterText = text;
    // Opened before m_matches changes: the positions are replaced as a whole, so indexes held by a
    // view no longer fit.
    beginResetModel();
    if (m_board) {
        OrderSelection selection;
        selection.typedTerm = text.toStdString();
        // The time plays no part without the overdue filter.
        m_matches = m_board->select(selection, DateTime{});
    }
    endResetModel();
    Q_EMIT filterTextChanged();
    Q_EMIT countChanged();
}

int OrderPickerModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children, since the list is flat. The extra row is there even without
    // a board.
    return parent.isValid() ? 0 : static_cast<int>(m_matches.size()) + 1;
}

const Order* OrderPickerModel::orderAt(int row) const {
    // With 3 matches, rows 1 to 3 pass; row 0 is the unmatched choice.
    if (row < 1 || row > static_cast<int>(m_matches.size()) || !m_board)
        return nullptr;
    return &m_board->orders()[m_matches[static_cast<std::size_t>(row - 1)]];
}

QString OrderPickerModel::labelOf(const Order* order) {
    if (!order)
        return QStringLiteral("Без привязки к заказу");
    // A name of megabytes is cut before the list lays it out.
    return QStringLiteral("№%1: %2").arg(order->number).arg(shownLine(order->clientName));
}

QVariant OrderPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Order* order = orderAt(index.row());
    switch (role) {
    case LabelRole:
    case Qt::DisplayRole:
        return labelOf(order);
    case NumberRole:
        return order ? QVariant(static_cast<qlonglong>(order->number)) : QVariant();
    case TiedRole:
        return order != nullptr;
    default:
        return {};
    }
}

QHash<int, QByteArray> OrderPickerModel::roleNames() const {
    return {{LabelRole, "label"}, {NumberRole, "number"}, {TiedRole, "tied"}};
}

} // namespace veldorn
