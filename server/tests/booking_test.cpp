#include "booking/booking_slots.h"
#include "booking/public_offer.h"
#include "core/text.h"
#include "storage/database.h"
#include "test_support.h"

#include <regex>
#include <sstream>

namespace veldorn::server::testing {
namespace {

using booking::Date;

TEST(BookingCalendar, DatesTimesAndWeekdays) {
    EXPECT_EQ(Date({2026, 1, 1}).weekday(), 4);
    EXPECT_EQ(Date({1969, 12, 31}).weekday(), 3);
    EXPECT_EQ(Date({2024, 3, 3}).weekday(), 0);
    EXPECT_EQ(Date::fromDayNumber(Date({2024, 2, 28}).dayNumber() + 1), (Date{2024, 2, 29}));
    EXPECT_EQ(Date::fromDayNumber(Date({2025, 12, 31}).dayNumber() + 1), (Date{2026, 1, 1}));
    const std::pair<const char*, bool> dates[] = {{"2024-02-29", true},   {"2025-02-29", false},
                                                  {"2026-13-01", false},  {"2026-1-01", false},
                                                  {"2026-01-01x", false}, {"", false}};
    for (const auto& [text, valid] : dates) {
        EXPECT_EQ(Date::parse(text).has_value(), valid) << text;
        if (valid) {
            EXPECT_EQ(Date::parse(text)->text(), text);
        }
    }
    const std::pair<const char*, std::optional<int>> times[] = {
        {"10:00", 600},          {"00:00", 0},           {"23:59", 1439},         {"24:00", 1440},
        {"24:30", std::nullopt}, {"9:00", std::nullopt}, {"10:60", std::nullopt}, {"1a:00", std::nullopt}};
    for (const auto& [text, minutes] : times)
        EXPECT_EQ(booking::parseTime(text), minutes) << text;
}

json::value settingsRecord(json::object changes) {
    json::array schedule;
    for (int d = 0; d <= 6; ++d)
        schedule.push_back(
            json::object{{"weekday", d}, {"enabled", d == 4}, {"start", "10:00"}, {"end", "12:00"}});
    json::object record{
        {"enabled", true},
        {"title", "Запись"},
        {"slotIntervalMinutes", 30},
        {"horizonDays", 1},
        {"services", json::array{json::object{{"id", "service-1"}, {"name", "Диагностика"}, {"active", true}},
                                 json::object{{"id", "service-2"}, {"name", "Замена"}, {"active", false}}}},
        {"schedule", schedule}};
    for (auto& [key, value] : changes)
        record[key] = value;
    return record;
}

std::vector<std::pair<std::string, std::vector<std::string>>>
describe(const std::map<Date, std::vector<int>>& slots) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& [date, times] : slots) {
        std::vector<std::string> t;
        for (const int m : times)
            t.push_back(booking::formatTime(m));
        out.emplace_back(date.text(), t);
    }
    return out;
}

TEST(BookingSlots, FreeSlotsFollowScheduleIntervalHorizonClockAndTakenTimes) {
    using Slots = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const booking::LocalNow thursdayMorning{{2026, 1, 1}, 9 * 60};
    const booking::LocalNow thursday1040{{2026, 1, 1}, 10 * 60 + 40};
    struct Case {
        const char* name;
        json::value record;
        booking::LocalNow now;
        booking::Taken taken;
        Slots expected;
    };
    const Case cases[] = {
        {"whole open day",
         settingsRecord({}),
         thursdayMorning,
         {},
         {{"2026-01-01", {"10:00", "10:30", "11:00", "11:30"}}}},
        {"past times of today dropped",
         settingsRecord({}),
         thursday1040,
         {},
         {{"2026-01-01", {"11:00", "11:30"}}}},
        {"taken time dropped",
         settingsRecord({}),
         thursdayMorning,
         {{"2026-01-01", "10:30"}},
         {{"2026-01-01", {"10:00", "11:00", "11:30"}}}},
        {"hour interval",
         settingsRecord({{"slotIntervalMinutes", 60}}),
         thursdayMorning,
         {},
         {{"2026-01-01", {"10:00", "11:00"}}}},
        {"horizon of eight days reaches the next Thursday",
         settingsRecord({{"horizonDays", 8}}),
         thursday1040,
         {},
         {{"2026-01-01", {"11:00", "11:30"}}, {"2026-01-08", {"10:00", "10:30", "11:00", "11:30"}}}},
        {"switched off", settingsRecord({{"enabled", false}}), thursdayMorning, {}, {}},
        {"no active service", settingsRecord({{"services", json::array{}}}), thursdayMorning, {}, {}},
        {"not an object", json::value("x"), thursdayMorning, {}, {}},
        {"enabled missing counts as on",
         [] {
             json::value r = settingsRecord({});
             r.as_object().erase("enabled");
             return r;
         }(),
         thursdayMorning,
         {},
         {{"2026-01-01", {"10:00", "10:30", "11:00", "11:30"}}}},
        {"broken closing time closes the day",
         settingsRecord(
             {{"schedule", json::array{json::object{
                               {"weekday", 4}, {"enabled", true}, {"start", "10:00"}, {"end", "9:00"}}}}}),
         thursdayMorning,
         {},
         {}},
        // The client accepts any two digits, a colon and two digits; hours and minutes out of range
        // close the day instead of making slots.
        {"out-of-range opening time closes the day",
         settingsRecord(
             {{"schedule", json::array{json::object{
                               {"weekday", 4}, {"enabled", true}, {"start", "25:99"}, {"end", "12:00"}}}}}),
         thursdayMorning,
         {},
         {}},
        {"out-of-range closing time closes the day",
         settingsRecord(
             {{"schedule", json::array{json::object{
                               {"weekday", 4}, {"enabled", true}, {"start", "10:00"}, {"end", "25:99"}}}}}),
         thursdayMorning,
         {},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(booking::freeSlots(booking::readSettings(c.record), c.now, c.taken)), c.expected)
            << c.name;

    const booking::Settings settings = booking::readSettings(settingsRecord({}));
    ASSERT_EQ(settings.services.size(), 1u);
    EXPECT_EQ(settings.services[0].id, "service-1");
}

// Everything the page shows of the settings, for comparing two readings.
std::string describeOffer(const booking::Settings& s) {
    std::ostringstream out;
    out << s.enabled << "|" << s.title << "|" << s.description << "|" << s.address << "|" << s.phone << "|"
        << s.intervalMinutes << "|" << s.horizonDays << "|";
    for (const auto& service : s.services)
        out << service.id << "," << service.name << "," << service.durationMinutes << ","
            << service.priceKopecks << ";";
    for (const auto& day : s.days)
        out << "|" << day.enabled << "," << day.startMinute << "," << day.endMinute;
    return out.str();
}

std::string zeros(std::size_t count) {
    std::string out = "[0";
    for (std::size_t i = 1; i < count; ++i)
        out += ",0";
    return out + "]";
}

// The record kept beside the document reads as the document itself would, whatever else it holds.
TEST(PublicOffer, RecordReadsAsTheDocumentItself) {
    const std::string settings = serializeJson(settingsRecord(
        {{"description", "Ремонт телефонов"}, {"address", "ул. Ленина, 1"}, {"phone", "+7 900 000-00-00"}}));
    const std::pair<const char*, std::string> documents[] = {
        {"plain", R"({"organizationProfile":{"name":" Мастерская "},"bookingSettings":)" + settings + "}"},
        {"large lists elsewhere and inside", R"({"orders":)" + zeros(100'000) +
                                                 R"(,"bookingSettings":{"junk":)" + zeros(100'000) + "," +
                                                 settings.substr(1) + "}"},
        {"escaped keys and texts that look like structure",
         R"({"bookingSettings":{"t\u0069tle":"a\"}]{","services":[{"id":"s\\1","name":"Замена \"экрана\"","active":true}]},)"
         R"("organizationProfile":{"name":"}{"}})"},
        {"repeated keys: the last wins",
         R"({"bookingSettings":{"title":"первый","title":"второй","services":[],"services":[{"id":"a","name":"Ремонт","active":true}]}})"},
        {"schedule items keep their places",
         R"({"bookingSettings":{"services":[{"id":"a","name":"Ремонт","active":true}],"schedule":[7,{"enabled":true,"start":"09:00","end":"18:00"},{"weekday":0,"enabled":true,"start":"10:00","end":"11:00"}]}})"},
        {"wrong kinds",
         R"({"bookingSettings":{"enabled":"yes","slotIntervalMinutes":"30","services":{},"schedule":"x"}})"},
        {"settings not an object", R"({"bookingSettings":[1,2]})"},
        {"nothing", R"({})"},
    };
    for (const auto& [name, document] : documents) {
        const json::value parsed = parseJson(document);
        const json::object& o = parsed.as_object();
        const std::string record = booking::publicOfferRecord(document);
        const booking::PublicOffer offer = booking::readPublicOffer(record);
        EXPECT_EQ(describeOffer(offer.settings),
                  describeOffer(booking::readSettings(valueAt(o, "bookingSettings"))))
            << name;
        const json::value& profile = valueAt(o, "organizationProfile");
        const json::value& organization =
            profile.is_object() ? valueAt(profile.as_object(), "name") : profile;
        EXPECT_EQ(offer.organizationName,
                  organization.is_string() ? text::trim(organization.as_string()) : "")
            << name;
        EXPECT_LT(record.size(), 4096u) << name;
    }
}

// Whatever a member stores, the record stays small: an overlong value reads as missing, and a list
// keeps its first hundred items.
TEST(PublicOffer, RecordIsBoundedWhateverTheDocumentHolds) {
    json::object many = settingsRecord({}).as_object();
    json::array services;
    for (int i = 0; i < 5000; ++i)
        services.push_back(
            json::object{{"id", "service-" + std::to_string(i)}, {"name", "Услуга"}, {"active", true}});
    many["services"] = services;
    many["title"] = std::string(5000, 'x');
    many["description"] = "Короткое описание";
    const std::string document = serializeJson(json::object{{"bookingSettings", many}});
    const std::string record = booking::publicOfferRecord(document);
    const booking::PublicOffer offer = booking::readPublicOffer(record);
    EXPECT_EQ(offer.settings.services.size(), 100u);
    EXPECT_EQ(offer.settings.services.back().id, "service-99");
    EXPECT_EQ(offer.settings.title, "");
    EXPECT_EQ(offer.settings.description, "Короткое описание");
    EXPECT_TRUE(offer.settings.days[4].enabled);
    EXPECT_LT(record.size(), 20'000u);

    EXPECT_FALSE(booking::readPublicOffer("not json").settings.enabled);
}

// The booking page over HTTP, with the organisation's settings switched on by a workspace save.
class BookingPageTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        owner = std::make_unique<ApiClient>(server->client());
        owner->signUp("Тимур", "timur@example.com");
        path = std::string(owner->team().at("organization").at("bookingUrl").as_string())
                   .substr(server->config().publicUrl.size());
    }

    void configure(const std::function<void(json::object&)>& change) {
        json::object ws = owner->workspace();
        json::object snapshot = ws.at("snapshot").as_object();
        change(snapshot["bookingSettings"].as_object());
        ASSERT_EQ(owner
                      ->put("/api/v1/workspace",
                            json::object{{"snapshot", snapshot}, {"version", ws.at("version")}})
                      .status,
                  200);
    }

    static std::string field(const std::string& page, const std::string& pattern) {
        std::smatch m;
        if (!std::regex_search(page, m, std::regex(pattern)))
            return {};
        return m[1];
    }

    Reply book(ApiClient& visitor, const std::string& token, const std::string& date, const std::string& time,
               const std::string& service, const std::string& name = "Ульяна",
               const std::string& phone = "+7 900 111-22-33") {
        return visitor.postRaw(path,
                               formBody({{"formToken", token},
                                         {"date", date},
                                         {"time", time},
                                         {"service", service},
                                         {"name", name},
                                         {"phone", phone},
                                         {"comment", ""}}),
                               "application/x-www-form-urlencoded");
    }

    // Every day open round the clock in quarter hours, so that there is always much to book.
    void openAllDay(int horizonDays = 1) {
        configure([&](json::object& b) {
            b["enabled"] = true;
            b["slotIntervalMinutes"] = 15;
            b["horizonDays"] = horizonDays;
            for (auto& day : b["schedule"].as_array()) {
                day.as_object()["enabled"] = true;
                day.as_object()["start"] = "00:00";
                day.as_object()["end"] = "24:00";
            }
        });
    }

    struct Form {
        std::string token;
        std::string date;
        std::vector<std::string> times;
        std::string service;
    };
    // The form of a page the visitor has just opened.
    Form openForm(ApiClient& visitor) {
        const Reply page = visitor.get(path);
        EXPECT_EQ(page.status, 200);
        Form form{field(page.body, "name=\"formToken\" value=\"([^\"]+)\""),
                  field(page.body, "name=\"date\" value=\"([^\"]+)\""),
                  {},
                  field(page.body, "<option value=\"([^\"]+)\"")};
        const std::regex time("name=\"time\" value=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), time);
             it != std::sregex_iterator(); ++it)
            form.times.push_back((*it)[1]);
        return form;
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<ApiClient> owner;
    std::string path;
};

TEST_P(BookingPageTest, BooksAFreeSlotAndRefusesItOnceTaken) {
    ApiClient visitor = server->client();
    EXPECT_NE(visitor.get(path).body.find("Онлайн-запись недоступна"), std::string::npos);
    configure([](json::object& b) {
        b["enabled"] = true;
        b["title"] = "<b>Ремонт & Co</b>";
    });

    const Reply page = visitor.get(path);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("&lt;b&gt;Ремонт &amp; Co&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>Ремонт"), std::string::npos);
    const std::string token = field(page.body, "name=\"formToken\" value=\"([^\"]+)\"");
    const std::string date = field(page.body, "name=\"date\" value=\"([^\"]+)\"");
    const std::string time = field(page.body, "name=\"time\" value=\"([^\"]+)\"");
    const std::string service = field(page.body, "<option value=\"([^\"]+)\"");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(visitor.cookie() && visitor.cookie()->starts_with("veldorn_form="))
        << visitor.cookie().value_or("");

    ApiClient noCookie = server->client();
    EXPECT_EQ(book(noCookie, token, date, time, service).status, 403);

    const std::tuple<std::string, std::string, std::string, const char*> invalid[] = {
        {time, "service-unknown", "Ульяна", "Выберите услугу из списка."},
        {"03:00", service, "Ульяна", "В это время запись не ведётся. Выберите время из предложенных."},
        {"3:00", service, "Ульяна", "Выберите дату и время из предложенных."},
        {time, service, "У", "Укажите имя: от 2 до 100 символов."},
    };
    for (const auto& [t, s, name, message] : invalid) {
        const Reply r = book(visitor, token, date, t, s, name);
        EXPECT_EQ(r.status, 422) << message;
        EXPECT_NE(r.body.find(message), std::string::npos) << message;
    }
    const Reply badPhone = book(visitor, token, date, time, service, "Ульяна", "call me");
    EXPECT_EQ(badPhone.status, 422);

    const Reply booked = book(visitor, token, date, time, service);
    EXPECT_EQ(booked.status, 201) << booked.body;
    EXPECT_NE(booked.body.find("Вы записаны"), std::string::npos);
    const Reply again = book(visitor, token, date, time, service, "Фёдор");
    EXPECT_EQ(again.status, 409);
    EXPECT_NE(again.body.find("Это время уже занято. Выберите другое."), std::string::npos);
    EXPECT_EQ(visitor.get(path).body.find("value=\"" + time + "\""), std::string::npos);

    const json::array appointments = owner->get("/api/appointments").json().at("appointments").as_array();
    ASSERT_EQ(appointments.size(), 1u);
    const json::value& a = appointments[0];
    EXPECT_EQ(a.at("status"), "new");
    EXPECT_EQ(a.at("isRead"), false);
    EXPECT_EQ(a.at("date").as_string(), date);
    EXPECT_EQ(a.at("time").as_string(), time);
    EXPECT_EQ(a.at("serviceName"), "Диагностика");
    EXPECT_EQ(a.at("clientName"), "Ульяна");
    EXPECT_EQ(a.at("clientPhone"), "+7 900 111-22-33");

    // Ten bookings a window per address.
    int limited = 0;
    for (int i = 0; i < 10; ++i)
        limited += book(visitor, token, date, time, service).status == 429;
    EXPECT_GT(limited, 0);
}

TEST_P(BookingPageTest, UnknownSlugAndSuspendedOrganisationOfferNothing) {
    configure([](json::object& b) { b["enabled"] = true; });
    EXPECT_EQ(server->client().get("/book/0123456789abcdef0123456789abcdef").status, 404);
    EXPECT_EQ(server->client().get("/book/short").status, 404);
    ASSERT_TRUE(
        server->store().setSuspended(server->store().findOrganization("timur@example.com")->id, true));
    EXPECT_NE(server->client().get(path).body.find("Онлайн-запись недоступна"), std::string::npos);
}

// The page reads the record kept beside the document, never the document: a large document leaves it
// as it was, each saved version shows at once, and a version stored before the record was kept gets
// one derived on its first view.
TEST_P(BookingPageTest, PageShowsTheSavedVersionFromItsOwnRecord) {
    json::object ws = owner->workspace();
    json::object snapshot = ws.at("snapshot").as_object();
    snapshot["organizationProfile"].as_object()["name"] = "Мастерская «Винтик»";
    snapshot["bookingSettings"].as_object()["enabled"] = true;
    snapshot["bookingSettings"].as_object()["title"] = "";
    json::array junk(500'000, json::value(0));
    snapshot["junk"] = std::move(junk);
    ASSERT_EQ(
        owner->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", ws.at("version")}})
            .status,
        200);
    const Reply page = server->client().get(path);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1>Мастерская «Винтик»</h1>"), std::string::npos) << page.body.substr(0, 2000);
    EXPECT_NE(page.body.find("<title>Мастерская «Винтик» — онлайн-запись"), std::string::npos);

    configure([](json::object& b) { b["title"] = "Запись на ремонт"; });
    EXPECT_NE(server->client().get(path).body.find("<h1>Запись на ремонт</h1>"), std::string::npos);
    configure([](json::object& b) { b["enabled"] = false; });
    EXPECT_NE(server->client().get(path).body.find("Онлайн-запись недоступна"), std::string::npos);
    configure([](json::object& b) {
        b["enabled"] = true;
        b["title"] = "Снова открыто";
    });

    // As a row written before the record was kept beside the document.
    server->openDatabase()->query("UPDATE workspaces SET public_offer = NULL");
    EXPECT_NE(server->client().get(path).body.find("<h1>Снова открыто</h1>"), std::string::npos);
    const auto kept = server->openDatabase()->query("SELECT public_offer FROM workspaces");
    ASSERT_EQ(kept.rows.size(), 1u);
    ASSERT_FALSE(kept.rows[0].isNull(0));
    EXPECT_NE(kept.rows[0].text(0).find("Снова открыто"), std::string::npos);
}

// A booking needs a form from a page this server served for that link, to that browser, lately.
TEST_P(BookingPageTest, FormTokensAreTiedToAServedPageItsLinkItsBrowserAndItsTime) {
    openAllDay();
    ApiClient visitor = server->client();
    const Form form = openForm(visitor);
    ASSERT_GE(form.times.size(), 8u);
    const std::string cookie = visitor.cookie().value();
    const std::string cookieValue = cookie.substr(cookie.find('=') + 1);
    const std::string issued = form.token.substr(0, form.token.find('.'));
    const std::string mac = form.token.substr(form.token.find('.') + 1);

    ApiClient other = server->client();
    const Form otherForm = openForm(other);

    const std::pair<const char*, std::string> forged[] = {
        {"the cookie itself, as any 43 characters", cookieValue},
        {"another browser's token", otherForm.token},
        {"a later issue time", std::to_string(std::stoll(issued) + 60) + "." + mac},
        {"no issue time", "." + mac},
        {"a changed MAC", issued + "." + std::string(mac.size(), 'A')},
        {"empty", ""},
    };
    for (const auto& [name, token] : forged) {
        const Reply r = book(visitor, token, form.date, form.times[0], form.service);
        EXPECT_EQ(r.status, 403) << name;
        EXPECT_NE(r.body.find("Форма устарела"), std::string::npos) << name;
    }
    // Sent to another link, a good token is refused before that link is even looked up.
    const Reply otherLink = visitor.postRaw("/book/" + std::string(32, '0'),
                                            formBody({{"formToken", form.token},
                                                      {"date", form.date},
                                                      {"time", form.times[0]},
                                                      {"service", form.service},
                                                      {"name", "Ульяна"},
                                                      {"phone", "+7 900 111-22-33"}}),
                                            "application/x-www-form-urlencoded");
    EXPECT_EQ(otherLink.status, 403);
    EXPECT_EQ(owner->get("/api/appointments").json().at("appointments").as_array().size(), 0u);

    // The served one books; a form shown again after a refusal carries a token that books too.
    ApiClient fresh = server->client("127.0.0.2");
    const Form served = openForm(fresh);
    EXPECT_EQ(book(fresh, served.token, served.date, served.times[0], served.service).status, 201);
    const Reply refused = book(fresh, served.token, served.date, served.times[1], served.service, "У");
    ASSERT_EQ(refused.status, 422);
    const std::string again = field(refused.body, "name=\"formToken\" value=\"([^\"]+)\"");
    EXPECT_EQ(book(fresh, again, served.date, served.times[1], served.service).status, 201);

    // Two hours on, the page must be opened again.
    server->clock().advance(2 * 60 * 60 + 1);
    const Form later = openForm(fresh);
    EXPECT_EQ(book(fresh, served.token, later.date, later.times[0], later.service).status, 403);
    EXPECT_EQ(book(fresh, later.token, later.date, later.times[0], later.service).status, 201);
}

// However many addresses a stranger has, an organisation takes thirty bookings an hour.
TEST_P(BookingPageTest, AnOrganisationTakesThirtyBookingsAnHour) {
    openAllDay(2);
    int booked = 0;
    for (int source = 2; booked < 30; ++source) {
        ApiClient visitor = server->client("127.0.0." + std::to_string(source));
        const Form form = openForm(visitor);
        ASSERT_GE(form.times.size(), 10u);
        for (std::size_t i = 0; i < 10 && booked < 30; ++i, ++booked)
            ASSERT_EQ(book(visitor, form.token, form.date, form.times[i], form.service).status, 201)
                << booked;
    }
    ApiClient newcomer = server->client("127.0.0.9");
    Form form = openForm(newcomer);
    const Reply refused = book(newcomer, form.token, form.date, form.times[0], form.service);
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("принимает слишком много заявок"), std::string::npos);
    EXPECT_EQ(owner->get("/api/appointments").json().at("appointments").as_array().size(), 30u);

    server->clock().advance(60 * 60);
    form = openForm(newcomer);
    EXPECT_EQ(book(newcomer, form.token, form.date, form.times[0], form.service).status, 201);
}

// Every public page is counted per client address before anything is read for it; IPv6 clients by /64.
TEST_P(BookingPageTest, PublicPagesAreLimitedPerAddress) {
    openAllDay();
    ApiClient visitor = server->client("127.0.0.2");
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(visitor.get(path).status, 200) << i;
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(visitor.get("/reset-password?token=x").status, 429) << i;
    const Reply limited = visitor.get(path);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("Retry-After"), "60");
    EXPECT_NE(limited.body.find("Слишком много запросов"), std::string::npos);
    EXPECT_EQ(visitor.get("/invitation?token=x").status, 429);
    EXPECT_EQ(visitor.postRaw(path, "name=x", "application/x-www-form-urlencoded").status, 429);
    // Other addresses, and the API, are not affected.
    EXPECT_EQ(server->client("127.0.0.3").get(path).status, 200);
    EXPECT_EQ(server->client("127.0.0.2").get("/healthz").status, 200);
    server->clock().advance(60);
    EXPECT_EQ(visitor.get(path).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, BookingPageTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
