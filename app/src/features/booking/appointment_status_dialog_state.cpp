/*
 * Builds the list of status codes to choose from and keeps the chosen index within it, so that
 * chosen() can read m_codes at m_index without a check.
 */
#include "appointment_status_dialog_state.h"

#include "qt_text.h"

#include <veldorn/domain/appointment.h>

namespace veldorn {

AppointmentStatusDialogState::AppointmentStatusDialogState(const QString& current, QObject* parent)
    : QObject(parent), m_current(current) {
    for (const std::string_view code : kAppointmentStatuses)
        m_codes.append(toQString(code));
    m_index = static_cast<int>(m_codes.indexOf(current));
    // indexOf gives -1 for an unlisted status; it is appended and becomes the last index, so with
    // four listed codes it gets 4.
    if (m_index < 0) {
        m_codes.append(current);
        m_index = static_cast<int>(m_codes.size()) - 1;
    }
}

QStringList AppointmentStatusDialogState::statusLabels() const {
    QStringList labels;
    for (const QString& code : m_codes)
        labels.append(toQString(appointmentStatusLabel(code.toStdString())));
    return labels;
}

void AppointmentStatusDialogState::setStatusIndex(int index) {
    if (index < 0 || index >= m_codes.size())
        return;
    m_index = index;
    Q_EMIT changed();
}

} // namespace veldorn
