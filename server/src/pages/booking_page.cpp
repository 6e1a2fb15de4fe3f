/*
 * Serves an organisation's public booking page: GET draws the form with the free times, and POST
 * checks the submitted form and stores an appointment. Both go through loadOffer(), which answers
 * the visitor itself when booking is not possible, then work out free slots from the settings and
 * the times already taken. A form token tied to the page's slug and a browser cookie links the
 * POST to an earlier view. The posted date, time and service are looked up again on the server,
 * and the store has the last word on whether a slot is still free.
 */
#include "booking/booking_slots.h"
#include "booking/form_token.h"
#include "booking/offer_cache.h"
#include "core/secrets.h"
#include "core/text.h"
#include "http/body_reader.h"
#include "http/client_address.h"
#include "http/http_error.h"
#include "http/session.h"
#include "pages/html.h"
#include "pages/pages.h"
#include "storage/rate_limit.h"
#include "veldorn/domain/money.h"

#include <mutex>
#include <optional>

namespace veldorn::server::pages {
namespace {

constexpr const char* kFormCookie = "veldorn_form";
// Ten posts in ten minutes for one client key. submit() counts a post before looking at its
// contents, so refused forms use up the allowance too.
constexpr RateLimit kBookingsPerAddress{"booking", 10 * 60, 10};
// Bookings an organisation takes an hour from everyone together: however many addresses a stranger
// has, the shop's calendar cannot be filled faster than the shop can notice and cancel.
constexpr RateLimit kBookingsPerOrganization{"booking-org", 60 * 60, 30};

// Indexed by Date::weekday(), so the order must start with Sunday at 0.
constexpr const char* kWeekdays[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};

// Gives, for example, "Пн, 05.01.2026".
std::string dateLabel(const booking::Date& date) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", date.day, date.month, date.year);
    return std::string(kWeekdays[date.weekday()]) + ", " + buffer;
}

// What the page keeps between views.
class BookingPage {
public:
    explicit BookingPage(Store& store) : m_store(store) {}

    // Read on first use rather than at start, so that the server starts (and says it is not ready)
    // while the database is away; a failed read is tried again by the next view.
    const booking::FormTokens& tokens() {
        // If serverSecret() throws, call_once leaves the flag unset, which is what allows the
        // later retry. Threads that arrive during the read wait for it, so m_tokens is filled
        // before any of them uses it.
        std::call_once(m_keyRead, [this] { m_tokens.emplace(m_store.serverSecret("booking-form")); });
        return *m_tokens;
    }

    // One cache for both routes. loadOffer() passes put() the length of the stored record as the
    // entry's size, not the memory the parsed object takes.
    booking::OfferCache offers{32u * 1024u * 1024u};

private:
    Store& m_store;
    std::once_flag m_keyRead;
    std::optional<booking::FormTokens> m_tokens;
};

// What one request knows about the page. The shared pointer keeps the settings alive even if the
// cache drops them meanwhile, so references and pointers into settings() hold for as long as the
// Offer does. `now` is read once, so all slot calculations in a request agree on the current time.
struct Offer {
    std::string orgId;
    std::string slug;
    std::shared_ptr<const booking::PublicOffer> published;
    booking::LocalNow now;
    [[nodiscard]] const booking::Settings& settings() const { return published->settings; }
};

// Answers 200 because the address is right and only booking is off; an unknown slug gets 404 in
// loadOffer().
void sendUnavailable(httplib::Response& res) {
    html::sendNotice(res, 200, "Онлайн-запись недоступна",
                     "Сейчас записаться онлайн нельзя. Позвоните нам или загляните позже.");
}

// The organisation and its booking settings; none (after answering) when the page should not offer
// booking. The workspace document itself is never read: the settings come from the record kept beside
// it, parsed once per version.
std::optional<Offer> loadOffer(const std::string& slug, httplib::Response& res, Services& s,
                               BookingPage& page) {
    const auto found = s.store->findBookingPage(slug);
    if (!found) {
        html::sendNotice(res, 404, "Страница не найдена", "Такой страницы записи нет. Проверьте ссылку.");
        return std::nullopt;
    }
    // `version` is optional and is dereferenced just below, so a page without one has to leave
    // here.
    if (found->suspended || !found->version) {
        sendUnavailable(res);
        return std::nullopt;
    }
    // The version looked up is the one just read from the store, so changed settings miss the
    // cache and are loaded anew without any explicit invalidation.
    auto published = page.offers.find(found->orgId, *found->version);
    if (!published) {
        const auto record = s.store->loadPublicOffer(found->orgId);
        if (!record) {
            sendUnavailable(res);
            return std::nullopt;
        }
        published = std::make_shared<const booking::PublicOffer>(booking::readPublicOffer(record->record));
        // Filed under the version that came with the record, not the one from findBookingPage():
        // the settings may have been saved between the two reads, and the older number would then
        // label newer content.
        page.offers.put(found->orgId, record->version, published, record->record.size());
    }
    // Checked for cached offers as well. Without a service the form could not be completed, since
    // submit() requires one from the list.
    if (!published->settings.enabled || published->settings.services.empty()) {
        sendUnavailable(res);
        return std::nullopt;
    }
    return Offer{found->orgId, slug, std::move(published), booking::localNow(s.now())};
}

booking::Taken takenSlots(Services& s, const Offer& offer) {
    // The range asked for starts at the local date and ends horizonDays later: with 14 days on 1
    // March, the last date is 15 March. Going through day numbers carries the sum over month and
    // year ends.
    const booking::Date last =
        booking::Date::fromDayNumber(offer.now.date.dayNumber() + offer.settings().horizonDays);
    booking::Taken taken;
    for (auto& slot : s.store->takenSlots(offer.orgId, offer.now.date.text(), last.text()))
        taken.insert(std::move(slot));
    return taken;
}

// The visitor's answers as text, kept so that a refused form comes back filled in. A first view
// passes an empty one.
struct Entered {
    std::string serviceId;
    std::string time;
    std::string name;
    std::string phone;
    std::string comment;
};

// Draws the form for a first view and for a refused post alike; only the status, the error and the
// entered values differ. Text from the visitor and from the settings passes through html::escape()
// before it joins the markup, and new fields must do the same.
void sendPage(httplib::Response& res, int status, const Offer& offer,
              const std::map<booking::Date, std::vector<int>>& slots, const std::string& requestedDate,
              const std::string& formToken, const std::string& error, const Entered& entered) {
    const booking::Settings& st = offer.settings();
    const std::string& organization = offer.published->organizationName;
    const std::string base = "/book/" + offer.slug;
    const std::string pageTitle = organization.empty() ? "Онлайн-запись" : organization + " — онлайн-запись";
    std::string c = "<h1>" +
                    html::escape(!st.title.empty()       ? st.title
                                 : !organization.empty() ? organization
                                                         : std::string("Онлайн-запись")) +
                    "</h1>\n";
    if (!st.description.empty())
        c += "<p>" + html::escape(st.description) + "</p>\n";
    if (!st.address.empty() || !st.phone.empty()) {
        c += "<p class=\"muted\">";
        c += html::escape(st.address);
        if (!st.address.empty() && !st.phone.empty())
            c += " · ";
        c += html::escape(st.phone);
        c += "</p>\n";
    }
    if (!error.empty())
        c += "<div class=\"error\" role=\"alert\">" + html::escape(error) + "</div>\n";
    // Must come before `selected` is set: on an empty map begin() equals end() and could not be
    // dereferenced. An error message, if there is one, is still shown above this text.
    if (slots.empty()) {
        c += "<p>Свободного времени для записи пока нет. Загляните позже.</p>";
        html::send(res, status, pageTitle, c);
        return;
    }
    // The earliest free date is the default. A requested date that does not parse, or has no free
    // time left, keeps it, so a stale link still opens a usable form.
    auto selected = slots.begin();
    if (const auto date = booking::Date::parse(requestedDate))
        if (const auto it = slots.find(*date); it != slots.end())
            selected = it;

    c += "<form method=\"post\" action=\"" + html::escape(base) + "\">\n";
    c += "<input type=\"hidden\" name=\"formToken\" value=\"" + html::escape(formToken) + "\">\n";
    // The radio buttons carry only a time, so the date they belong to travels in this field. It is
    // the date actually shown, which may differ from the one requested.
    c += "<input type=\"hidden\" name=\"date\" value=\"" + html::escape(selected->first.text()) + "\">\n";
    c += "<label for=\"service\">Услуга</label>\n<select id=\"service\" name=\"service\" required>\n";
    for (const booking::Service& service : st.services) {
        c += "<option value=\"" + html::escape(service.id) + "\"";
        if (service.id == entered.serviceId)
            c += " selected";
        c += ">" + html::escape(service.name);
        // A price of zero is left out rather than shown as free.
        if (service.priceKopecks > 0)
            c += " — " + html::escape(formatMoney(service.priceKopecks));
        c += "</option>\n";
    }
    c += "</select>\n<label>Дата</label>\n<div class=\"dates\">\n";
    for (const auto& [date, times] : slots) {
        c += "<a href=\"" + html::escape(base + "?date=" + date.text()) + "\"";
        if (date == selected->first)
            c += " class=\"current\" aria-current=\"date\"";
        c += ">" + html::escape(dateLabel(date)) + "</a>\n";
    }
    c += "</div>\n<label>Время на " + html::escape(dateLabel(selected->first)) +
         "</label>\n<div class=\"times\">\n";
    for (const int minute : selected->second) {
        const std::string time = booking::formatTime(minute);
        // Removes the colon by position, so "09:30" becomes "time-0930". This needs two-digit
        // hours and minutes from formatTime(), or ids could collide or break.
        const std::string id = "time-" + time.substr(0, 2) + time.substr(3, 2);
        c += "<label for=\"" + id + "\"><input type=\"radio\" id=\"" + id + "\" name=\"time\" value=\"" +
             time + "\" required";
        // Compared as text, so the earlier choice is restored only if it was posted in the form
        // formatTime() writes and is still among the free times.
        if (time == entered.time)
            c += " checked";
        c += "> " + time + "</label>\n";
    }
    c += "</div>\n";
    c += "<label for=\"name\">Ваше имя</label>\n<input type=\"text\" id=\"name\" name=\"name\" required "
         "maxlength=\"100\" autocomplete=\"name\" value=\"" +
         html::escape(entered.name) + "\">\n";
    c += "<label for=\"phone\">Телефон</label>\n<input type=\"tel\" id=\"phone\" name=\"phone\" required "
         "maxlength=\"40\" autocomplete=\"tel\" value=\"" +
         html::escape(entered.phone) + "\">\n";
    c += "<label for=\"comment\">Комментарий</label>\n<textarea id=\"comment\" name=\"comment\" rows=\"3\" "
         "maxlength=\"1000\">" +
         html::escape(entered.comment) + "</textarea>\n";
    c += "<button type=\"submit\">Записаться</button>\n</form>";
    html::send(res, status, pageTitle, c);
}

// The browser's form cookie, set here when it has none yet.
std::string formCookie(const httplib::Request& req, httplib::Response& res, Services& s) {
    // An existing cookie is reused so that forms open in other tabs stay valid: their tokens were
    // issued for its value. The length must match what newToken() returns, or every view would
    // replace the cookie and spoil those tokens.
    if (auto existing = http::cookieValue(req, kFormCookie); existing && existing->size() == 43)
        return *existing;
    std::string token = secrets::newToken();
    // Sent back only under /book/ and kept for a day (86400 seconds). HttpOnly hides it from
    // scripts, and SameSite=Lax keeps browsers from attaching it to a POST made by another site,
    // which then fails the token check in submit().
    std::string cookie =
        std::string(kFormCookie) + "=" + token + "; Path=/book/; Max-Age=86400; HttpOnly; SameSite=Lax";
    // Set only when configured, as browsers do not send a Secure cookie over plain HTTP and the
    // form could then never be submitted.
    if (s.config.secureCookies())
        cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    return token;
}

void show(const httplib::Request& req, httplib::Response& res, Services& s, BookingPage& page) {
    const auto offer = loadOffer(req.matches[1], res, s, page);
    if (!offer)
        return;
    const auto slots = booking::freeSlots(offer->settings(), offer->now, takenSlots(s, *offer));
    // The cookie has to be settled first, because the token is issued for its value; formCookie()
    // also adds the Set-Cookie header to this same response.
    const std::string token = page.tokens().issue(offer->slug, formCookie(req, res, s), s.now());
    sendPage(res, 200, *offer, slots, formField(req, "date", 16), token, {}, {});
}

// Returns the message to show, or nothing when the number will do. By the length test only ASCII
// characters remain, so size() counts characters. "12-34" has four digits and is refused, "12-345"
// passes; an empty field fails on the digit count.
std::optional<std::string> checkPhone(const std::string& phone) {
    int digits = 0;
    for (const char c : phone) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != '+' && c != '-' && c != '(' && c != ')' && c != ' ')
            return "Телефон может содержать только цифры, пробелы и знаки + - ( ).";
    }
    if (digits < 5 || phone.size() > 40)
        return "Укажите телефон, по которому с вами можно связаться.";
    return std::nullopt;
}

// Steps run from cheap and general to specific: address limit, form token, offer, the fields, the
// slot, the organisation's limit, and finally the insert. Failures before the offer is loaded get
// a plain notice, since there is no form to redraw; field and slot errors bring the form back
// through `answer`.
void submit(const httplib::Request& req, httplib::Response& res, Services& s, BookingPage& page) {
    const std::int64_t now = s.now();
    const std::string source = http::clientLimitKey(req, s.config);
    if (!withinLimit(*s.store, kBookingsPerAddress, source, now)) {
        html::sendNotice(
            res, 429, "Слишком много заявок",
            "С вашего адреса отправлено слишком много заявок. Попробуйте через несколько минут.");
        return;
    }
    countTowards(*s.store, kBookingsPerAddress, source, now);

    const std::string slug = req.matches[1];
    const std::string formToken = formField(req, "formToken", 128);
    const auto cookie = http::cookieValue(req, kFormCookie);
    // Without a cookie there is nothing the token could have been issued for, and the test stops
    // before dereferencing it.
    if (!cookie || !page.tokens().valid(formToken, slug, *cookie, now)) {
        html::sendNotice(res, 403, "Форма устарела", "Обновите страницу записи и заполните форму снова.");
        return;
    }
    const auto offer = loadOffer(slug, res, s, page);
    if (!offer)
        return;
    // The form shown again after a refusal gets a token of its own, so it stays good as long as a new page.
    const std::string nextToken = page.tokens().issue(slug, *cookie, now);

    Entered entered{formField(req, "service", 200), formField(req, "time", 16),
                    text::trim(formField(req, "name", 400)), text::trim(formField(req, "phone", 200)),
                    text::trim(formField(req, "comment", 4000))};
    const std::string dateText = formField(req, "date", 16);
    // Read once, so the form drawn after a refusal shows the same slots the decision was based on.
    const booking::Taken taken = takenSlots(s, *offer);
    // Redraws the form with the message, the visitor's entries and a fresh token. It returns void,
    // which lets the checks below write `return answer(...)`.
    const auto answer = [&](int status, const std::string& error) {
        sendPage(res, status, *offer, booking::freeSlots(offer->settings(), offer->now, taken), dateText,
                 nextToken, error, entered);
    };

    // Points into the settings held by `offer`, so it stays valid to the end of the function. An
    // id not in the list, including an empty one, leaves it null.
    const booking::Service* service = nullptr;
    for (const auto& candidate : offer->settings().services)
        if (candidate.id == entered.serviceId)
            service = &candidate;
    if (!service)
        return answer(422, "Выберите услугу из списка.");
    const auto date = booking::Date::parse(dateText);
    const auto time = booking::parseTime(entered.time);
    if (!date || !time)
        return answer(422, "Выберите дату и время из предложенных.");
    // Counted in characters rather than bytes: a Cyrillic letter takes two bytes in UTF-8, so
    // size() would cut the limit for such names by half.
    const std::size_t nameLength = text::characterCount(entered.name);
    if (nameLength < 2 || nameLength > 100)
        return answer(422, "Укажите имя: от 2 до 100 символов.");
    if (const auto problem = checkPhone(entered.phone))
        return answer(422, *problem);
    if (text::characterCount(entered.comment) > 1000)
        return answer(422, "Комментарий слишком длинный: не больше 1000 символов.");

    // Looks the posted date and time up in a slot list computed here, so a time that was never
    // offered is refused even if the form was altered.
    const auto isOffered = [&](const std::map<booking::Date, std::vector<int>>& slots) {
        const auto it = slots.find(*date);
        return it != slots.end() &&
               std::find(it->second.begin(), it->second.end(), *time) != it->second.end();
    };
    const std::string takenMessage = "Это время уже занято. Выберите другое.";
    // A second calculation with nothing taken tells the two refusals apart. A booked 10:00 within
    // opening hours fails the first test but passes the second and gets 409; 03:00 outside them
    // fails both and gets 422.
    if (!isOffered(booking::freeSlots(offer->settings(), offer->now, taken))) {
        if (isOffered(booking::freeSlots(offer->settings(), offer->now, {})))
            return answer(409, takenMessage);
        return answer(422, "В это время запись не ведётся. Выберите время из предложенных.");
    }
    // Bookings made at the same moment may pass this together and go a few past the ceiling.
    if (!withinLimit(*s.store, kBookingsPerOrganization, offer->orgId, now)) {
        html::sendNotice(res, 429, "Слишком много заявок",
                         "Сейчас онлайн-запись принимает слишком много заявок. Позвоните нам или "
                         "попробуйте через час.");
        return;
    }

    Appointment appointment;
    appointment.id = "appointment-" + secrets::randomHex(12);
    appointment.status = "new";
    appointment.isRead = false;
    appointment.date = date->text();
    // Written from the parsed value, not the posted text, so one time has one spelling in the
    // store and two spellings cannot pass as different slots.
    appointment.time = booking::formatTime(*time);
    appointment.serviceId = service->id;
    appointment.serviceName = service->name;
    appointment.clientName = entered.name;
    appointment.clientPhone = entered.phone;
    appointment.comment = entered.comment;
    appointment.createdAt = now;
    // The unique slot index decides between two people booking the same time at once.
    if (!s.store->createAppointment(offer->orgId, appointment)) {
        // `taken` was read before the other booking was stored. Drawing the form from it would
        // offer the lost time again, so the slots are read anew.
        booking::Taken nowTaken = takenSlots(s, *offer);
        sendPage(res, 409, *offer, booking::freeSlots(offer->settings(), offer->now, nowTaken), dateText,
                 nextToken, takenMessage, entered);
        return;
    }
    // Placed after the insert so that a visitor who lost the slot does not count.
    countTowards(*s.store, kBookingsPerOrganization, offer->orgId, now);
    html::send(res, 201, "Вы записаны",
               "<h1>Вы записаны</h1>\n<div class=\"ok\" role=\"status\">Ждём вас " +
                   html::escape(dateLabel(*date)) + " в " + html::escape(appointment.time) +
                   ".</div>\n<p>Услуга: " + html::escape(service->name) +
                   ".</p>\n<p class=\"muted\">Если планы изменятся, пожалуйста, позвоните нам.</p>");
}

} // namespace

// Both handlers hold the shared pointer, so the page's cache and token key live as long as the
// server keeps its routes. Services is captured by reference and must outlive the server.
void registerBookingPage(httplib::Server& server, Services& s) {
    auto page = std::make_shared<BookingPage>(*s.store);
    // The pattern admits exactly 32 lowercase hex digits, and its group is what show() and
    // submit() read as matches[1]. Other paths never reach the store lookup.
    server.Get("/book/([0-9a-f]{32})", [&s, page](const auto& req, auto& res) { show(req, res, s, *page); });
    server.Post("/book/([0-9a-f]{32})",
                http::withBody(http::kSmallBodyLimit,
                               [&s, page](const auto& req, auto& res) { submit(req, res, s, *page); }));
}

} // namespace veldorn::server::pages
