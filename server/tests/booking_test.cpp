#include "booking/booking_slots.h"
#include "test_support.h"

#include <regex>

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
    ASSERT_EQ(visitor.cookie(), "veldorn_form=" + token);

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

INSTANTIATE_TEST_SUITE_P(Backends, BookingPageTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
