/*
 * Holds the fixed table of workspace sections and answers lookups in it by key, by plain integer
 * and by bottom-bar slot. The free functions in sections do the work, and SectionCatalog wraps
 * them in types QML can read. The lookups rest on the order of the rows, so a row's position and
 * its key must stay in step.
 */
#include "workspace_section.h"

namespace veldorn::sections {

// The table is built on the first call and lives until the program ends, so references to its rows
// can be kept.
const std::array<SectionInfo, 9>& all() {
    // Slots 0 to 3 each belong to one row, while slot 4 is shared by the five sections without a
    // destination of their own.
    static const std::array<SectionInfo, 9> table = {{
        {Section::Orders, QStringLiteral("Заказы"), QStringLiteral("clipboard"),
         QStringLiteral("Управление заказами и сроками ремонта"), QStringLiteral("Заказы не найдены"), 0},
        {Section::Booking, QStringLiteral("Онлайн-запись"), QStringLiteral("calendar"),
         QStringLiteral("Заявки клиентов на обслуживание"), QStringLiteral("Онлайн-записей пока нет"), 4},
        {Section::Clients, QStringLiteral("Клиенты"), QStringLiteral("contacts"),
         QStringLiteral("Клиенты, собранные из заказов"),
         QStringLiteral("Клиенты появятся после создания первого заказа"), 1},
        {Section::Cash, QStringLiteral("Кассы и платежи"), QStringLiteral("creditCard"),
         QStringLiteral("Платежи и движение денег"), QStringLiteral("Платежей пока нет"), 2},
        {Section::Stock, QStringLiteral("Склад"), QStringLiteral("storageBox"),
         QStringLiteral("Каталог запчастей и материалов"), QStringLiteral("Складской каталог пуст"), 3},
        {Section::Reports, QStringLiteral("Отчёты"), QStringLiteral("barChart"),
         QStringLiteral("Текущие показатели сервиса"), QString(), 4},
        {Section::Spreadsheets, QStringLiteral("Таблицы"), QStringLiteral("table"),
         QStringLiteral("Рабочие таблицы организации"), QStringLiteral("Рабочих таблиц пока нет"), 4},
        {Section::Team, QStringLiteral("Команда и филиалы"), QStringLiteral("group"),
         QStringLiteral("Текущий пользователь и рабочая организация"),
         QStringLiteral("Команда пока не загружена"), 4},
        {Section::Settings, QStringLiteral("Настройки"), QStringLiteral("gear"),
         QStringLiteral("Профиль организации"), QString(), 4},
    }};
    return table;
}

// A key outside the table makes at() throw std::out_of_range.
const SectionInfo& info(Section::Key key) {
    // The table is in key order, so a key is its own position.
    return all().at(static_cast<std::size_t>(key));
}

// The range is checked before the cast, so only 0 to 8 become keys; -1 and 9 give nullopt.
std::optional<Section::Key> fromInt(int value) {
    if (value < 0 || value >= static_cast<int>(all().size()))
        return std::nullopt;
    return static_cast<Section::Key>(value);
}

// These labels are kept apart from the table because they can be shorter: slot 2 reads "Кассы"
// where the section is "Кассы и платежи". A slot outside the bar gives a null string.
QString bottomBarLabel(int slot) {
    static const QString labels[kBottomBarSlots] = {QStringLiteral("Заказы"), QStringLiteral("Клиенты"),
                                                    QStringLiteral("Кассы"), QStringLiteral("Склад"),
                                                    QStringLiteral("Ещё")};
    return slot >= 0 && slot < kBottomBarSlots ? labels[slot] : QString();
}

std::optional<Section::Key> bottomBarSection(int slot) {
    // "Ещё" leads to the settings; the other four to the section that has the slot alone.
    if (slot == kBottomBarSlots - 1)
        return Section::Settings;
    // The search returns the first row with the slot, so the shared slot 4 has to be dealt with
    // before it; otherwise it would lead to Booking. Slots such as -1 or 5 match no row.
    for (const SectionInfo& section : all())
        if (section.bottomBarSlot == slot)
            return section.key;
    return std::nullopt;
}

} // namespace veldorn::sections

namespace veldorn {

// Keys go out as plain integers, in table order.
QVariantList SectionCatalog::keys() const {
    QVariantList keys;
    for (const SectionInfo& section : sections::all())
        keys.append(QVariant::fromValue(static_cast<int>(section.key)));
    return keys;
}

QStringList SectionCatalog::bottomBarLabels() const {
    QStringList labels;
    for (int slot = 0; slot < sections::kBottomBarSlots; ++slot)
        labels.append(sections::bottomBarLabel(slot));
    return labels;
}

// The sections:: prefix is needed, since the bare name would find this method itself.
Section::Key SectionCatalog::bottomBarSection(int slot) const {
    return sections::bottomBarSection(slot).value_or(Section::Orders);
}

} // namespace veldorn
