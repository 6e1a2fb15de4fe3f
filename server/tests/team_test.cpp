#include "test_support.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace veldorn::server::testing {
namespace {

// The owner Мария with an admin Никита and a manager Олег who joined through invitations.
class TeamTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        owner = std::make_unique<ApiClient>(server->client());
        owner->signUp("Мария", "maria@example.com");
        admin = join("nikita@example.com", "admin", "Никита");
        manager = join("oleg@example.com", "manager", "Олег");
    }

    std::unique_ptr<ApiClient> join(const std::string& email, const std::string& role,
                                    const std::string& name) {
        const Reply invited =
            owner->post("/api/team/invitations", json::object{{"email", email}, {"role", role}});
        EXPECT_EQ(invited.status, 201) << invited.body;
        const std::string token = tokenFromMail(server->mails(), email);
        ApiClient page = server->client();
        const Reply accepted = page.postRaw(
            "/invitation",
            formBody(
                {{"token", token}, {"name", name}, {"password", "password-1"}, {"confirm", "password-1"}}),
            "application/x-www-form-urlencoded");
        EXPECT_EQ(accepted.status, 200) << accepted.body;
        auto client = std::make_unique<ApiClient>(server->client());
        client->signIn(email);
        server->clock().advance(1); // members are listed in the order they joined
        return client;
    }

    std::string memberId(const std::string& email) {
        const json::object team = owner->team();
        for (const auto& m : team.at("members").as_array())
            if (m.at("email").as_string() == email)
                return std::string(m.at("id").as_string());
        ADD_FAILURE() << "no member " << email;
        return {};
    }

    // Follows the link in the last confirmation mail to `to`, as its reader would.
    Reply confirmEmail(const std::string& to) {
        const std::string token = tokenFromMail(server->mails(), to);
        ApiClient page = server->client();
        const Reply shown = page.get("/confirm-email?token=" + token);
        EXPECT_EQ(shown.status, 200) << shown.body;
        return page.postRaw("/confirm-email", formBody({{"token", token}}), "application/x-www-form-urlencoded");
    }

    Reply invite(ApiClient& by, const std::string& email, const std::string& role = "manager") {
        return by.post("/api/team/invitations", json::object{{"email", email}, {"role", role}});
    }

    Reply accept(const std::string& token, const std::string& name = "Роман") {
        return server->client().postRaw(
            "/invitation",
            formBody({{"token", token}, {"name", name}, {"password", "password-1"}, {"confirm", "password-1"}}),
            "application/x-www-form-urlencoded");
    }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<ApiClient> owner, admin, manager;
};

TEST_P(TeamTest, TeamRecordListsMembersBranchesOpenInvitationsAndActor) {
    ASSERT_EQ(owner
                  ->post("/api/team/invitations",
                         json::object{{"email", "  pavel@example.com "}, {"role", "cashier"}})
                  .status,
              201);
    ASSERT_EQ(owner
                  ->post("/api/team/locations", json::object{{"name", " Центр "},
                                                             {"address", "ул. Ленина, 1"},
                                                             {"phone", ""},
                                                             {"workHours", "10-19"}})
                  .status,
              201);
    const json::object team = manager->team();
    const json::array& members = team.at("members").as_array();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].at("role"), "owner");
    EXPECT_EQ(members[1].at("role"), "admin");
    EXPECT_EQ(members[2].at("name"), "Олег");
    EXPECT_EQ(members[2].at("active"), true);
    EXPECT_EQ(team.at("branches"), (json::array{json::object{{"id", team.at("branches").at(0).at("id")},
                                                             {"name", "Центр"},
                                                             {"address", "ул. Ленина, 1"},
                                                             {"phone", ""},
                                                             {"workHours", "10-19"},
                                                             {"active", true}}}));
    ASSERT_EQ(team.at("invitations").as_array().size(), 1u);
    EXPECT_EQ(team.at("invitations").at(0).at("email"), "pavel@example.com");
    EXPECT_EQ(team.at("invitations").at(0).at("role"), "cashier");
    EXPECT_EQ(team.at("actor").at("memberId"), members[2].at("id"));
}

struct Attempt {
    const char* who;    // owner, admin or manager
    const char* target; // e-mail of the member changed
    json::object changes;
    int status;
    const char* message; // checked when the status is not 200
};

TEST_P(TeamTest, MemberChangesFollowTheRoleRules) {
    const Attempt cases[] = {
        {"manager",
         "oleg@example.com",
         {{"name", " Олег П. "}, {"email", "oleg@example.com"}, {"phone", "+7 1"}},
         200,
         ""},
        {"manager",
         "oleg@example.com",
         {{"name", "Олег"}, {"role", "admin"}, {"active", true}},
         403,
         "Менять роль и доступ могут только владелец и администраторы."},
        {"manager",
         "nikita@example.com",
         {{"name", "Ник"}},
         403,
         "Изменять данные других сотрудников могут только владелец и администраторы."},
        {"admin",
         "nikita@example.com",
         {{"role", "manager"}},
         403,
         "Нельзя менять собственную роль и доступ."},
        {"admin", "maria@example.com", {{"active", false}}, 403, "Роль и доступ владельца изменить нельзя."},
        {"admin",
         "oleg@example.com",
         {{"role", "owner"}, {"active", true}},
         422,
         "Роль владельца назначить нельзя."},
        {"admin",
         "oleg@example.com",
         {{"role", "boss"}, {"active", true}},
         422,
         "Неизвестная роль. Выберите администратора, менеджера, мастера или кассира."},
        {"admin", "oleg@example.com", {{"name", "О"}}, 422, "Укажите имя не короче 2 символов."},
        {"admin",
         "oleg@example.com",
         {{"email", "MARIA@example.com"}},
         409,
         "Этот email уже используется другим аккаунтом."},
        {"admin",
         "oleg@example.com",
         {{"active", "yes"}},
         400,
         "Некорректный запрос: поле «active» должно быть true или false."},
        {"owner", "oleg@example.com", {{"role", "technician"}, {"active", true}}, 200, ""},
        // Sending one's own unchanged role and access, as the edit dialog may, is not a change.
        {"owner", "maria@example.com", {{"name", "Мария"}, {"role", "owner"}, {"active", true}}, 200, ""},
    };
    for (const auto& c : cases) {
        ApiClient& actor = std::string(c.who) == "owner"   ? *owner
                           : std::string(c.who) == "admin" ? *admin
                                                           : *manager;
        const Reply r = actor.patch("/api/team/members/" + memberId(c.target), c.changes);
        EXPECT_EQ(r.status, c.status)
            << c.who << " -> " << c.target << " " << serializeJson(c.changes) << r.body;
        if (c.status != 200) {
            EXPECT_EQ(r.message(), c.message);
        }
    }
    const json::array members = owner->team().at("members").as_array();
    EXPECT_EQ(members[2].at("name"), "Олег П.");
    EXPECT_EQ(members[2].at("phone"), "+7 1");
    EXPECT_EQ(members[2].at("role"), "technician");
    EXPECT_EQ(members[1].at("role"), "admin");
    EXPECT_EQ(members[0].at("active"), true);
}

TEST_P(TeamTest, SwitchedOffMemberLosesAccessAtOnce) {
    ASSERT_EQ(admin
                  ->patch("/api/team/members/" + memberId("oleg@example.com"),
                          json::object{{"name", "Олег"}, {"role", "manager"}, {"active", false}})
                  .status,
              200);
    EXPECT_EQ(manager->get("/api/v1/workspace").status, 401);
    const Reply signIn = server->client().post(
        "/api/v1/auth/sign-in", json::object{{"email", "oleg@example.com"}, {"password", "password-1"}});
    EXPECT_EQ(signIn.status, 403);
    EXPECT_EQ(signIn.message(), "Доступ к организации отключён. Обратитесь к владельцу или администратору.");
}

TEST_P(TeamTest, OwnerAndAdminEmailsAreChangedOnlyByThemselves) {
    const std::string ownerId = memberId("maria@example.com");
    const std::string adminId = memberId("nikita@example.com");
    const std::string managerId = memberId("oleg@example.com");
    const char* const onlyThemselves = "Email владельца или администратора может изменить только он сам.";
    const struct {
        ApiClient* actor;
        std::string target;
        json::object changes;
        int status;
    } cases[] = {
        {admin.get(), ownerId, {{"email", "taken-over@example.com"}}, 403},
        {admin.get(), ownerId, {{"name", "Мария"}, {"email", "MARIA@example.com"}}, 403},
        {owner.get(), adminId, {{"email", "taken-over@example.com"}}, 403},
        // The member dialog always sends the address: sent as it is, it is no change.
        {admin.get(), ownerId, {{"name", "Мария"}, {"email", " maria@example.com "}, {"phone", "+7 2"}}, 200},
        {owner.get(), adminId, {{"name", "Никита"}, {"email", "nikita@example.com"}}, 200},
        // Other roles' addresses are still the managers' to change, and one's own is one's own.
        {admin.get(), managerId, {{"email", "oleg.p@example.com"}}, 200},
        {admin.get(), adminId, {{"email", "nikita.k@example.com"}, {"password", "password-1"}}, 200},
        {owner.get(), ownerId, {{"email", "maria.s@example.com"}, {"password", "password-1"}}, 200},
    };
    for (const auto& c : cases) {
        const Reply r = c.actor->patch("/api/team/members/" + c.target, c.changes);
        EXPECT_EQ(r.status, c.status) << c.target << " " << serializeJson(c.changes) << r.body;
        if (c.status == 403) {
            EXPECT_EQ(r.message(), onlyThemselves);
        }
    }
    for (const char* confirmed : {"oleg.p@example.com", "nikita.k@example.com", "maria.s@example.com"})
        EXPECT_EQ(confirmEmail(confirmed).status, 200) << confirmed;
    const json::array members = owner->team().at("members").as_array();
    EXPECT_EQ(members[0].at("email"), "maria.s@example.com");
    EXPECT_EQ(members[0].at("phone"), "+7 2");
    EXPECT_EQ(members[1].at("email"), "nikita.k@example.com");
    EXPECT_EQ(members[2].at("email"), "oleg.p@example.com");

    // Whoever made the change, the old address hears of it, and nothing went to a refused address.
    std::vector<std::string> notified;
    for (const MailMessage& mail : server->mails()) {
        EXPECT_EQ(mail.to.find("taken-over"), std::string::npos);
        if (mail.subject != "Email для входа в Veldorn изменён")
            continue;
        notified.push_back(mail.to);
        const std::string now = mail.to == "maria@example.com"    ? "maria.s@example.com"
                                : mail.to == "nikita@example.com" ? "nikita.k@example.com"
                                                                  : "oleg.p@example.com";
        EXPECT_NE(mail.body.find(now), std::string::npos) << mail.body;
    }
    EXPECT_EQ(notified,
              (std::vector<std::string>{"oleg@example.com", "nikita@example.com", "maria@example.com"}));
    server->client().signIn("maria.s@example.com");
}

TEST_P(TeamTest, AnAdminsRoleAndAccessAreTheOwnersToChange) {
    const std::string olegId = memberId("oleg@example.com");
    ASSERT_EQ(owner->patch("/api/team/members/" + olegId, json::object{{"role", "admin"}}).status, 200);
    // Demoted by a fellow admin, Oleg's address would be the other admin's to move.
    for (const json::object& change : {json::object{{"role", "manager"}}, json::object{{"active", false}}}) {
        const Reply r = admin->patch("/api/team/members/" + olegId, change);
        EXPECT_EQ(r.status, 403) << serializeJson(change);
        EXPECT_EQ(r.message(), "Роль и доступ администратора может изменить только владелец.");
    }
    EXPECT_EQ(admin->patch("/api/team/members/" + olegId, json::object{{"email", "oleg.p@example.com"}}).status,
              403);
    EXPECT_EQ(owner->patch("/api/team/members/" + olegId, json::object{{"role", "manager"}}).status, 200);
}

TEST_P(TeamTest, SwitchingOffEndsSessionsForGood) {
    const std::string id = memberId("oleg@example.com");
    const auto cookie = manager->cookie();
    ASSERT_EQ(admin->patch("/api/team/members/" + id, json::object{{"active", false}}).status, 200);
    ASSERT_EQ(admin->patch("/api/team/members/" + id, json::object{{"active", true}}).status, 200);
    ApiClient revived = server->client();
    revived.setCookie(cookie);
    EXPECT_EQ(revived.get("/api/v1/workspace").status, 401);
    // Switched on again, the member signs in afresh; the other members' sessions were never touched.
    server->client().signIn("oleg@example.com");
    EXPECT_EQ(admin->get("/api/v1/workspace").status, 200);
}

TEST_P(TeamTest, OnlyOwnerAndAdminsInviteAndManageBranches) {
    const Reply invite =
        manager->post("/api/team/invitations", json::object{{"email", "r@example.com"}, {"role", "manager"}});
    EXPECT_EQ(invite.status, 403);
    EXPECT_EQ(invite.message(), "Приглашать сотрудников могут только владелец и администраторы.");
    const Reply branch = manager->post("/api/team/locations", json::object{{"name", "Склад"}});
    EXPECT_EQ(branch.status, 403);
    EXPECT_EQ(branch.message(), "Управлять филиалами могут только владелец и администраторы.");

    const std::pair<json::object, std::pair<int, const char*>> invitations[] = {
        {{{"email", "no-at-sign"}, {"role", "manager"}}, {422, "Укажите корректный email"}},
        {{{"email", "r@example.com"}, {"role", "owner"}}, {422, "Роль владельца назначить нельзя."}},
        {{{"email", "r@example.com"}, {"role", "Manager"}},
         {422, "Неизвестная роль. Выберите администратора, менеджера, мастера или кассира."}},
        {{{"email", "OLEG@example.com"}, {"role", "manager"}}, {409, "Этот сотрудник уже в команде."}},
    };
    for (const auto& [body, expected] : invitations) {
        const Reply r = admin->post("/api/team/invitations", body);
        EXPECT_EQ(r.status, expected.first) << serializeJson(body);
        EXPECT_EQ(r.message(), expected.second);
    }

    const Reply created =
        admin->post("/api/team/locations",
                    json::object{{"name", "Склад"}, {"address", ""}, {"phone", ""}, {"workHours", ""}});
    ASSERT_EQ(created.status, 201);
    const std::string id(created.json().at("branch").at("id").as_string());
    EXPECT_EQ(admin->patch("/api/team/locations/" + id, json::object{{"name", "Склад 2"}, {"active", false}})
                  .status,
              200);
    const Reply shortName = admin->patch("/api/team/locations/" + id, json::object{{"name", "С"}});
    EXPECT_EQ(shortName.status, 422);
    EXPECT_EQ(shortName.message(), "Укажите название филиала не короче 2 символов.");
    const Reply missing = admin->patch("/api/team/locations/branch-none", json::object{{"name", "Склад"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.message(), "Филиал не найден.");
    const json::value branchRecord = owner->team().at("branches").at(0);
    EXPECT_EQ(branchRecord.at("name"), "Склад 2");
    EXPECT_EQ(branchRecord.at("active"), false);
}

// Invitation mails go to addresses the inviter types: one recipient gets a few an hour, whoever
// sends them, and one organisation a few dozen.
TEST_P(TeamTest, InvitationsAreLimitedPerRecipientAndPerOrganisation) {
    const auto invite = [](ApiClient& by, const std::string& email) {
        return by.post("/api/team/invitations", json::object{{"email", email}, {"role", "manager"}});
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(invite(i % 2 ? *admin : *owner, "victim@example.com").status, 201) << i;
    const std::size_t mailsBefore = server->mails().size();
    const Reply again = invite(*owner, "VICTIM@example.com");
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.message(), "На этот адрес уже отправлено несколько приглашений. Попробуйте через час.");
    ApiClient elsewhere = server->client();
    elsewhere.signUp("Чужой", "other-owner@example.com");
    EXPECT_EQ(invite(elsewhere, "victim@example.com").status, 429);
    EXPECT_EQ(server->mails().size(), mailsBefore);

    // Two members joined in SetUp and three mails went to the victim: 20 an hour in all.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(invite(*admin, "staff" + std::to_string(i) + "@example.com").status, 201) << i;
    const Reply tooMany = invite(*owner, "one-more@example.com");
    EXPECT_EQ(tooMany.status, 429);
    EXPECT_EQ(tooMany.message(), "Слишком много приглашений за час. Попробуйте позже.");
    EXPECT_EQ(invite(elsewhere, "one-more@example.com").status, 201);

    server->clock().advance(3600);
    EXPECT_EQ(invite(*owner, "victim@example.com").status, 201);
    EXPECT_EQ(invite(*owner, "one-more@example.com").status, 201);
}

// Names and addresses go into mail headers and bodies and onto pages: one line of printable text.
TEST_P(TeamTest, ControlCharactersAreRefusedInNamesAndAddresses) {
    const std::string olegId = memberId("oleg@example.com");
    const std::string message = "не может содержать табуляцию, переводы строк и другие управляющие символы.";
    for (const std::string& bad : {std::string("\t"), std::string("\n"), std::string("\r"),
                                  std::string("\x7f"), std::string("\x1b")}) {
        const std::string name = "Олег" + bad + "Петров";
        const std::string email = "oleg" + bad + "x@example.com";
        const Reply renamed = admin->patch("/api/team/members/" + olegId, json::object{{"name", name}});
        EXPECT_EQ(renamed.status, 400) << int(bad[0]);
        EXPECT_EQ(renamed.message(), "Некорректный запрос: поле «name» " + message) << int(bad[0]);
        const Reply readdressed = admin->patch("/api/team/members/" + olegId, json::object{{"email", email}});
        EXPECT_EQ(readdressed.status, 400) << int(bad[0]);
        EXPECT_EQ(readdressed.message(), "Некорректный запрос: поле «email» " + message) << int(bad[0]);
        const Reply invited =
            admin->post("/api/team/invitations", json::object{{"email", email}, {"role", "manager"}});
        EXPECT_EQ(invited.status, 400) << int(bad[0]);
        const Reply signedUp = server->client().post(
            "/api/v1/auth/sign-up",
            json::object{{"name", name}, {"email", "new@example.com"}, {"password", "password-1"}});
        EXPECT_EQ(signedUp.status, 400) << int(bad[0]);
        EXPECT_EQ(signedUp.message(), "Некорректный запрос: поле «name» " + message) << int(bad[0]);
    }
    EXPECT_EQ(owner->team().at("members").at(2).at("name"), "Олег");

    ASSERT_EQ(
        owner->post("/api/team/invitations", json::object{{"email", "r@example.com"}, {"role", "cashier"}})
            .status,
        201);
    const Reply page =
        server->client().postRaw("/invitation",
                                 formBody({{"token", tokenFromMail(server->mails(), "r@example.com")},
                                           {"name", "Роман\tРоманов"},
                                           {"password", "password-1"},
                                           {"confirm", "password-1"}}),
                                 "application/x-www-form-urlencoded");
    EXPECT_EQ(page.status, 400);
    EXPECT_NE(
        page.body.find("Имя не может содержать табуляцию, переводы строк и другие управляющие символы."),
        std::string::npos);
}

TEST_P(TeamTest, InvitationLinkIsSingleUseExpiresAndIsReplacedByANewerOne) {
    ASSERT_EQ(
        owner->post("/api/team/invitations", json::object{{"email", "r@example.com"}, {"role", "cashier"}})
            .status,
        201);
    const std::string first = tokenFromMail(server->mails(), "r@example.com");
    ASSERT_EQ(
        owner->post("/api/team/invitations", json::object{{"email", "r@example.com"}, {"role", "technician"}})
            .status,
        201);
    const std::string second = tokenFromMail(server->mails(), "r@example.com");
    const auto mail = server->mails().back();
    EXPECT_NE(mail.body.find(server->config().publicUrl + "/invitation?token=" + second), std::string::npos);

    ApiClient page = server->client();
    EXPECT_EQ(page.get("/invitation?token=" + first).status, 410);
    const Reply form = page.get("/invitation?token=" + second);
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("Мастер"), std::string::npos);
    const auto accept = [&](const std::string& token, const std::string& password,
                            const std::string& confirm) {
        return page.postRaw(
            "/invitation",
            formBody({{"token", token}, {"name", "Роман"}, {"password", password}, {"confirm", confirm}}),
            "application/x-www-form-urlencoded");
    };
    const Reply mismatch = accept(second, "password-1", "password-2");
    EXPECT_EQ(mismatch.status, 422);
    EXPECT_NE(mismatch.body.find("Пароли не совпадают."), std::string::npos);
    EXPECT_EQ(accept(second, "short", "short").status, 422);
    EXPECT_EQ(accept(second, "password-1", "password-1").status, 200);
    EXPECT_EQ(accept(second, "password-1", "password-1").status, 410);
    server->client().signIn("r@example.com");
    EXPECT_EQ(owner->team().at("members").as_array().back().at("role"), "technician");
    EXPECT_EQ(owner->team().at("invitations"), json::array{});

    ASSERT_EQ(
        owner->post("/api/team/invitations", json::object{{"email", "late@example.com"}, {"role", "manager"}})
            .status,
        201);
    const std::string late = tokenFromMail(server->mails(), "late@example.com");
    server->clock().advance(7 * 86400);
    EXPECT_EQ(page.get("/invitation?token=" + late).status, 410);
    EXPECT_EQ(owner->team().at("invitations"), json::array{});
}

TEST_P(TeamTest, InvitationPageEscapesWhatItShows) {
    ASSERT_EQ(owner
                  ->post("/api/team/invitations",
                         json::object{{"email", "\"><script>alert(1)</script>@x.ru"}, {"role", "manager"}})
                  .status,
              422);
    ASSERT_EQ(owner->post("/api/team/invitations", json::object{{"email", "a&b'@x.ru"}, {"role", "manager"}})
                  .status,
              201);
    const Reply form =
        server->client().get("/invitation?token=" + tokenFromMail(server->mails(), "a&b'@x.ru"));
    EXPECT_NE(form.body.find("a&amp;b&#39;@x.ru"), std::string::npos);
    EXPECT_EQ(form.body.find("a&b'"), std::string::npos);
    EXPECT_NE(form.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

// A changed address is where every future reset link goes: it takes effect only when the new address
// confirms it, and then nothing sent to the old one still works, nor does any other session.
TEST_P(TeamTest, EmailChangeTakesEffectOnlyThroughTheLinkSentToTheNewAddress) {
    const std::string ownerId = memberId("maria@example.com");
    ApiClient otherDevice = server->client();
    otherDevice.signIn("maria@example.com");
    ASSERT_EQ(server->client()
                  .post("/api/auth/request-password-reset", json::object{{"email", "maria@example.com"}})
                  .status,
              200);
    const std::string oldResetLink = tokenFromMail(server->mails(), "maria@example.com");

    const std::pair<json::object, std::pair<int, const char*>> refusals[] = {
        {{{"email", "maria.new@example.com"}}, {403, "Чтобы изменить свой email, введите текущий пароль."}},
        {{{"email", "maria.new@example.com"}, {"password", "wrong-password"}},
         {403, "Неверный пароль. Email не изменён."}},
    };
    for (const auto& [body, expected] : refusals) {
        const Reply r = owner->patch("/api/team/members/" + ownerId, body);
        EXPECT_EQ(r.status, expected.first) << serializeJson(body);
        EXPECT_EQ(r.message(), expected.second);
    }
    const Reply asked = owner->patch("/api/team/members/" + ownerId,
                                     json::object{{"email", " maria.new@example.com "}, {"password", "password-1"}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(asked.json().at("message"), "Ссылка для подтверждения отправлена на maria.new@example.com. Email "
                                          "изменится, когда по ней перейдут.");
    EXPECT_EQ(asked.json().at("emailChange").at("email"), "maria.new@example.com");
    EXPECT_EQ(asked.json().at("member").at("email"), "maria@example.com");
    const MailMessage confirmation = server->mails().back();
    EXPECT_EQ(confirmation.to, "maria.new@example.com");
    EXPECT_EQ(confirmation.body.find("Мария"), std::string::npos) << "the requester's name is not echoed";

    // Until confirmed, nothing has moved.
    EXPECT_EQ(server->client()
                  .post("/api/v1/auth/sign-in",
                        json::object{{"email", "maria.new@example.com"}, {"password", "password-1"}})
                  .status,
              401);
    EXPECT_EQ(otherDevice.get("/api/v1/workspace").status, 200);
    EXPECT_EQ(server->client().get("/reset-password?token=" + oldResetLink).status, 200);

    ASSERT_EQ(confirmEmail("maria.new@example.com").status, 200);
    EXPECT_EQ(server->client().get("/reset-password?token=" + oldResetLink).status, 410);
    EXPECT_EQ(server->client()
                  .postRaw("/reset-password",
                           formBody({{"token", oldResetLink}, {"password", "taken-over"}, {"confirm", "taken-over"}}),
                           "application/x-www-form-urlencoded")
                  .status,
              410);
    EXPECT_EQ(otherDevice.get("/api/v1/workspace").status, 401);
    EXPECT_EQ(owner->get("/api/v1/workspace").status, 200) << "the session that asked stays";
    EXPECT_EQ(owner->team().at("members").at(0).at("email"), "maria.new@example.com");
    server->client().signIn("maria.new@example.com");
    EXPECT_EQ(server->mails().back().to, "maria@example.com");
    EXPECT_EQ(server->mails().back().subject, "Email для входа в Veldorn изменён");

    // The link is single-use.
    ApiClient page = server->client();
    EXPECT_EQ(page.get("/confirm-email?token=" + tokenFromMail(server->mails(), "maria.new@example.com")).status,
              410);
}

TEST_P(TeamTest, AMembersAddressMovedByAManagerWaitsForTheNewAddressAndEndsTheirSessions) {
    const std::string olegId = memberId("oleg@example.com");
    const Reply asked = admin->patch("/api/team/members/" + olegId,
                                     json::object{{"name", "Олег П."}, {"email", "oleg.first@example.com"}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(asked.json().at("member").at("name"), "Олег П.") << "the rest applies at once";
    const std::string firstLink = tokenFromMail(server->mails(), "oleg.first@example.com");
    ASSERT_EQ(admin->patch("/api/team/members/" + olegId, json::object{{"email", "oleg.p@example.com"}}).status, 200);
    EXPECT_EQ(manager->get("/api/v1/workspace").status, 200);

    // A newer request voids the older link.
    ApiClient page = server->client();
    EXPECT_EQ(page.get("/confirm-email?token=" + firstLink).status, 410);
    EXPECT_EQ(page.postRaw("/confirm-email", formBody({{"token", firstLink}}), "application/x-www-form-urlencoded")
                  .status,
              410);
    ASSERT_EQ(confirmEmail("oleg.p@example.com").status, 200);
    EXPECT_EQ(manager->get("/api/v1/workspace").status, 401);
    EXPECT_EQ(owner->team().at("members").at(2).at("email"), "oleg.p@example.com");
    server->client().signIn("oleg.p@example.com");

    // An address taken meanwhile is not taken over by a confirmation.
    ASSERT_EQ(admin->patch("/api/team/members/" + olegId, json::object{{"email", "late@example.com"}}).status, 200);
    ApiClient stranger = server->client();
    stranger.signUp("Чужой", "late@example.com");
    EXPECT_EQ(confirmEmail("late@example.com").status, 409);
    EXPECT_EQ(owner->team().at("members").at(2).at("email"), "oleg.p@example.com");
}

// An invitation carries its inviter's authority; once that is gone, so is the invitation.
TEST_P(TeamTest, InvitationsOfAnInviterSwitchedOffOrDemotedAreVoid) {
    ASSERT_EQ(invite(*admin, "r1@example.com", "admin").status, 201);
    const std::string switchedOff = tokenFromMail(server->mails(), "r1@example.com");
    const std::string olegId = memberId("oleg@example.com");
    ASSERT_EQ(owner->patch("/api/team/members/" + olegId, json::object{{"role", "admin"}}).status, 200);
    ApiClient& oleg = *manager;
    ASSERT_EQ(invite(oleg, "r2@example.com", "admin").status, 201);
    const std::string demoted = tokenFromMail(server->mails(), "r2@example.com");
    ASSERT_EQ(owner->team().at("invitations").as_array().size(), 2u);

    ASSERT_EQ(owner->patch("/api/team/members/" + memberId("nikita@example.com"), json::object{{"active", false}})
                  .status,
              200);
    ASSERT_EQ(owner->patch("/api/team/members/" + olegId, json::object{{"role", "cashier"}}).status, 200);
    for (const std::string& token : {switchedOff, demoted}) {
        EXPECT_EQ(server->client().get("/invitation?token=" + token).status, 410);
        EXPECT_EQ(accept(token).status, 410);
    }
    EXPECT_EQ(owner->team().at("invitations"), json::array{});
    EXPECT_EQ(owner->team().at("members").as_array().size(), 3u);
    // Switched on again, Никита's old invitation stays void.
    ASSERT_EQ(owner->patch("/api/team/members/" + memberId("nikita@example.com"), json::object{{"active", true}})
                  .status,
              200);
    EXPECT_EQ(accept(switchedOff).status, 410);
}

TEST_P(TeamTest, OwnerAndAdminsRevokeTheirOrganisationsOpenInvitations) {
    ASSERT_EQ(invite(*owner, "r@example.com").status, 201);
    const std::string token = tokenFromMail(server->mails(), "r@example.com");
    const std::string id(owner->team().at("invitations").at(0).at("id").as_string());
    ApiClient elsewhere = server->client();
    elsewhere.signUp("Чужой", "other-owner@example.com");
    ASSERT_EQ(invite(elsewhere, "s@example.com").status, 201);
    const std::string foreignId(elsewhere.team().at("invitations").at(0).at("id").as_string());

    const struct {
        ApiClient* actor;
        std::string id;
        int status;
        const char* message;
    } cases[] = {
        {manager.get(), id, 403, "Отзывать приглашения могут только владелец и администраторы."},
        {admin.get(), foreignId, 404, "Приглашение не найдено или уже не действует."},
        {admin.get(), "invitation-none", 404, "Приглашение не найдено или уже не действует."},
        {admin.get(), id, 200, ""},
        {owner.get(), id, 404, "Приглашение не найдено или уже не действует."},
    };
    for (const auto& c : cases) {
        const Reply r = c.actor->send("DELETE", "/api/team/invitations/" + c.id, "", "");
        EXPECT_EQ(r.status, c.status) << c.id << " " << r.body;
        if (c.status != 200) {
            EXPECT_EQ(r.message(), c.message);
        }
    }
    EXPECT_EQ(accept(token).status, 410);
    EXPECT_EQ(owner->team().at("invitations"), json::array{});
    EXPECT_EQ(elsewhere.team().at("invitations").as_array().size(), 1u);
}

// "Already registered" tells whether an address has an account: asking it costs an invitation.
TEST_P(TeamTest, RegisteredAddressAnswersCountTowardsTheInvitationLimit) {
    ApiClient elsewhere = server->client();
    elsewhere.signUp("Чужой", "registered@example.com");
    // Two members joined in SetUp: 18 more answers fill the hour.
    for (int i = 0; i < 18; ++i) {
        const Reply r = invite(*admin, i % 2 ? "registered@example.com" : "oleg@example.com");
        ASSERT_EQ(r.status, 409) << i;
    }
    const Reply probe = invite(*admin, "registered@example.com");
    EXPECT_EQ(probe.status, 429);
    EXPECT_EQ(probe.message(), "Слишком много приглашений за час. Попробуйте позже.");
    EXPECT_EQ(invite(*owner, "fresh@example.com").status, 429);
}

// Alternating one's address between a victim's and another sent a mail to the victim each time.
TEST_P(TeamTest, AddressChangeFloodSendsAFewMailsAndResetMailStillGoes) {
    const std::string olegId = memberId("oleg@example.com");
    const std::size_t before = server->mails().size();
    int accepted = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string to = i % 2 ? "victim@example.com" : "junk" + std::to_string(i) + "@example.com";
        const Reply r =
            manager->patch("/api/team/members/" + olegId, json::object{{"email", to}, {"password", "password-1"}});
        ASSERT_TRUE(r.status == 200 || r.status == 429) << r.status << " " << r.body;
        accepted += r.status == 200;
    }
    std::size_t toVictim = 0;
    for (std::size_t i = before; i < server->mails().size(); ++i)
        toVictim += server->mails()[i].to == "victim@example.com";
    EXPECT_LE(toVictim, 3u);
    EXPECT_LE(server->mails().size() - before, 30u);
    EXPECT_EQ(server->mails().size() - before, static_cast<std::size_t>(accepted));

    // Invitations from the same member's organisation count towards the same hour.
    std::size_t invited = 0;
    for (int i = 0; i < 100; ++i)
        invited += invite(*admin, "staff" + std::to_string(i) + "@example.com").status == 201;
    EXPECT_LE(server->mails().size() - before, 60u);
    EXPECT_GT(invited, 0u);

    ASSERT_EQ(server->client()
                  .post("/api/auth/request-password-reset", json::object{{"email", "maria@example.com"}})
                  .status,
              200);
    EXPECT_EQ(server->mails().back().to, "maria@example.com");
    EXPECT_EQ(server->mails().back().subject, "Восстановление пароля Veldorn");
}

// Requests sent at once all pass a check made before any of them is counted; the limit must still hold.
TEST_P(TeamTest, ConcurrentAddressChangesDoNotSlipPastTheRecipientLimit) {
    const std::string olegId = memberId("oleg@example.com");
    const std::size_t before = server->mails().size();
    std::vector<std::thread> senders;
    std::mutex mutex;
    std::vector<int> statuses;
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&] {
            ApiClient client = server->client();
            client.setCookie(manager->cookie());
            const int status = client
                                   .patch("/api/team/members/" + olegId,
                                          json::object{{"email", "victim@example.com"}, {"password", "password-1"}})
                                   .status;
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        });
    for (auto& sender : senders)
        sender.join();
    for (const int status : statuses)
        EXPECT_TRUE(status == 200 || status == 429 || status == 503) << status;
    EXPECT_LE(std::count(statuses.begin(), statuses.end(), 200), 3);
    EXPECT_LE(server->mails().size() - before, 3u);
}

// A mail goes to exactly one mailbox: a list of addresses would make one mail of many recipients.
TEST_P(TeamTest, EveryRouteThatTakesAnAddressTakesOneMailboxOnly) {
    const std::string olegId = memberId("oleg@example.com");
    const std::size_t mailsBefore = server->mails().size();
    for (const char* bad : {"@", "a@b", "v1@example.com,v2@example.com,v3@example.com",
                            "Ivan <ivan@example.com>", "ivan@example.com; x@example.com", "ivan@example..com"}) {
        const Reply replies[] = {
            server->client().post("/api/v1/auth/sign-up",
                                  json::object{{"name", "Вера"}, {"email", bad}, {"password", "password-1"}}),
            server->client().post("/api/auth/request-password-reset", json::object{{"email", bad}}),
            invite(*owner, bad),
            admin->patch("/api/team/members/" + olegId, json::object{{"email", bad}}),
        };
        for (const Reply& r : replies) {
            EXPECT_EQ(r.status, 422) << bad << " " << r.body;
            EXPECT_EQ(r.message(), "Укажите корректный email") << bad;
        }
    }
    EXPECT_EQ(server->mails().size(), mailsBefore);
}

INSTANTIATE_TEST_SUITE_P(Backends, TeamTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
