/*
 * Answers CardRole alone, with the object the subclass's cardObject gives; other roles and rows
 * out of range get an empty QVariant.
 */
#include "card_list_model.h"

namespace veldorn {

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    if (role != CardRole || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    return QVariant::fromValue(cardObject(index.row()));
}

QHash<int, QByteArray> CardListModel::roleNames() const {
    return {{CardRole, QByteArrayLiteral("card")}};
}

} // namespace veldorn
