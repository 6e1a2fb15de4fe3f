#pragma once

#include "order_board.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>
#include <string>
#include <vector>

namespace veldorn {

// The board's visible list: the selected orders of one OrderBoard, in its order. Texts are made only
// in data(), so only the rows a view shows are ever converted.
//
// A view keeps its place across changes: when the same orders stay listed in the same sequence (a
// save or a refresh that changed no membership, the clock moving on) the rows only report their data
// as changed. Any other change replaces the rows with a reset, announced by rowsAboutToBeReplaced()
// (the view names the rows it shows with markVisibleRows()) and followed by rowsReplaced() with the
// row the view should bring back to where its first shown row was.
class OrdersListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrdersBoardState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NumberRole = Qt::UserRole + 1,
        DateRole,
        StatusRole,
        StatusLabelRole,
        DeadlineRole,
        OverdueRole,
        ClientNameRole,
        ClientPhoneRole,
        DeviceRole,
        MalfunctionRole,
        TechnicianRole,
        AmountRole,
        PaidRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // Shows `rows` (positions into board->orders()); `now` decides which deadlines are overdue.
    void setRows(std::shared_ptr<const OrderBoard> board, std::vector<std::uint32_t> rows, DateTime now);
    // Moves the rows to `now`: the rows whose overdue flag flips are announced with dataChanged, and
    // the list is not reset, so a view keeps its rows and place.
    void setNow(DateTime now);
    [[nodiscard]] const std::vector<std::uint32_t>& rows() const { return m_rows; }
    [[nodiscard]] const Order* orderAt(int row) const;
    // Names the rows a view shows, first to last, while rowsAboutToBeReplaced() is being handled.
    Q_INVOKABLE void markVisibleRows(int first, int last);
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void rowsAboutToBeReplaced();
    // `anchorRow`: the new row of the first marked row that is still listed, or -1 when none is.
    void rowsReplaced(int anchorRow);

private:
    [[nodiscard]] bool sameSequence(const OrderBoard* board, const std::vector<std::uint32_t>& rows) const;
    [[nodiscard]] int anchorRow() const;

    std::shared_ptr<const OrderBoard> m_board;
    std::vector<std::uint32_t> m_rows;
    DateTime m_now;
    std::vector<std::string> m_marked; // ids of the rows a view showed before a replacement
};

} // namespace veldorn
