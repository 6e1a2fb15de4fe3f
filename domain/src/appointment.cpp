#include "veldorn/domain/appointment.h"

namespace veldorn {
namespace {

std::optional<std::string> text(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return std::string(v->as_string());
}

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
    if (const auto* v = o.if_contains("isRead"); v && v->is_bool())
        a.isRead = v->as_bool();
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
