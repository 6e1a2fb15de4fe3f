/*
 * Checks the two dialog states without a session or server: a record goes in through the
 * constructor, setters stand for typing, save() validates, and result() gives the record to store.
 * The recurring rule is that a value shown as a default is not written into a stored entry unless
 * the user edits it, so unknown keys and odd values survive a save. Services are reached through
 * cards made on demand, which the large-list test verifies by counting them. The status dialog is
 * tested at the end.
 */
#include "appointment_status_dialog_state.h"
#include "booking_settings_dialog_state.h"

#include <gtest/gtest.h>

using namespace veldorn;

namespace {

json::object record(const char* text) {
    return json::parse(text).as_object();
}

// Has gaps on purpose: the service has no duration or price, the first day has no times, and
// "theme" is a key without a field.
constexpr const char* kSettings =
    R"({"enabled":true,"title":"Запись","slotIntervalMinutes":60,"horizonDays":14,
    "services":[{"id":"s1","name":"Диагностика","active":true}],
    "schedule":[{"weekday":1,"enabled":true},{"weekday":2,"enabled":false,"start":"09:00","end":"18:00"}],
    "theme":"dark"})";

TEST(BookingSettingsDialog, NumberFieldsAcceptTheirRangeOnly) {
    struct Case {
        // A rule takes the typed text and returns the error to show; an empty string means the
        // text is accepted.
        QString (*rule)(const QString&);
        QString text;
        QString error;
    };
    const QString days = "От 1 до 180 дней", minutes = "От 15 до 480 минут", money = "Сумма от 0";
    // Both ends of a range are accepted, and spaces around a number are ignored.
    // 18446744073709551617 is 2^64 + 1: arithmetic that wrapped at 64 bits would read it as 1, a
    // valid horizon. Prices may use a comma, but 1e30 is refused although it is above 0.
    const Case cases[] = {
        {bookingRules::horizonError, "1", ""},
        {bookingRules::horizonError, " 180 ", ""},
        {bookingRules::horizonError, "0", days},
        {bookingRules::horizonError, "181", days},
        {bookingRules::horizonError, "7.5", days},
        {bookingRules::horizonError, "18446744073709551617", days},
        {bookingRules::durationError, "15", ""},
        {bookingRules::durationError, "480", ""},
        {bookingRules::durationError, "14", minutes},
        {bookingRules::durationError, "481", minutes},
        {bookingRules::priceError, "99,99", ""},
        {bookingRules::priceError, "-1", money},
        {bookingRules::priceError, "1e30", money},
        {bookingRules::priceError, "abc", money},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.text), c.error) << c.text.toStdString();
}

TEST(BookingSettingsDialog, TimesAreTwoDigitsColonTwoDigits) {
    // The shape is checked, not the clock: 25:99 passes, while a single-digit hour, a trailing
    // space and digits of another script fail.
    const std::pair<QString, bool> times[] = {{"09:00", true},   {"25:99", true}, {"9:00", false},
                                              {"09:00 ", false}, {"", false},     {"٠٩:٠٠", false}};
    for (const auto& [time, valid] : times)
        EXPECT_EQ(BookingSettingsDialogState::validateTime(time), valid ? "" : "ЧЧ:ММ") << time.toStdString();
}

TEST(BookingSettingsDialog, UntouchedRecordSavesWithUnknownAndAbsentKeysAsTheyWere) {
    BookingSettingsDialogState form(record(kSettings));
    EXPECT_EQ(form.service(0)->duration(), "60"); // shown, not stored
    EXPECT_EQ(form.day(0)->start(), "10:00");
    EXPECT_EQ(form.day(0)->label(), "Пн");
    ASSERT_TRUE(form.save());
    const json::object saved = form.result();
    EXPECT_EQ(saved.at("theme"), "dark");
    EXPECT_EQ(saved.at("horizonDays"), 14);
    EXPECT_EQ(saved.at("slotIntervalMinutes"), 60);
    // Compared as a whole array, so writing the displayed 60 minutes into the service would fail
    // here.
    EXPECT_EQ(saved.at("services"), json::parse(R"([{"id":"s1","name":"Диагностика","active":true}])"));
    // The same for the day: the 10:00 on show must not turn into a stored "start".
    EXPECT_EQ(saved.at("schedule").as_array()[0], json::parse(R"({"weekday":1,"enabled":true})"));
}

TEST(BookingSettingsDialog, EditsWriteTheirKeys) {
    BookingSettingsDialogState form(record(kSettings));
    // Stored as whole kopecks: 99 * 100 + 99 = 9999.
    form.service(0)->setPrice("99,99");
    form.service(0)->setDuration("45");
    form.service(0)->setName("  Ремонт ");
    form.day(0)->setStart(" 25:99");
    // Set again without the leading space; this is the text expected in the saved record.
    form.day(0)->setStart("25:99");
    form.day(1)->setEnabled(true);
    form.setHorizon(" 30 ");
    // The choice at index 0 is 15 minutes, as the saved value below shows.
    form.setIntervalIndex(0);
    ASSERT_TRUE(form.save());
    const json::object saved = form.result();
    EXPECT_EQ(
        saved.at("services").as_array()[0],
        json::parse(R"({"id":"s1","name":"Ремонт","active":true,"priceKopecks":9999,"durationMinutes":45})"));
    EXPECT_EQ(saved.at("schedule").as_array()[0].at("start"), "25:99");
    EXPECT_EQ(saved.at("schedule").as_array()[1].at("enabled"), true);
    EXPECT_EQ(saved.at("horizonDays"), 30);
    EXPECT_EQ(saved.at("slotIntervalMinutes"), 15);
}

TEST(BookingSettingsDialog, ServicesAddRemoveAndKeepTheirOwnTexts) {
    // Neither services nor a horizon, so this form begins with no rows and a default horizon.
    BookingSettingsDialogState empty(record(R"({"title":"Запись"})"));
    EXPECT_EQ(empty.serviceCount(), 0);
    EXPECT_FALSE(empty.save()); // no services: nothing to save
    empty.addService();
    EXPECT_FALSE(empty.canRemoveService());
    // Has no effect: the one service left can't be removed, even by a direct call.
    empty.removeService(empty.service(0)->serviceId());
    EXPECT_EQ(empty.serviceCount(), 1); // the last one stays
    empty.addService();
    EXPECT_TRUE(empty.canRemoveService());
    // Removal goes by id, so two services added in a row must not share one.
    EXPECT_NE(empty.service(0)->serviceId(), empty.service(1)->serviceId());
    EXPECT_TRUE(empty.service(1)->serviceId().startsWith("service-"));
    empty.service(1)->setName("Вторая");
    // Row 0 goes and the second service moves up into its place, its name moving with it.
    empty.removeService(empty.service(0)->serviceId());
    ASSERT_EQ(empty.serviceCount(), 1);
    EXPECT_EQ(empty.service(0)->name(), "Вторая");
    ASSERT_TRUE(empty.save());
    // A service made here gets its default duration written, unlike a stored one that lacks the
    // key.
    EXPECT_EQ(empty.result().at("services").as_array()[0].at("durationMinutes"), 60);
    EXPECT_EQ(empty.result().at("horizonDays"), 30); // missing: its default is written
}

TEST(BookingSettingsDialog, StoredValuesOfTheWrongKindShowDefaultsAndStayUnlessEdited) {
    // Wrong kinds throughout: words where numbers belong, a service that is the number 7, a day
    // that is a string, and a weekday out of range.
    BookingSettingsDialogState form(
        record(R"({"title":"Запись","horizonDays":"две недели","slotIntervalMinutes":45,
        "services":[{"id":"s1","name":"Диагностика","priceKopecks":"бесплатно","durationMinutes":"час"}, 7],
        "schedule":[{"weekday":"пн"}, "x", {"weekday":9}]})"));
    EXPECT_EQ(form.horizon(), "30");
    EXPECT_EQ(form.intervalLabels().last(), "45 минут");
    // 45 minutes is not among the four usual choices (indexes 0 to 3), so it is added behind them
    // and selected.
    EXPECT_EQ(form.intervalIndex(), 4);
    EXPECT_EQ(form.serviceCount(), 1);
    EXPECT_EQ(form.service(0)->price(), "0.00");
    EXPECT_EQ(form.service(0)->duration(), "60");
    // The string "x" gets no row, which leaves two of the three entries.
    ASSERT_EQ(form.dayCount(), 2);
    // A weekday that can't be used falls back on the entry's place in the stored list, with 0 as
    // Sunday. The last day is at place 2, Tuesday, because the skipped "x" still counts; by its
    // row, 1, it would be Monday.
    EXPECT_EQ(form.day(0)->label(), "Вс");
    EXPECT_EQ(form.day(1)->label(), "Вт"); // by its position in the list
    ASSERT_TRUE(form.save());
    json::object saved = form.result();
    EXPECT_EQ(saved.at("horizonDays"), "две недели");
    EXPECT_EQ(saved.at("slotIntervalMinutes"), 45);
    EXPECT_EQ(saved.at("services").as_array()[0].at("priceKopecks"), "бесплатно");
    // Index 1 now, not 2: the entry that was no object is gone from the saved schedule.
    EXPECT_EQ(saved.at("schedule").as_array()[1].at("weekday"), 9);

    // An edit does replace the odd values: the text gives way to 10 and the 45 to the 30 minutes
    // of index 1.
    form.setHorizon("10");
    form.setIntervalIndex(1);
    ASSERT_TRUE(form.save());
    saved = form.result();
    EXPECT_EQ(saved.at("horizonDays"), 10);
    EXPECT_EQ(saved.at("slotIntervalMinutes"), 30);
}

TEST(BookingSettingsDialog, FailingFieldsKeepTheDialogOpen) {
    BookingSettingsDialogState form(record(kSettings));
    // One letter between spaces is refused as a title, with the same message as a missing one.
    form.setTexts(" x ", "", "", "");
    form.service(0)->setDuration("481");
    form.day(1)->setEnd("9:00"); // checked even on a day off
    // Title, service and day all have their errors after this one save(), so checking doesn't stop
    // at the first failure.
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.titleError(), "Обязательное поле");
    EXPECT_EQ(form.service(0)->durationError(), "От 15 до 480 минут");
    EXPECT_EQ(form.day(1)->endError(), "ЧЧ:ММ");
}

// Services "s0", "s1", … named "Услуга N"; the one at `wrongAt` has a duration out of range.
json::object manyServices(int count, int wrongAt) {
    json::array services;
    services.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        services.push_back(json::object{{"id", "s" + std::to_string(i)},
                                        {"name", "Услуга " + std::to_string(i)},
                                        {"durationMinutes", i == wrongAt ? 5 : 60},
                                        {"priceKopecks", 100},
                                        {"active", true}});
    // The schedule is empty, so no day can fail and a refused save() comes from the service with 5
    // minutes, below the minimum of 15.
    return {{"title", "Запись"}, {"services", std::move(services)}, {"schedule", json::array{}}};
}

// A document may hold a hundred thousand services: the dialog opens without a card per service, makes
// one for each row a view draws or a caller asks for, and checks the rest by their records on save.
TEST(BookingSettingsDialog, AHundredThousandServicesOpenWithoutACardEach) {
    constexpr int kServices = 100'000, kWrong = 70'000;
    const json::object stored = manyServices(kServices, kWrong);
    BookingSettingsDialogState form(stored);
    // findChildren searches the whole tree below the form, so it also finds cards owned by the
    // list inside it.
    const auto cards = [&] { return form.findChildren<BookingServiceCard*>().size(); };
    EXPECT_EQ(form.services()->rowCount(), kServices);
    EXPECT_EQ(cards(), 0);

    CardListModel* list = form.services();
    // Asks for the last row the way a view does; it makes that card and none of the 99,999 before
    // it.
    const QVariant drawn = list->data(list->index(kServices - 1), CardListModel::CardRole);
    ASSERT_NE(qobject_cast<BookingServiceCard*>(drawn.value<QObject*>()), nullptr);
    EXPECT_EQ(qobject_cast<BookingServiceCard*>(drawn.value<QObject*>())->name(), "Услуга 99999");
    EXPECT_EQ(cards(), 1);

    // Makes the second card, for "s4" at row 4. Removing "s3" then moves it to row 3 and the wrong
    // service from row 70,000 to 69,999.
    form.service(4)->setName("Замена экрана");
    form.removeService("s3");
    EXPECT_FALSE(form.save());
    EXPECT_EQ(form.firstInvalidService(), kWrong - 1); // one up, after the removed one
    EXPECT_EQ(cards(), 2);                             // the rest were checked by their records
    // This card didn't exist during save(), yet it has to show its error as soon as it is made;
    // its neighbour, which passed, shows none.
    EXPECT_EQ(form.service(kWrong - 1)->durationError(), "От 15 до 480 минут"); // made after the check
    EXPECT_EQ(form.service(kWrong - 2)->durationError(), "");

    form.service(kWrong - 1)->setDuration("90");
    ASSERT_TRUE(form.save());
    EXPECT_EQ(form.firstInvalidService(), -1);
    const json::array saved = form.result().at("services").as_array();
    const json::array& before = stored.at("services").as_array();
    ASSERT_EQ(saved.size(), kServices - 1);
    // Row 2 lies above the removed service, so it keeps both its place and its contents.
    EXPECT_EQ(saved[2], before[2]);
    EXPECT_EQ(saved[3].at("id"), "s4");
    EXPECT_EQ(saved[3].at("name"), "Замена экрана");
    EXPECT_EQ(saved[kWrong - 1].at("durationMinutes"), 90);
    // The last service moved from 99,999 to 99,998. Its card was made but not edited, and the
    // equal record shows that making a card writes nothing.
    EXPECT_EQ(saved[kServices - 2], before[kServices - 1]);
}

TEST(AppointmentStatusDialog, StartsAtTheCurrentStatusAndKeepsAnUnknownOne) {
    AppointmentStatusDialogState known("completed");
    EXPECT_EQ(known.statusLabels(), (QStringList{"Новая", "Подтверждена", "Завершена", "Отменена"}));
    EXPECT_EQ(known.statusIndex(), 2);
    // A status outside the four known ones becomes an extra last label and the current choice, so
    // submitting without a change keeps it.
    AppointmentStatusDialogState unknown("later");
    EXPECT_EQ(unknown.statusLabels().last(), "later");
    EXPECT_EQ(unknown.chosen(), "later");
    unknown.setStatusIndex(1);
    EXPECT_EQ(unknown.chosen(), "confirmed");
}

} // namespace
