#pragma once

#include "workspace_section.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace veldorn {

// The shell's navigation state: the section on screen. The sidebar, the drawer and the bottom bar
// choose through it; filters, search text and data elsewhere are left as they are.
class ShellNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veldorn::Section::Key section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(int bottomBarSlot READ bottomBarSlot NOTIFY sectionChanged)

public:
    using QObject::QObject;

    [[nodiscard]] Section::Key section() const { return m_section; }
    void setSection(Section::Key section);
    // The section's label, which is also its title in the top bar.
    [[nodiscard]] QString title() const { return sections::info(m_section).label; }
    // The bottom bar's highlighted destination.
    [[nodiscard]] int bottomBarSlot() const { return sections::info(m_section).bottomBarSlot; }
    // A choice in the bottom bar; it selects its section even when that section is already shown.
    Q_INVOKABLE void chooseBottomBarSlot(int slot);

Q_SIGNALS:
    void sectionChanged();

private:
    Section::Key m_section = Section::Orders;
};

} // namespace veldorn
