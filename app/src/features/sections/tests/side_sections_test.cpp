/*
 * Checks the team and booking overviews that buildSection() makes from a session. Each test calls
 * show() first, which loads a workspace without orders and then puts the team and appointment
 * records into the session. section() then builds one overview from that session, and values() and
 * enabled() reduce it to plain vectors, so one comparison covers the metrics or the buttons in
 * their order.
 */
#include "booking_section.h"
#include "team_section.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace veldorn;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// The team and booking sections over a loaded workspace, with side records put in directly.
class SideSectionsTest : public WorkspaceFixture {
protected:
    // `team` must be the text of a JSON object and `appointments` that of an array of objects. A
    // test may call this again to replace the data.
    void show(const char* team, const char* appointments = "[]", bool readOnly = false) {
        loadWith(workspaceBody(json::array{}, 1, readOnly));
        session->setTeam(Team::fromJson(json::parse(team).as_object()));
        std::vector<json::object> list;
        // The parsed value needs a name: as_array() refers into it, and before C++23 a temporary
        // here would be destroyed before the loop reads it.
        const json::value parsed = json::parse(appointments);
        for (const auto& item : parsed.as_array())
            list.push_back(item.as_object());
        session->setAppointments(Appointment::listFromJson(list));
    }
    // Returned by value, since the content it is taken from is a temporary.
    SectionOverview section(Section::Key key) { return buildSection(*session, key).overview; }
};

std::vector<QString> values(const SectionOverview& overview) {
    std::vector<QString> out;
    for (const auto& metric : overview.metrics)
        out.push_back(metric.value);
    return out;
}

// An action without a command is a disabled button, so a missing onPressed reads as false.
std::vector<bool> enabled(const SectionOverview& overview) {
    std::vector<bool> out;
    for (const auto& action : overview.actions)
        out.push_back(action.onPressed.has_value());
    return out;
}

TEST_F(SideSectionsTest, EmptyTeamShowsZeroCountsAndTheEmptyText) {
    show("{}");
    const SectionOverview team = section(Section::Team);
    EXPECT_EQ(values(team), (std::vector<QString>{"0", "0", "0"}));
    EXPECT_TRUE(team.rows.empty());
    EXPECT_EQ(team.title, "Команда и филиалы");
    EXPECT_EQ(team.subtitle, "Текущий пользователь и рабочая организация");
    EXPECT_EQ(team.emptyText, "Команда пока не загружена");
    EXPECT_EQ(enabled(team), (std::vector<bool>{true, true}));
}

TEST_F(SideSectionsTest, TeamRowsWithTheirFallbacksAndTaps) {
    show(R"({"members":[{"id":"m1","name":" Ира ","email":"ira@x","role":"technician","active":true},
                        {"id":"m2","role":"  "},{"name":"Без id","active":"true"},5],
             "branches":[{"id":"b1","name":"Центр","address":"Ленина, 1"},{"id":""}],
             "invitations":[{"email":"new@x"},{"role":"intern"},{"id":"i1","email":"r@x","role":"admin"}]})");
    const SectionOverview team = section(Section::Team);
    // Entries are counted even when they are not objects: the bare 5 is the fourth member. With 2
    // branches and 3 invitations that makes 4 + 2 + 3 = 9 rows.
    EXPECT_EQ(values(team), (std::vector<QString>{"4", "2", "3"}));
    struct Row {
        QString title, subtitle;
        std::optional<SectionCommand> tap;
    };
    // Rows run members, branches, invitations. A tap carries the index within its own list, so
    // "r@x", the ninth row, carries 2 and not 8. A missing or empty id leaves the row without a
    // tap. A blank role reads as "Менеджер", while the unknown "intern" is shown as it is.
    const std::vector<Row> expected = {
        {"Ира", "ira@x · Мастер · активен", SectionCommand{kEditMemberCommand, 0}},
        {"Сотрудник", "Email не указан · Менеджер · отключён", SectionCommand{kEditMemberCommand, 1}},
        {"Без id", "Email не указан · Менеджер · отключён", std::nullopt}, // no id; "active" not a boolean
        {"Сотрудник", "Email не указан · Менеджер · отключён", std::nullopt},
        {"Центр", "Ленина, 1", SectionCommand{kEditBranchCommand, 0}},
        {"Филиал", "Адрес не указан", std::nullopt},
        {"new@x", "Ожидает принятия · Менеджер", std::nullopt},
        {"Приглашение", "Ожидает принятия · intern", std::nullopt},
        // An invitation with an id opens its revocation.
        {"r@x", "Ожидает принятия · Администратор", SectionCommand{kRevokeInvitationCommand, 2}},
    };
    // Stops the test on a size mismatch, before the loop could index past the end of the rows.
    ASSERT_EQ(team.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const OverviewRow row = team.rows[i];
        EXPECT_EQ(row.title, expected[i].title) << i;
        EXPECT_EQ(row.subtitle, expected[i].subtitle) << i;
        EXPECT_EQ(row.onTap, expected[i].tap) << i;
    }
}

TEST_F(SideSectionsTest, ReadOnlyWorkspaceDisablesChangesButNotTheBookingLink) {
    show(R"({"members":[{"id":"m1"}],"organization":{"bookingUrl":"http://127.0.0.1/book/ab"}})",
         R"([{"id":"a1","status":"new","isRead":false}])", true);
    const SectionOverview team = section(Section::Team);
    EXPECT_EQ(enabled(team), (std::vector<bool>{false, false}));
    // This member has an id, so it is the read-only flag that takes its tap away.
    EXPECT_FALSE(team.rows.isTappable(0));
    const SectionOverview booking = section(Section::Booking);
    // The first two actions change data and go off with read-only; the last two depend on the
    // link, which comes from the team record's organization.
    EXPECT_EQ(enabled(booking), (std::vector<bool>{false, false, true, true}));
    EXPECT_FALSE(booking.rows.isTappable(0));
    EXPECT_EQ(booking.actions[2].onPressed->argument.toString(), "http://127.0.0.1/book/ab");
}

TEST_F(SideSectionsTest, AppointmentsFiguresRowsAndActions) {
    show("{}",
         R"([{"id":"a1","clientName":"Оля","date":"2026-01-02","time":"10:00","serviceName":"Диагностика",
                    "status":"confirmed","isRead":false},
                   {"name":"Петя","date":" ","time":"  ","isRead":true},
                   {"clientName":" ","status":"later"}])");
    const SectionOverview booking = section(Section::Booking);
    EXPECT_EQ(values(booking), (std::vector<QString>{"3", "1"}));
    // The title is clientName, then name, then a fixed text. A blank date gets a fallback but a
    // blank time stays empty, hence the two spaces before the dot: one joins date and time, the
    // other belongs to the separator. A missing status reads as "Новая", an unknown one is shown
    // raw.
    const std::vector<std::pair<QString, QString>> rows = {
        {"Оля", "2026-01-02 10:00 · Диагностика · Подтверждена"},
        {"Петя", "Дата не указана  · Онлайн-запись · Новая"},
        {"Онлайн-запись", "Дата не указана  · Онлайн-запись · later"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(booking.rows[i].title, rows[i].first) << i;
        EXPECT_EQ(booking.rows[i].subtitle, rows[i].second) << i;
    }
    // No link in the team record: its two actions are disabled.
    EXPECT_EQ(enabled(booking), (std::vector<bool>{true, true, false, false}));

    show("{}");
    const SectionOverview empty = section(Section::Booking);
    EXPECT_EQ(values(empty), (std::vector<QString>{"0", "0"}));
    EXPECT_EQ(empty.title, "Онлайн-запись");
    EXPECT_EQ(empty.subtitle, "Заявки клиентов на обслуживание");
    EXPECT_EQ(empty.emptyText, "Онлайн-записей пока нет");
    // With no appointments the second action is disabled even though the workspace can be changed;
    // with three it was enabled above.
    EXPECT_EQ(enabled(empty)[1], false);
}

} // namespace
