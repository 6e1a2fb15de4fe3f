#pragma once

#include "section_overview.h"

#include <optional>
#include <string>
#include <vector>
#include <veldorn/domain/appointment.h>

namespace veldorn {

inline const QString kChangeAppointmentCommand = QStringLiteral("changeAppointment");
inline const QString kBookingSettingsCommand = QStringLiteral("editBookingSettings");
inline const QString kMarkReadCommand = QStringLiteral("markAppointmentsRead");
inline const QString kCopyBookingLinkCommand = QStringLiteral("copyBookingLink");
inline const QString kOpenBookingLinkCommand = QStringLiteral("openBookingLink");

// Figures: all appointments and the unread ones. One row per appointment; the settings and "mark read"
// actions.
void fillAppointments(SectionOverview& overview, const std::vector<Appointment>& appointments);

// The public page's two actions, which change nothing and so stay enabled in a read-only workspace;
// disabled when the team record carries no link.
void appendBookingLinkActions(SectionOverview& overview, const std::optional<std::string>& bookingUrl);

// "date time · service · status" of one appointment.
[[nodiscard]] QString appointmentSubtitle(const Appointment& appointment);

} // namespace veldorn
