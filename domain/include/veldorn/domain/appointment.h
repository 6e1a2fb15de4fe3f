#pragma once

#include "veldorn/domain/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldorn {

// One appointment a client booked on the public page, as the server's list gives it. A key is read only
// when it holds its own kind; anything else reads as absent.
struct Appointment {
    std::optional<std::string> id, status, date, time, serviceName, clientName, name;
    std::optional<bool> isRead; // none: missing or not a boolean

    [[nodiscard]] static Appointment fromJson(const json::object& record);
    [[nodiscard]] static std::vector<Appointment> listFromJson(const std::vector<json::object>& records);
};

// The status codes in list order.
inline constexpr std::string_view kAppointmentStatuses[] = {"new", "confirmed", "completed", "cancelled"};

// The Russian label of a status code; any other code is itself.
[[nodiscard]] std::string appointmentStatusLabel(std::string_view code);

} // namespace veldorn
