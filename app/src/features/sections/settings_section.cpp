/*
 * Fills the settings section from the stored organisation profile, the data version and the theme.
 * The texts of both rows go through one lookup with a fallback, so a document without a usable
 * profile still gives two full rows.
 */
#include "settings_section.h"

#include "qt_text.h"

#include <veldorn/domain/organization_profile.h>
#include <veldorn/domain/snapshot.h>

namespace veldorn {

void fillSettings(SectionOverview& overview, const json::object& document, qlonglong version,
                  const QString& organizationName, bool isDark) {
    const json::value profile(organization::storedProfile(document), json::storage_ptr());
    // The empty default makes a missing key and an empty text look the same, so both end in the
    // fallback; for the name that is organizationName.
    const auto text = [&](std::string_view key, const QString& fallback) {
        const std::string value = snapshot::mapString(profile, key, "");
        return value.empty() ? fallback : toQString(value);
    };
    overview.metrics = {
        {QStringLiteral("Версия данных"), QString::number(version)},
        {QStringLiteral("Тема"), isDark ? QStringLiteral("Тёмная") : QStringLiteral("Светлая")}};
    overview.rows = {
        {text("name", organizationName), text("tagline", QStringLiteral("Название организации")),
         QStringLiteral("store"), std::nullopt},
        {text("phone", QStringLiteral("Телефон не указан")),
         text("address", QStringLiteral("Адрес не указан")), QStringLiteral("locationPin"), std::nullopt},
    };
    overview.actions = {{QStringLiteral("Изменить реквизиты"), QStringLiteral("edit"),
                         SectionCommand{kEditOrganizationProfileCommand, {}}}};
}

} // namespace veldorn
