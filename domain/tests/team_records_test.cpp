#include "veldorn/domain/appointment.h"
#include "veldorn/domain/team.h"

#include <gtest/gtest.h>

namespace veldorn {
namespace {

Team teamOf(std::string_view text) {
    return Team::fromJson(json::parse(text).as_object());
}

TEST(TeamRecord, ListsCountEveryItemAndBrokenShapesReadAsEmpty) {
    struct Case {
        const char* record;
        std::size_t members, branches, invitations;
    };
    const Case cases[] = {
        {R"({})", 0, 0, 0},
        {R"({"members":null,"branches":{},"invitations":"x"})", 0, 0, 0},
        {R"({"members":[{},1,"x"],"branches":[null],"invitations":[{},{}]})", 3, 1, 2},
    };
    for (const Case& c : cases) {
        const Team team = teamOf(c.record);
        EXPECT_EQ(team.members.size(), c.members) << c.record;
        EXPECT_EQ(team.branches.size(), c.branches) << c.record;
        EXPECT_EQ(team.invitations.size(), c.invitations) << c.record;
    }
    const Team team = teamOf(R"({"members":[{},1]})");
    EXPECT_TRUE(team.members[0].isObject);
    EXPECT_FALSE(team.members[1].isObject);
}

TEST(TeamRecord, KeysAreReadOnlyInTheirOwnKind) {
    const Team team = teamOf(R"({"members":[{"id":7,"name":"Ира","active":"true","role":"owner"}],
        "branches":[{"id":"b1","active":false}],"invitations":[{"id":"i1","email":"r@x.ru"},{"id":5}],
        "actor":{"memberId":"m1"},"organization":{"bookingUrl":"http://x/book/1"}})");
    EXPECT_EQ(team.invitations[0].id, "i1");
    EXPECT_FALSE(team.invitations[1].id.has_value());
    const TeamMember& m = team.members[0];
    EXPECT_FALSE(m.id.has_value());
    EXPECT_EQ(m.name, "Ира");
    EXPECT_FALSE(m.active.has_value());
    EXPECT_EQ(team.branches[0].active, false);
    EXPECT_EQ(team.actorMemberId, "m1");
    EXPECT_EQ(team.bookingUrl, "http://x/book/1");
    EXPECT_FALSE(teamOf(R"({"actor":"m1","organization":[]})").actorMemberId.has_value());
}

TEST(TeamRecord, NobodyChangesTheOwnersOrTheirOwnAccess) {
    struct Case {
        const char* record;
        bool canChange;
    };
    const Case cases[] = {
        {R"({"members":[{"id":"m2","role":"owner"}],"actor":{"memberId":"m1"}})", false},
        {R"({"members":[{"id":"m1","role":"admin"}],"actor":{"memberId":"m1"}})", false},
        {R"({"members":[{"id":"m2","role":"admin"}],"actor":{"memberId":"m1"}})", true},
        {R"({"members":[{"id":"m1"}]})", true}, // no actor: all but the owner
        {R"({"members":[{"role":"owner"}]})", false},
    };
    for (const Case& c : cases) {
        const Team team = teamOf(c.record);
        EXPECT_EQ(team.canChangeAccess(team.members[0]), c.canChange) << c.record;
    }
}

TEST(TeamRecord, LabelsOfRolesAndStatusesFallBackToTheCode) {
    EXPECT_EQ(teamRoleLabel("technician"), "Мастер");
    EXPECT_EQ(teamRoleLabel("owner"), "Владелец");
    EXPECT_EQ(teamRoleLabel("intern"), "intern");
    EXPECT_EQ(appointmentStatusLabel("cancelled"), "Отменена");
    EXPECT_EQ(appointmentStatusLabel("later"), "later");
}

TEST(AppointmentRecord, TextsAndReadFlagOnlyInTheirKind) {
    const Appointment a = Appointment::fromJson(
        json::parse(R"({"id":"a/1","status":5,"time":"","isRead":false,"clientName":"Оля"})").as_object());
    EXPECT_EQ(a.id, "a/1");
    EXPECT_FALSE(a.status.has_value());
    EXPECT_EQ(a.time, "");
    EXPECT_EQ(a.isRead, false);
    EXPECT_FALSE(Appointment::fromJson(json::parse(R"({"isRead":0})").as_object()).isRead.has_value());
}

} // namespace
} // namespace veldorn
