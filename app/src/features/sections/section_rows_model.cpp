#include "section_rows_model.h"

#include "shown_line.h"

namespace veldorn {

void SectionRowsModel::setRows(OverviewRows rows) {
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    m_lastRead.reset();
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
    return roleOf(rowAt(i), role);
}

void SectionRowsModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return;
    const auto i = static_cast<std::size_t>(index.row());
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(roleData.role() == TappableRole ? QVariant(m_rows.isTappable(i))
                                                         : roleOf(rowAt(i), roleData.role()));
}

// A view asks for a row's roles one after another; a made row's texts are made once for them all.
const OverviewRow& SectionRowsModel::rowAt(std::size_t i) const {
    if (!m_lastRead || m_lastRead->first != i)
        m_lastRead.emplace(i, m_rows[i]);
    return m_lastRead->second;
}

QVariant SectionRowsModel::roleOf(const OverviewRow& row, int role) {
    switch (role) {
    // A row shows each text on one line: one of megabytes from the document is cut before the view
    // lays it out.
    case TitleRole:
    case Qt::DisplayRole:
        return shownLine(row.title);
    case SubtitleRole:
        return shownLine(row.subtitle);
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
