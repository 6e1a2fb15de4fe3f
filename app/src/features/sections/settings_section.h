#pragma once

#include "section_overview.h"

#include <veldorn/domain/json.h>

namespace veldorn {

// The command of the "Настройки" section: edit the organisation's profile.
inline const QString kEditOrganizationProfileCommand = QStringLiteral("editOrganizationProfile");

// Figures: the data version and the theme in use; two rows from the organisation's profile (name and
// tagline, phone and address, each with its fallback); the action that edits the profile.
void fillSettings(SectionOverview& overview, const json::object& document, qlonglong version,
                  const QString& organizationName, bool isDark);

} // namespace veldorn
