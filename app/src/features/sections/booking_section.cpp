/*
 * Turns the appointment list and the public page's link into the figures, rows and buttons of a
 * section frame. fillAppointments assigns metrics and actions afresh but appends rows, so it
 * expects an overview whose rows are still empty. appendBookingLinkActions only adds to the
 * actions and has to come after it, since that assignment would discard the link buttons.
 */
#include "booking_section.h"

#include "side_record_text.h"

#include <algorithm>

namespace veldorn {

QString appointmentSubtitle(const Appointment& a) {
    return textOr(a.date, QStringLiteral("Дата не указана")) + QLatin1Char(' ') + textOr(a.time, QString()) +
           QStringLiteral(" · ") + textOr(a.serviceName, QStringLiteral("Онлайн-запись")) +
           QStringLiteral(" · ") +
           toQString(appointmentStatusLabel(textOr(a.status, QStringLiteral("new")).toStdString()));
}

void fillAppointments(SectionOverview& overview, const std::vector<Appointment>& appointments) {
    const auto unread = std::count_if(appointments.begin(), appointments.end(),
                                      [](const Appointment& a) { return a.isRead == false; });
    overview.metrics = {{QStringLiteral("Всего записей"), QString::number(appointments.size())},
                        {QStringLiteral("Новые"), QString::number(unread)}};
    overview.rows.reserve(appointments.size());
    for (std::size_t i = 0; i < appointments.size(); ++i) {
        const Appointment& a = appointments[i];
        // The title falls back from clientName to name to a fixed text. The tap carries the
        // position in the appointments, not an id: the third row asks for changeAppointment with
        // 2, so the rows must keep the list's order.
        overview.rows.push_back(
            {textOr(a.clientName, textOr(a.name, QStringLiteral("Онлайн-запись"))), appointmentSubtitle(a),
             QStringLiteral("calendar"),
             section_rules::tapFor(true, kChangeAppointmentCommand, static_cast<int>(i))});
    }
    overview.actions = {
        {QStringLiteral("Настроить запись"), QStringLiteral("tune"),
         SectionCommand{kBookingSettingsCommand, {}}},
        {QStringLiteral("Отметить прочитанными"), QStringLiteral("mailCheck"),
         appointments.empty() ? std::nullopt : std::optional(SectionCommand{kMarkReadCommand, {}})}};
}

void appendBookingLinkActions(SectionOverview& overview, const std::optional<std::string>& bookingUrl) {
    // An absent link and an empty one are treated alike: both buttons are still added, but without
    // a command, and so show disabled.
    const bool hasLink = bookingUrl && !bookingUrl->empty();
    const auto command = [&](const QString& name) {
        return hasLink ? std::optional(SectionCommand{name, toQString(*bookingUrl)}) : std::nullopt;
    };
    overview.actions.push_back({QStringLiteral("Скопировать ссылку"), QStringLiteral("clipboard"),
                                command(kCopyBookingLinkCommand)});
    overview.actions.push_back({QStringLiteral("Открыть страницу записи"), QStringLiteral("chevronRight"),
                                command(kOpenBookingLinkCommand)});
}

} // namespace veldorn
