/*
 * Both ways of choosing end in one guarded assignment, so an unknown or already current section
 * emits nothing.
 */
#include "shell_navigation.h"

namespace veldorn {

void ShellNavigation::setSection(Section::Key section) {
    if (!sections::fromInt(section) || section == m_section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

void ShellNavigation::chooseBottomBarSlot(int slot) {
    if (const auto section = sections::bottomBarSection(slot))
        setSection(*section);
}

} // namespace veldorn
