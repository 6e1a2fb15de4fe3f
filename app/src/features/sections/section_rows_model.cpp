#include "section_rows_model.h"

namespace veldorn {

void SectionRowsModel::setRows(OverviewRows rows) {
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int SectionRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant SectionRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto i = static_cast<std::size_t>(index.row());
    if (role == TappableRole)
        return m_rows.isTappable(i);
    const OverviewRow row = m_rows[i];
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case IconRole:
        return row.icon;
    default:
        return {};
    }
}

QHash<int, QByteArray> SectionRowsModel::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {IconRole, "icon"}, {TappableRole, "tappable"}};
}

} // namespace veldorn
