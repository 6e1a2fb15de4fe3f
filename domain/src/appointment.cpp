#include "veldorn/domain/appointment.h"

#include "veldorn/domain/json_fields.h"

namespace veldorn {
namespace {

constexpr auto text = &fields::textIfString;

} // namespace

Appointment Appointment::fromJson(const json::object& o) {
    Appointment a;
    a.id = text(o, "id");
    a.status = text(o, "status");
    a.date = text(o, "date");
    a.time = text(o, "time");
    a.serviceName = text(o, "serviceName");
    a.clientName = text(o, "clientName");
    a.name = text(o, "name");
    a.isRead = fields::flagIfBool(o, "isRead");
    return a;
}

std::vector<Appointment> Appointment::listFromJson(const std::vector<json::object>& records) {
    std::vector<Appointment> list;
    list.reserve(records.size());
    for (const json::object& record : records)
        list.push_back(fromJson(record));
    return list;
}

std::string appointmentStatusLabel(std::string_view code) {
    if (code == "new")
        return "Новая";
    if (code == "confirmed")
        return "Подтверждена";
    if (code == "completed")
        return "Завершена";
    if (code == "cancelled")
        return "Отменена";
    return std::string(code);
}

} // namespace veldorn
