#pragma once

#include "order_board.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>
#include <vector>

namespace veldorn {

// The payment dialog's "Заказ" choices over the whole order book: "Без привязки к заказу" first, then
// one entry per order in the board's order (newest first), narrowed by a typed term the way the
// board's search narrows (number, client, phone, device, serial number, malfunction). A row's text
// is made only when the view asks for it, so a hundred thousand orders cost one list of positions.
class OrderPickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PaymentEditorDialogState")
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { LabelRole = Qt::UserRole + 1, NumberRole, TiedRole };

    explicit OrderPickerModel(std::shared_ptr<const OrderBoard> board, QObject* parent = nullptr);

    [[nodiscard]] QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The order of a row; none for the first row ("no order") and for a row outside the list.
    [[nodiscard]] const Order* orderAt(int row) const;
    // The text of a choice: "Без привязки к заказу", or "№" + number + ": " + client.
    [[nodiscard]] static QString labelOf(const Order* order);

Q_SIGNALS:
    void filterTextChanged();
    void countChanged();

private:
    std::shared_ptr<const OrderBoard> m_board;
    QString m_filterText;
    std::vector<std::uint32_t> m_matches; // positions into the board's orders, newest first
};

} // namespace veldorn
