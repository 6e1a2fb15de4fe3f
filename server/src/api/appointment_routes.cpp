/*
 * Lets a signed-in organisation read its online bookings, mark them all as read and set the status
 * of one. Each handler takes the organisation from the session, not from the request, and passes
 * it to the store along with any booking id. The two PATCH handlers read and check the body first
 * and call requireWritable just before the write, so a malformed request gets its own refusal even
 * when the session may not write.
 */
#include "api/routes.h"
#include "http/body_reader.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/session.h"
#include "storage/database.h"
#include "veldorn/domain/date_time.h"

namespace veldorn::server::api {
namespace {

bool isAppointmentStatus(std::string_view status) {
    return status == "new" || status == "confirmed" || status == "completed" || status == "cancelled";
}

// createdAt is held in seconds while DateTime is built from microseconds, hence the factor: 90
// becomes 90'000'000.
json::object appointmentJson(const Appointment& a) {
    return {{"id", a.id},
            {"status", a.status},
            {"isRead", a.isRead},
            {"date", a.date},
            {"time", a.time},
            {"serviceId", a.serviceId},
            {"serviceName", a.serviceName},
            {"clientName", a.clientName},
            {"clientPhone", a.clientPhone},
            {"comment", a.comment},
            {"createdAt", formatUtcTimestamp(DateTime{a.createdAt * 1'000'000})}};
}

void list(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    json::array appointments;
    for (const Appointment& a : s.store->listAppointments(session.orgId))
        appointments.push_back(appointmentJson(a));
    http::sendJson(res, 200, json::object{{"appointments", std::move(appointments)}});
}

void markAllRead(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    const json::object body = http::readObject(req);
    // A missing field and an explicit false are both refused: an empty optional compares unequal
    // to true, so only true passes.
    if (http::optionalBool(body, "markAllRead") != true)
        throw HttpError(400, "Некорректный запрос: ожидается {\"markAllRead\": true}.");
    http::requireWritable(session);
    const std::int64_t updated = s.store->markAllAppointmentsRead(session.orgId);
    http::sendJson(res, 200, json::object{{"updated", updated}});
}

void update(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    const std::string id = req.matches[1];
    const json::object body = http::readObject(req);
    const std::string status = http::requiredString(body, "status");
    // Stays none when the body leaves it out and is passed on that way, so the store can tell "not
    // sent" from false.
    const auto isRead = http::optionalBool(body, "isRead");
    if (!isAppointmentStatus(status))
        throw HttpError(
            422, "Неизвестный статус онлайн-записи. Допустимы: новая, подтверждена, завершена, отменена.");
    http::requireWritable(session);
    bool found = false;
    // A status change can break a unique constraint in the database; that one failure is answered
    // as a taken time, and other errors pass through.
    try {
        found = s.store->updateAppointment(session.orgId, id, status, isRead);
    } catch (const db::UniqueViolation&) {
        throw HttpError(409, "Это время уже занято другой записью.");
    }
    if (!found)
        throw HttpError(404, "Онлайн-запись не найдена.");
    http::sendJson(res, 200, json::object{{"ok", true}});
}

} // namespace

void registerAppointmentRoutes(httplib::Server& server, Services& s) {
    server.Get("/api/appointments", [&s](const auto& req, auto& res) { list(req, res, s); });
    server.Patch("/api/appointments", http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) {
                     markAllRead(req, res, s);
                 }));
    // The pattern needs at least one character after the slash, so the bare path stays with
    // markAllRead.
    server.Patch(
        "/api/appointments/(.+)",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { update(req, res, s); }));
}

} // namespace veldorn::server::api
