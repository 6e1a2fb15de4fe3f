#include "team_operations.h"
#include "team_section.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

constexpr const char* kTeam = R"({"members":[{"id":"m/1","name":"Ира","role":"owner","active":true},
    {"id":"m2","name":"Петя","email":"p@x","role":"cashier","active":true},{"name":"Без id"}],
    "branches":[{"id":"b 1","name":"Центр"}],"actor":{"memberId":"m2"}})";

class TeamOperationsTest : public WorkspaceFixture {
protected:
    TeamOperations operations;
    std::unique_ptr<QSignalSpy> messages;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        operations.setSession(session.get());
        messages = std::make_unique<QSignalSpy>(session.get(), &WorkspaceSession::actionMessage);
    }
    void show(bool readOnly = false) {
        loadWith(workspaceBody(json::array{}, 1, readOnly));
        session->setTeam(Team::fromJson(json::parse(kTeam).as_object()));
    }
    QString lastMessage() const {
        return messages->isEmpty() ? QString() : messages->last().at(0).toString();
    }
    bool run(QCoro::Task<bool> task) { return WorkspaceFixture::run(std::move(task)); }
};

TEST_F(TeamOperationsTest, InviteSendsTrimmedEmailThenReloadsTheTeam) {
    show();
    QSignalSpy opened(&operations, &TeamOperations::inviteDialogRequested);
    ASSERT_TRUE(operations.run(kInviteCommand, {}));
    ASSERT_EQ(opened.count(), 1);
    operations.inviteForm()->setEmail("  new@x  ");
    operations.inviteForm()->setRoleIndex(3);
    server.expect("POST", "/api/team/invitations", 201, "{}");
    server.expect("GET", "/api/team", 200, R"({"invitations":[{"email":"new@x","role":"cashier"}]})");
    EXPECT_TRUE(run(operations.submitInvite()));
    const auto& requests = server.requests();
    EXPECT_EQ(json::parse(requests.at(requests.size() - 2).body.toStdString()),
              json::parse(R"({"email":"new@x","role":"cashier"})"));
    EXPECT_EQ(session->team().invitations.size(), 1u);
    EXPECT_EQ(lastMessage(), "Приглашение отправлено");
    EXPECT_EQ(operations.inviteForm(), nullptr);
}

TEST_F(TeamOperationsTest, FailedChangeSaysWhyAndReopensWithWhatWasTyped) {
    struct Case {
        const char* name;
        bool transport;
        QString message;
    };
    const Case cases[] = {
        {"server refusal", false, "Такой сотрудник уже есть"},
        {"no connection", true, {}}, // the transport failure's own words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        operations.run(kInviteCommand, {});
        TeamInviteDialogState* form = operations.inviteForm();
        form->setEmail("dup@x");
        QSignalSpy reopened(&operations, &TeamOperations::inviteDialogRequested);
        const int before = static_cast<int>(messages->count());
        if (c.transport)
            server.stopListening();
        else
            server.expect("POST", "/api/team/invitations", 409, R"({"message":"Такой сотрудник уже есть"})");
        EXPECT_FALSE(run(operations.submitInvite()));
        ASSERT_EQ(messages->count(), before + 1);
        if (c.transport)
            EXPECT_FALSE(lastMessage().isEmpty());
        else
            EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(reopened.count(), 1);
        ASSERT_EQ(operations.inviteForm(), form);
        EXPECT_EQ(form->property("email").toString(), "dup@x");
        EXPECT_EQ(session->team().members.size(), 3u); // the record in hand stays
    }
}

TEST_F(TeamOperationsTest, MemberRowsOpenWithAccessRulesAndTheIdEncoded) {
    show();
    struct Case {
        int position;
        bool opens;
        bool canChangeAccess;
    };
    const Case cases[] = {{0, true, false}, {1, true, false}, {2, false, false}, {7, false, false}};
    for (const Case& c : cases) {
        operations.discardMember();
        operations.run(kEditMemberCommand, c.position);
        ASSERT_EQ(operations.memberForm() != nullptr, c.opens) << c.position;
        if (c.opens) {
            EXPECT_EQ(operations.memberForm()->canChangeAccess(), c.canChangeAccess) << c.position;
        }
    }
    operations.run(kEditMemberCommand, 0);
    server.expect("PATCH", "/api/team/members/m%2F1", 200, "{}");
    server.expect("GET", "/api/team", 500, R"({"message":"Команда недоступна"})");
    EXPECT_TRUE(run(operations.submitMember()));
    EXPECT_EQ(json::parse(server.requests().at(server.requests().size() - 2).body.toStdString()),
              json::parse(R"({"name":"Ира","email":"","phone":""})"));
    // The change is on the server; the failed reload says so and keeps the record in hand.
    EXPECT_EQ(lastMessage(), "Команда недоступна");
    EXPECT_EQ(operations.memberForm(), nullptr);
    EXPECT_EQ(session->team().members.size(), 3u);
}

TEST_F(TeamOperationsTest, BranchesAreCreatedAndEdited) {
    show();
    operations.run(kAddBranchCommand, {});
    ASSERT_TRUE(operations.locationForm()->isNew());
    operations.locationForm()->setTexts(" Юг ", " Мира, 2 ", "", "");
    server.expect("POST", "/api/team/locations", 201, "{}");
    server.expect("GET", "/api/team", 200, kTeam);
    EXPECT_TRUE(run(operations.submitLocation()));
    EXPECT_EQ(json::parse(server.requests().at(server.requests().size() - 2).body.toStdString()),
              json::parse(R"({"name":"Юг","address":"Мира, 2","phone":"","workHours":""})"));
    EXPECT_EQ(lastMessage(), "Филиал создан");

    operations.run(kEditBranchCommand, 0);
    ASSERT_FALSE(operations.locationForm()->isNew());
    operations.locationForm()->setActive(false);
    server.expect("PATCH", "/api/team/locations/b%201", 200, "{}");
    server.expect("GET", "/api/team", 200, kTeam);
    EXPECT_TRUE(run(operations.submitLocation()));
    EXPECT_EQ(json::parse(server.requests().at(server.requests().size() - 2).body.toStdString()),
              json::parse(R"({"name":"Центр","address":"","phone":"","workHours":"","active":false})"));
    EXPECT_EQ(lastMessage(), "Филиал обновлён");
}

TEST_F(TeamOperationsTest, ReadOnlyWorkspaceOpensNothing) {
    show(true);
    session->setTeam(Team::fromJson(json::parse(R"({"invitations":[{"id":"i1"},{"id":"i2"}]})").as_object()));
    QSignalSpy revoke(&operations, &TeamOperations::revokeDialogRequested);
    for (const QString& command :
         {kInviteCommand, kAddBranchCommand, kEditMemberCommand, kEditBranchCommand, kRevokeInvitationCommand})
        EXPECT_TRUE(operations.run(command, 1));
    EXPECT_EQ(operations.inviteForm(), nullptr);
    EXPECT_EQ(operations.memberForm(), nullptr);
    EXPECT_EQ(operations.locationForm(), nullptr);
    EXPECT_EQ(revoke.count(), 0);
    EXPECT_FALSE(operations.run(QStringLiteral("somethingElse"), {}));
}

// A changed address waits for the link sent to it: the message says where to look, not that it changed.
TEST_F(TeamOperationsTest, MemberChangeSaysWhenTheNewAddressWaitsForConfirmation) {
    struct Case {
        const char* name;
        int position;
        const char* email;
        const char* answer;
        const char* sent;
        QString message;
    };
    const Case cases[] = {
        {"own address", 1, " p2@x.ru ",
         R"({"member":{"id":"m2"},"emailChange":{"email":"p2@x.ru","expiresAt":"2026-01-02T00:00:00Z"}})",
         R"({"name":"Петя","email":"p2@x.ru","phone":"","password":"password-1"})",
         "Сотрудник обновлён. Ссылка для подтверждения отправлена на p2@x.ru: email изменится, когда по ней "
         "перейдут"},
        {"nothing waits", 1, "p@x", R"({"member":{"id":"m2"}})", R"({"name":"Петя","email":"p@x","phone":""})",
         "Сотрудник обновлён"},
        {"answer without JSON", 1, "p@x", "", R"({"name":"Петя","email":"p@x","phone":""})", "Сотрудник обновлён"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        operations.run(kEditMemberCommand, c.position);
        TeamMemberDialogState* form = operations.memberForm();
        ASSERT_NE(form, nullptr);
        form->setTexts("Петя", c.email, "");
        if (form->passwordNeeded()) {
            EXPECT_FALSE(form->validate());
            form->setPassword("password-1");
        }
        ASSERT_TRUE(form->validate());
        server.expect("PATCH", "/api/team/members/m2", 200, c.answer);
        server.expect("GET", "/api/team", 200, kTeam);
        EXPECT_TRUE(run(operations.submitMember()));
        EXPECT_EQ(json::parse(server.requests().at(server.requests().size() - 2).body.toStdString()),
                  json::parse(c.sent));
        EXPECT_EQ(lastMessage(), c.message);
    }
}

TEST_F(TeamOperationsTest, OpenInvitationIsRevokedOnceConfirmed) {
    constexpr const char* kInvited = R"({"members":[{"id":"m1","role":"owner"}],"actor":{"memberId":"m1"},
        "invitations":[{"id":"i/1","email":"r@x.ru","role":"admin"},{"email":"no-id@x.ru"}]})";
    show();
    session->setTeam(Team::fromJson(json::parse(kInvited).as_object()));
    QSignalSpy asked(&operations, &TeamOperations::revokeDialogRequested);
    EXPECT_TRUE(operations.run(kRevokeInvitationCommand, 1)); // no id: nothing to revoke
    EXPECT_TRUE(operations.run(kRevokeInvitationCommand, 5));
    EXPECT_EQ(asked.count(), 0);

    // Cancelled: nothing is sent.
    const auto sentBefore = server.requests().size();
    operations.run(kRevokeInvitationCommand, 0);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(operations.revokeEmail(), "r@x.ru");
    operations.discardRevoke();
    EXPECT_FALSE(run(operations.submitRevoke()));
    EXPECT_EQ(server.requests().size(), sentBefore);

    // Refused: the server's words, the record in hand stays.
    operations.run(kRevokeInvitationCommand, 0);
    server.expect("DELETE", "/api/team/invitations/i%2F1", 403,
                  R"({"message":"Отзывать приглашения могут только владелец и администраторы."})");
    EXPECT_FALSE(run(operations.submitRevoke()));
    EXPECT_EQ(lastMessage(), "Отзывать приглашения могут только владелец и администраторы.");
    EXPECT_EQ(session->team().invitations.size(), 2u);

    operations.run(kRevokeInvitationCommand, 0);
    server.expect("DELETE", "/api/team/invitations/i%2F1", 200, R"({"ok":true})");
    server.expect("GET", "/api/team", 200, R"({"invitations":[{"email":"no-id@x.ru"}]})");
    EXPECT_TRUE(run(operations.submitRevoke()));
    EXPECT_EQ(server.requests().at(server.requests().size() - 2).body, "");
    EXPECT_EQ(lastMessage(), "Приглашение отозвано");
    EXPECT_EQ(session->team().invitations.size(), 1u);
    EXPECT_EQ(operations.revokeEmail(), "");
}

} // namespace
