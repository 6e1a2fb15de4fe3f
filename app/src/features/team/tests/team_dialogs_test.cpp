#include "team_dialog_states.h"

#include <gtest/gtest.h>

using namespace veldorn;

namespace {

TeamMember memberOf(const char* text) {
    return Team::fromJson(json::parse(std::string(R"({"members":[)") + text + "]}").as_object()).members[0];
}

// The server's rule: one mailbox address, judged trimmed.
TEST(TeamInviteDialog, EmailMustBeOneMailboxAndIsSentTrimmedWithTheRole) {
    const std::pair<const char*, bool> emails[] = {{"", false},
                                                   {"anna.example.com", false},
                                                   {"@", false},
                                                   {"a@b", false},
                                                   {"anna@example.com,boris@example.com", false},
                                                   {"Анна <anna@example.com>", false},
                                                   {"  anna@example.com  ", true},
                                                   {"анна@почта.рф", true}};
    for (const auto& [email, valid] : emails) {
        TeamInviteDialogState form;
        form.setEmail(email);
        EXPECT_EQ(form.validate(), valid) << email;
        EXPECT_EQ(form.emailError(), valid ? "" : "Укажите корректный email") << email;
    }
    TeamInviteDialogState form;
    EXPECT_EQ(form.roleLabels(), (QStringList{"Администратор", "Менеджер", "Мастер", "Кассир"}));
    EXPECT_EQ(form.role(), "manager");
    form.setEmail(" anna@example.com ");
    form.setRoleIndex(2);
    EXPECT_EQ(form.trimmedEmail(), "anna@example.com");
    EXPECT_EQ(form.role(), "technician");
}

TEST(TeamMemberDialog, ChangesHoldRoleAndAccessOnlyWhenTheyMayChange) {
    struct Case {
        const char* member;
        bool canChangeAccess;
        const char* changes;
    };
    const Case cases[] = {
        {R"({"id":"m1","name":" Ира ","email":"ira@x","role":"owner","active":true})", false,
         R"({"name":"Ира","email":"ira@x","phone":""})"},
        {R"({"id":"m2","name":"Петя","email":"p@x","phone":" 1 ","role":"cashier","active":true})", true,
         R"({"name":"Петя","email":"p@x","phone":"1","role":"cashier","active":true})"},
        // No role: the manager; "active" missing: switched off.
        {R"({"id":"m3","name":"Оля","email":"o@x"})", true,
         R"({"name":"Оля","email":"o@x","phone":"","role":"manager","active":false})"},
        // A role outside the four goes back unchanged.
        {R"({"id":"m4","name":"Ян","email":"y@x","role":"intern","active":"yes"})", true,
         R"({"name":"Ян","email":"y@x","phone":"","role":"intern","active":false})"},
    };
    for (const Case& c : cases) {
        TeamMemberDialogState form(memberOf(c.member), c.canChangeAccess);
        ASSERT_TRUE(form.validate()) << c.member;
        EXPECT_EQ(form.changes(), json::parse(c.changes).as_object()) << c.member;
    }
}

TEST(TeamMemberDialog, UnknownRoleIsAnExtraEntryUntilAnotherIsPicked) {
    TeamMemberDialogState form(memberOf(R"({"id":"m4","name":"Ян","email":"y@x","role":"intern"})"), true);
    EXPECT_EQ(form.roleLabels().size(), 5);
    EXPECT_EQ(form.roleLabels().last(), "intern");
    EXPECT_EQ(form.roleIndex(), 4);
    form.setRoleIndex(0);
    EXPECT_EQ(form.changes().at("role"), "admin");
}

TEST(TeamMemberDialog, NameAndEmailRules) {
    TeamMemberDialogState form(memberOf(R"({"id":"m1"})"), true);
    form.setTexts(" a ", "nomail", "");
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.nameError(), "Обязательное поле");
    EXPECT_EQ(form.emailError(), "Укажите корректный email");
    form.setTexts("Ан", "a@b", "");
    EXPECT_FALSE(form.validate());
    EXPECT_EQ(form.emailError(), "Укажите корректный email");
    form.setTexts("Ан", " a@b.ru ", "");
    EXPECT_TRUE(form.validate());

    // An address left as stored is no change and is not judged again, whatever rule let it in.
    TeamMemberDialogState old(memberOf(R"({"id":"m2","name":"Ира","email":"ira@x"})"), true);
    EXPECT_TRUE(old.validate());
    old.setTexts("Ира", "ira@y", "");
    EXPECT_FALSE(old.validate());
}

// One's own address moves only with the current password; anyone else's without it. Either way the
// dialog shows that the new address waits for its confirmation link.
TEST(TeamMemberDialog, ChangingOnesOwnAddressAsksForThePassword) {
    const TeamMember member = memberOf(R"({"id":"m1","name":"Ира","email":"ira@x.ru","role":"admin"})");
    TeamMemberDialogState own(member, false, true);
    EXPECT_FALSE(own.passwordNeeded());
    EXPECT_TRUE(own.validate());
    EXPECT_FALSE(own.changes().contains("password"));

    own.setTexts("Ира", " ira@y.ru ", "");
    EXPECT_TRUE(own.emailChanging());
    EXPECT_TRUE(own.passwordNeeded());
    EXPECT_FALSE(own.validate());
    EXPECT_EQ(own.passwordError(), "Введите текущий пароль, чтобы сменить свой email");
    own.setPassword(" secret 1");
    EXPECT_TRUE(own.validate());
    EXPECT_EQ(own.changes(),
              json::parse(R"({"name":"Ира","email":"ira@y.ru","phone":"","password":" secret 1"})").as_object());

    TeamMemberDialogState other(member, true, false);
    other.setTexts("Ира", "ira@y.ru", "");
    EXPECT_TRUE(other.emailChanging());
    EXPECT_FALSE(other.passwordNeeded());
    EXPECT_TRUE(other.validate());
    EXPECT_FALSE(other.changes().contains("password"));
}

TEST(LocationDialog, NewAndEditedBranches) {
    LocationDialogState created(nullptr);
    EXPECT_EQ(created.title(), "Новый филиал");
    EXPECT_EQ(created.confirmText(), "Создать филиал");
    EXPECT_FALSE(created.validate());
    EXPECT_EQ(created.nameError(), "Обязательное поле");
    created.setTexts(" Центр ", " Ленина, 1 ", "", " 9-18 ");
    ASSERT_TRUE(created.validate());
    EXPECT_EQ(
        created.changes(),
        json::parse(R"({"name":"Центр","address":"Ленина, 1","phone":"","workHours":"9-18"})").as_object());

    const std::pair<const char*, bool> actives[] = {{R"({"id":"b1","name":"Юг"})", true},
                                                    {R"({"id":"b1","name":"Юг","active":false})", false},
                                                    {R"({"id":"b1","name":"Юг","active":"no"})", true}};
    for (const auto& [branch, active] : actives) {
        const Team team =
            Team::fromJson(json::parse(std::string(R"({"branches":[)") + branch + "]}").as_object());
        LocationDialogState edited(&team.branches[0]);
        EXPECT_EQ(edited.title(), "Филиал");
        EXPECT_EQ(edited.confirmText(), "Сохранить филиал");
        ASSERT_TRUE(edited.validate());
        EXPECT_EQ(edited.changes().at("active"), active) << branch;
        EXPECT_EQ(edited.changes().at("name"), "Юг");
    }
}

} // namespace
