/*
 * Presents an OverviewRows to Qt's views as a list model; setRows replaces the list as a whole
 * inside a model reset, and row texts are read through a cache of one row.
 */
#pragma once

#include "section_overview.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <optional>
#include <utility>
#include <vector>

namespace veldorn {

// The rows of a section's list for a virtualised view (a large order book has 100,000 clients).
class SectionRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SectionState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // Starts above Qt::UserRole, leaving Qt's own roles free; DisplayRole is answered with the
        // title as well.
        TitleRole = Qt::UserRole + 1,
        SubtitleRole,
        IconRole,
        TappableRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    void setRows(OverviewRows rows);
    [[nodiscard]] const OverviewRows& rows() const { return m_rows; }
    [[nodiscard]] int count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const OverviewRow& rowAt(std::size_t i) const;
    static QVariant roleOf(const OverviewRow& row, int role);

    OverviewRows m_rows;
    // Keyed by position alone, so setRows must clear it: row 0 of a new list would otherwise show
    // the old row 0.
    mutable std::optional<std::pair<std::size_t, OverviewRow>> m_lastRead;
};

} // namespace veldorn
