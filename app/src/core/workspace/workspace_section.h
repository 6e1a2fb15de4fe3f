#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <array>
#include <optional>

namespace veldorn {

// The nine sections of the workspace, by a typed key. Everything that tells sections apart (the
// shell, the section frame, the page's body, the tests) goes by the key; the Russian label is only
// ever shown.
namespace Section {
Q_NAMESPACE
QML_ELEMENT
enum Key {
    Orders,
    Booking,
    Clients,
    Cash,
    Stock,
    Reports,
    Spreadsheets,
    Team,
    Settings,
};
Q_ENUM_NS(Key)
} // namespace Section

// One row of the section table.
struct SectionInfo {
    Section::Key key;
    QString label;     // the title in the sidebar and the top bar
    QString icon;      // the name of the glyph in CrmIcons
    QString subtitle;  // under the title in the section frame
    QString emptyText; // the frame's text while the section has no rows (none where it always has)
    int bottomBarSlot; // the bottom bar's destination that stands for the section (4 is "Ещё")
};

namespace sections {
// The sections in the order of the sidebar.
[[nodiscard]] const std::array<SectionInfo, 9>& all();
[[nodiscard]] const SectionInfo& info(Section::Key key);
[[nodiscard]] std::optional<Section::Key> fromInt(int value);
// The bottom bar's five destinations: their labels, and the section each selects.
inline constexpr int kBottomBarSlots = 5;
[[nodiscard]] QString bottomBarLabel(int slot);
[[nodiscard]] std::optional<Section::Key> bottomBarSection(int slot);
} // namespace sections

// The section table for QML.
class SectionCatalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList keys READ keys CONSTANT)
    Q_PROPERTY(QStringList bottomBarLabels READ bottomBarLabels CONSTANT)

public:
    using QObject::QObject;
    [[nodiscard]] QVariantList keys() const;
    [[nodiscard]] QStringList bottomBarLabels() const;
    Q_INVOKABLE QString label(veldorn::Section::Key key) const { return sections::info(key).label; }
    Q_INVOKABLE QString icon(veldorn::Section::Key key) const { return sections::info(key).icon; }
    Q_INVOKABLE QString subtitle(veldorn::Section::Key key) const { return sections::info(key).subtitle; }
    Q_INVOKABLE QString emptyText(veldorn::Section::Key key) const { return sections::info(key).emptyText; }
    Q_INVOKABLE int bottomBarSlot(veldorn::Section::Key key) const {
        return sections::info(key).bottomBarSlot;
    }
    // The section a bottom-bar destination selects; Orders for a slot outside the bar.
    Q_INVOKABLE veldorn::Section::Key bottomBarSection(int slot) const;
};

} // namespace veldorn
