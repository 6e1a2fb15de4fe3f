/*
 * Checks how a name becomes initials, that the section table agrees with its keys and range, and
 * how the navigation reacts to choices. The navigation tests drive setSection and
 * chooseBottomBarSlot, then read back section, title and slot, which all derive from the one
 * stored section. A signal spy shows that refused choices stay silent.
 */
#include "avatar_initials.h"
#include "shell_navigation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;

namespace {

TEST(ShellNavigation, AvatarInitials) {
    // At most two initials are taken, in upper case: three words give "АМ". A run of spaces or a
    // tab separates words, and a blank name falls back to "П".
    const std::pair<const char*, const char*> cases[] = {
        {"анна мария смирнова", "АМ"}, {"  олег  ", "О"},      {"   ", "П"}, {"", "П"},
        {"Иван   Петров", "ИП"},       {"Иван\tПетров", "ИП"},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(shell::avatarInitials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST(ShellNavigation, SectionTableInSidebarOrder) {
    const char* labels[] = {"Заказы", "Онлайн-запись", "Клиенты",           "Кассы и платежи", "Склад",
                            "Отчёты", "Таблицы",       "Команда и филиалы", "Настройки"};
    // Ends the test on a mismatch, since the loop below indexes the table by the label count.
    ASSERT_EQ(sections::all().size(), std::size(labels));
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        // A reference, not a copy: the address comparison below needs the table's own row.
        const SectionInfo& row = sections::all()[i];
        EXPECT_EQ(row.label, QString::fromUtf8(labels[i]));
        // Each key finds its own row.
        EXPECT_EQ(&sections::info(row.key), &row);
        EXPECT_FALSE(row.icon.isEmpty());
        EXPECT_FALSE(row.subtitle.isEmpty());
    }
    EXPECT_FALSE(sections::fromInt(-1));
    EXPECT_FALSE(sections::fromInt(9));
}

TEST(ShellNavigation, BottomBarHighlightsAndChooses) {
    const std::pair<Section::Key, int> highlighted[] = {
        {Section::Orders, 0},  {Section::Clients, 1},      {Section::Cash, 2},
        {Section::Stock, 3},   {Section::Settings, 4},     {Section::Reports, 4},
        {Section::Booking, 4}, {Section::Spreadsheets, 4}, {Section::Team, 4},
    };
    ShellNavigation navigation;
    for (const auto& [section, slot] : highlighted) {
        navigation.setSection(section);
        EXPECT_EQ(navigation.bottomBarSlot(), slot) << navigation.title().toStdString();
    }
    const Section::Key chosen[] = {Section::Orders, Section::Clients, Section::Cash, Section::Stock,
                                   Section::Settings};
    const char* labels[] = {"Заказы", "Клиенты", "Кассы", "Склад", "Ещё"};
    for (int slot = 0; slot < sections::kBottomBarSlots; ++slot) {
        // Starting from the reports makes each choice a real change of section, even for slot 4,
        // which the reports already highlight.
        navigation.setSection(Section::Reports);
        navigation.chooseBottomBarSlot(slot);
        EXPECT_EQ(navigation.section(), chosen[slot]);
        EXPECT_EQ(sections::bottomBarLabel(slot), QString::fromUtf8(labels[slot]));
    }
    // "Ещё" from the reports shows the settings, and the title follows the section.
    navigation.setSection(Section::Reports);
    navigation.chooseBottomBarSlot(4);
    EXPECT_EQ(navigation.title(), "Настройки");
}

TEST(ShellNavigation, SectionChangesOnlyToAnotherKnownSection) {
    ShellNavigation navigation;
    QSignalSpy changed(&navigation, &ShellNavigation::sectionChanged);
    // Orders is the initial section, so this is refused as a repeat, 42 as unknown and slot 7 as
    // having no section.
    navigation.setSection(Section::Orders);
    navigation.setSection(static_cast<Section::Key>(42));
    navigation.chooseBottomBarSlot(7);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(navigation.section(), Section::Orders);
    navigation.setSection(Section::Stock);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(navigation.title(), "Склад");
}

} // namespace
