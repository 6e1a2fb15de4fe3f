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
    for (const QString& command : {kInviteCommand, kAddBranchCommand, kEditMemberCommand, kEditBranchCommand})
        EXPECT_TRUE(operations.run(command, 1));
    EXPECT_EQ(operations.inviteForm(), nullptr);
    EXPECT_EQ(operations.memberForm(), nullptr);
    EXPECT_EQ(operations.locationForm(), nullptr);
    EXPECT_FALSE(operations.run(QStringLiteral("somethingElse"), {}));
}

} // namespace
