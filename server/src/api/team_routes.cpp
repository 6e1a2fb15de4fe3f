#include "api/account_rules.h"
#include "api/routes.h"
#include "core/secrets.h"
#include "core/text.h"
#include "http/body_reader.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/session.h"
#include "storage/rate_limit.h"
#include "veldorn/domain/date_time.h"

namespace veldorn::server::api {
namespace {

constexpr std::int64_t kInvitationLifetime = 7 * 86400;
// Invitation mails go to any address an inviter types: a recipient gets a few an hour whoever sends
// them, an organisation sends a few dozen.
constexpr RateLimit kInvitationsPerRecipient{"invitation-to", 3600, 3};
constexpr RateLimit kInvitationsPerOrganization{"invitation-from", 3600, 20};

std::string isoTime(std::int64_t seconds) {
    return formatUtcTimestamp(DateTime{seconds * 1'000'000});
}

json::object memberJson(const Member& m) {
    return {{"id", m.id},       {"name", m.name}, {"email", m.email},
            {"phone", m.phone}, {"role", m.role}, {"active", m.active}};
}

json::object branchJson(const Branch& b) {
    return {{"id", b.id},       {"name", b.name},           {"address", b.address},
            {"phone", b.phone}, {"workHours", b.workHours}, {"active", b.active}};
}

json::object invitationJson(const Invitation& i) {
    return {{"id", i.id},
            {"email", i.email},
            {"role", i.role},
            {"createdAt", isoTime(i.createdAt)},
            {"expiresAt", isoTime(i.expiresAt)}};
}

// Sent to the old address, so that a member whose address was moved without their knowing hears of
// it where they still read their mail.
MailMessage emailChangedMail(const Member& member, const std::string& newEmail) {
    return {member.email, "Email для входа в Veldorn изменён",
            "Здравствуйте, " + member.name + "!\n\nАдрес для входа в CRM Veldorn изменён с " + member.email +
                " на " + newEmail +
                ". Письма для смены пароля теперь приходят на новый адрес.\n\n"
                "Если вы не меняли адрес, сразу сообщите об этом владельцу организации.\n"};
}

void refuse(const std::optional<std::string>& problem) {
    if (problem)
        throw HttpError(422, *problem);
}

void checkAssignableRole(const std::string& role) {
    if (role == "owner")
        throw HttpError(422, "Роль владельца назначить нельзя.");
    if (!rules::isAssignableRole(role))
        throw HttpError(422, "Неизвестная роль. Выберите администратора, менеджера, мастера или кассира.");
}

void requireManager(const SessionRecord& session, const char* message) {
    if (!http::canManageTeam(session))
        throw HttpError(403, message);
}

void loadTeam(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    json::array members;
    for (const Member& m : s.store->listMembers(session.orgId))
        members.push_back(memberJson(m));
    json::array branches;
    for (const Branch& b : s.store->listBranches(session.orgId))
        branches.push_back(branchJson(b));
    json::array invitations;
    for (const Invitation& i : s.store->listOpenInvitations(session.orgId, s.now()))
        invitations.push_back(invitationJson(i));
    json::object organization{{"id", session.orgId}};
    if (const auto org = s.store->findOrganization(session.orgId))
        organization["bookingUrl"] = s.config.publicUrl + "/book/" + org->slug;
    http::sendJson(res, 200,
                   json::object{{"members", std::move(members)},
                                {"branches", std::move(branches)},
                                {"invitations", std::move(invitations)},
                                {"actor", json::object{{"memberId", session.userId},
                                                       {"role", session.role},
                                                       {"name", session.name},
                                                       {"email", session.email}}},
                                {"organization", std::move(organization)}});
}

void invite(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    http::requireWritable(session);
    requireManager(session, "Приглашать сотрудников могут только владелец и администраторы.");
    const json::object body = http::readObject(req);
    const std::string email = text::trim(http::requiredLine(body, "email"));
    const std::string role = http::requiredString(body, "role");
    refuse(rules::checkEmail(email));
    checkAssignableRole(role);

    const std::string key = text::emailKey(email);
    if (const auto existing = s.store->findUserByEmail(key)) {
        if (existing->orgId == session.orgId)
            throw HttpError(409, "Этот сотрудник уже в команде.");
        throw HttpError(409, "Этот email уже используется другим аккаунтом Veldorn. Пригласите сотрудника "
                             "по другому адресу.");
    }
    const std::int64_t now = s.now();
    if (!withinLimit(*s.store, kInvitationsPerRecipient, key, now))
        throw HttpError(429, "На этот адрес уже отправлено несколько приглашений. Попробуйте через час.");
    if (!withinLimit(*s.store, kInvitationsPerOrganization, session.orgId, now))
        throw HttpError(429, "Слишком много приглашений за час. Попробуйте позже.");
    countTowards(*s.store, kInvitationsPerRecipient, key, now);
    countTowards(*s.store, kInvitationsPerOrganization, session.orgId, now);
    const std::string token = secrets::newToken();
    Invitation invitation{
        "invitation-" + secrets::randomHex(12), session.orgId, email, role, now, now + kInvitationLifetime};
    s.store->createInvitation(invitation, key, secrets::tokenHash(token), session.userId);
    const std::string link = s.config.publicUrl + "/invitation?token=" + token;
    s.mailer->send({email, "Приглашение в команду Veldorn",
                    "Здравствуйте!\n\n" + session.name +
                        " приглашает вас в команду сервисного центра в CRM Veldorn.\n"
                        "Чтобы принять приглашение, откройте ссылку, укажите имя и задайте пароль "
                        "(ссылка действует 7 дней):\n\n" +
                        link + "\n\nЕсли вы не ждали этого письма, просто не отвечайте на него.\n"});
    http::sendJson(res, 201, json::object{{"invitation", invitationJson(invitation)}});
}

void updateMember(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    http::requireWritable(session);
    const std::string memberId = req.matches[1];
    const auto target = s.store->findMember(session.orgId, memberId);
    if (!target)
        throw HttpError(404, "Сотрудник не найден.");
    const json::object body = http::readObject(req);
    MemberChanges changes;
    changes.name = http::optionalLine(body, "name");
    changes.email = http::optionalLine(body, "email");
    changes.phone = http::optionalString(body, "phone");
    changes.role = http::optionalString(body, "role");
    changes.active = http::optionalBool(body, "active");

    const bool self = target->id == session.userId;
    if (!self)
        requireManager(session, "Изменять данные других сотрудников могут только владелец и администраторы.");
    // Sending the values a member already has is not a change; the client sends them with every edit.
    if (changes.role == target->role)
        changes.role.reset();
    if (changes.active == target->active)
        changes.active.reset();
    if (changes.role || changes.active) {
        requireManager(session, "Менять роль и доступ могут только владелец и администраторы.");
        if (target->role == "owner")
            throw HttpError(403, "Роль и доступ владельца изменить нельзя.");
        if (self)
            throw HttpError(403, "Нельзя менять собственную роль и доступ.");
        // An admin demoted by another admin would lose the protection of their address below; so an
        // admin's role and access are the owner's alone to change.
        if (target->role == "admin" && session.role != "owner")
            throw HttpError(403, "Роль и доступ администратора может изменить только владелец.");
        if (changes.role)
            checkAssignableRole(*changes.role);
    }
    if (changes.name) {
        changes.name = text::trim(*changes.name);
        refuse(rules::checkName(*changes.name));
    }
    if (changes.email) {
        changes.email = text::trim(*changes.email);
        if (*changes.email == target->email)
            changes.email.reset();
    }
    if (changes.email) {
        // Whoever holds the address can reset the password, so an owner's or admin's address is moved
        // only by that member: otherwise an admin could take over the owner's account.
        if (!self && (target->role == "owner" || target->role == "admin"))
            throw HttpError(403, "Email владельца или администратора может изменить только он сам.");
        refuse(rules::checkEmail(*changes.email));
    }
    if (changes.phone) {
        changes.phone = text::trim(*changes.phone);
        refuse(rules::checkPhone(*changes.phone));
    }
    switch (s.store->updateMember(session.orgId, memberId, changes)) {
    case WriteOutcome::Done:
        break;
    case WriteOutcome::EmailTaken:
        throw HttpError(409, "Этот email уже используется другим аккаунтом.");
    default:
        throw HttpError(404, "Сотрудник не найден.");
    }
    if (changes.email)
        s.mailer->send(emailChangedMail(*target, *changes.email));
    http::sendJson(res, 200,
                   json::object{{"member", memberJson(*s.store->findMember(session.orgId, memberId))}});
}

std::optional<std::string> branchText(const json::object& body, const char* key, std::size_t max,
                                      const char* label) {
    auto value = http::optionalString(body, key);
    if (value) {
        value = text::trim(*value);
        refuse(rules::checkFreeText(*value, max, label));
    }
    return value;
}

void checkBranchName(const std::string& name) {
    if (text::characterCount(name) < 2)
        throw HttpError(422, "Укажите название филиала не короче 2 символов.");
    refuse(rules::checkFreeText(name, 200, "Название"));
}

void createLocation(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    http::requireWritable(session);
    requireManager(session, "Управлять филиалами могут только владелец и администраторы.");
    const json::object body = http::readObject(req);
    Branch branch;
    branch.id = "branch-" + secrets::randomHex(12);
    branch.name = text::trim(http::requiredString(body, "name"));
    checkBranchName(branch.name);
    branch.address = branchText(body, "address", 300, "Адрес").value_or("");
    branch.phone = branchText(body, "phone", 40, "Телефон").value_or("");
    branch.workHours = branchText(body, "workHours", 200, "Режим работы").value_or("");
    branch.active = http::optionalBool(body, "active").value_or(true);
    s.store->createBranch(session.orgId, branch, s.now());
    http::sendJson(res, 201, json::object{{"branch", branchJson(branch)}});
}

void updateLocation(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    http::requireWritable(session);
    requireManager(session, "Управлять филиалами могут только владелец и администраторы.");
    const std::string branchId = req.matches[1];
    const json::object body = http::readObject(req);
    BranchChanges changes;
    changes.name = http::optionalString(body, "name");
    if (changes.name) {
        changes.name = text::trim(*changes.name);
        checkBranchName(*changes.name);
    }
    changes.address = branchText(body, "address", 300, "Адрес");
    changes.phone = branchText(body, "phone", 40, "Телефон");
    changes.workHours = branchText(body, "workHours", 200, "Режим работы");
    changes.active = http::optionalBool(body, "active");
    if (s.store->updateBranch(session.orgId, branchId, changes) != WriteOutcome::Done)
        throw HttpError(404, "Филиал не найден.");
    http::sendJson(res, 200, json::object{{"ok", true}});
}

} // namespace

void registerTeamRoutes(httplib::Server& server, Services& s) {
    server.Get("/api/team", [&s](const auto& req, auto& res) { loadTeam(req, res, s); });
    server.Post(
        "/api/team/invitations",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { invite(req, res, s); }));
    server.Patch("/api/team/members/(.+)",
                 http::withBody(http::kSmallBodyLimit,
                                [&s](const auto& req, auto& res) { updateMember(req, res, s); }));
    server.Post("/api/team/locations",
                http::withBody(http::kSmallBodyLimit,
                               [&s](const auto& req, auto& res) { createLocation(req, res, s); }));
    server.Patch("/api/team/locations/(.+)",
                 http::withBody(http::kSmallBodyLimit,
                                [&s](const auto& req, auto& res) { updateLocation(req, res, s); }));
}

} // namespace veldorn::server::api
