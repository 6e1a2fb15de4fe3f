/*
 * Serves the team page: it lists members, branches and open invitations, sends and revokes
 * invitations, edits members and manages branches. Each handler starts from the session, and its
 * organisation is passed to the member, branch and invitation calls. Writing handlers then check
 * requireWritable and, except where members edit their own details, requireManager. Requests that
 * send mail meet their limits in a fixed order: the recipient's limit is looked at, the sender's
 * allowances are taken, the address is looked up, and only then is the recipient's limit taken.
 * Invitations and address changes both rest on a random token: its hash goes to the store, the
 * token only into the mailed link.
 */
#include "api/account_rules.h"
#include "api/member_mail.h"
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

// Seven days in seconds (604800). The invitation mail says "7 дней" in words, so both must change
// together.
constexpr std::int64_t kInvitationLifetime = 7 * 86400;
// Invitation mails go to any address an inviter types: a recipient gets a few an hour whoever sends
// them, an organisation sends a few dozen.
constexpr RateLimit kInvitationsPerRecipient{"invitation-to", 3600, 3};
constexpr RateLimit kInvitationsPerOrganization{"invitation-from", 3600, 20};
// Address confirmations go to addresses a member types, as invitations do.
constexpr RateLimit kConfirmationsPerRecipient{"email-change-to", 3600, 3};
// A session holder guessing the password through the address change.
constexpr RateLimit kEmailPasswordFailures{"email-change-password", 900, 10};
// One day in seconds; the text in confirmationMail says 24 hours and has to agree.
constexpr std::int64_t kEmailChangeLifetime = 86400;

// DateTime is built from microseconds, so whole seconds are scaled up: 60 becomes 60'000'000.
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

// Neither the token nor the link is among the fields, so listing open invitations does not give
// anyone the means to accept one.
json::object invitationJson(const Invitation& i) {
    return {{"id", i.id},
            {"email", i.email},
            {"role", i.role},
            {"createdAt", isoTime(i.createdAt)},
            {"expiresAt", isoTime(i.expiresAt)}};
}

// Turns a rule's refusal text into a 422; none means the value passed and the handler goes on.
void refuse(const std::optional<std::string>& problem) {
    if (problem)
        throw HttpError(422, *problem);
}

// The owner's role is tested first only to get a message of its own; the general check would
// refuse it as unknown.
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
    // The current time goes along so that the store can leave out invitations that have run out.
    for (const Invitation& i : s.store->listOpenInvitations(session.orgId, s.now()))
        invitations.push_back(invitationJson(i));
    json::object organization{{"id", session.orgId}};
    // The booking link needs the organisation's slug, which the session does not carry. When the
    // organisation is not found, the object is sent with its id alone and the page still loads.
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

// The cheap checks come first: session, write access, role, then the shape of the e-mail and role.
// None of these refusals uses up any limit, so a typing mistake costs the inviter nothing.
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
    const std::int64_t now = s.now();
    const char* const recipientRefusal = "На этот адрес уже отправлено несколько приглашений. Попробуйте через час.";
    // Looks without counting. Without it, a request bound to be refused for its recipient would
    // still use up the organisation's and the member's allowances below.
    if (!withinLimit(*s.store, kInvitationsPerRecipient, key, now))
        throw HttpError(429, recipientRefusal);
    // Counted before the address is looked up: the answer below tells whether an address is
    // registered, so asking costs the same as inviting.
    if (!takeWithinLimit(*s.store, kInvitationsPerOrganization, session.orgId, now))
        throw HttpError(429, "Слишком много приглашений за час. Попробуйте позже.");
    takeMailAllowance(s, session, now);
    // The lookup is by address alone, across organisations: an address used anywhere cannot be
    // invited, and the organisation only decides which of the two messages is shown.
    if (const auto existing = s.store->findUserByEmail(key)) {
        if (existing->orgId == session.orgId)
            throw HttpError(409, "Этот сотрудник уже в команде.");
        throw HttpError(409, "Этот email уже используется другим аккаунтом Veldorn. Пригласите сотрудника "
                             "по другому адресу.");
    }
    // Checked above without counting, so that a refused repeat costs nothing; taken here as one step
    // for requests that raced past that check.
    if (!takeWithinLimit(*s.store, kInvitationsPerRecipient, key, now))
        throw HttpError(429, recipientRefusal);
    const std::string token = secrets::newToken();
    Invitation invitation{
        "invitation-" + secrets::randomHex(12), session.orgId, email, role, now, now + kInvitationLifetime};
    // Stored before the mail is queued, so a link that goes out already has its invitation behind
    // it. The key is passed next to the address as typed.
    s.store->createInvitation(invitation, key, secrets::tokenHash(token), session.userId);
    const std::string link = s.config.publicUrl + "/invitation?token=" + token;
    queueMail(s, {email, "Приглашение в команду Veldorn",
                  "Здравствуйте!\n\n" + session.name +
                      " приглашает вас в команду сервисного центра в CRM Veldorn.\n"
                      "Чтобы принять приглашение, откройте ссылку, укажите имя и задайте пароль "
                      "(ссылка действует 7 дней):\n\n" +
                      link + "\n\nЕсли вы не ждали этого письма, просто не отвечайте на него.\n"});
    http::sendJson(res, 201, json::object{{"invitation", invitationJson(invitation)}});
}

void revokeInvitation(const httplib::Request& req, httplib::Response& res, Services& s) {
    const SessionRecord session = http::requireSession(req, s);
    http::requireWritable(session);
    requireManager(session, "Отзывать приглашения могут только владелец и администраторы.");
    // The organisation comes from the session, so an id alone is not enough to reach another
    // organisation's invitation. Whatever kept the store from finishing, the caller sees one 404.
    if (s.store->revokeInvitation(session.orgId, req.matches[1]) != WriteOutcome::Done)
        throw HttpError(404, "Приглашение не найдено или уже не действует.");
    http::sendJson(res, 200, json::object{{"ok", true}});
}

// Whoever holds a signed-in session is not yet proven to be the account's owner: moving the address
// (and with it every future reset link) takes the password too.
void requireCurrentPassword(const json::object& body, const SessionRecord& session, Services& s,
                            std::int64_t now) {
    // A missing or empty password is refused without counting as a wrong one: nothing was guessed.
    const auto password = http::optionalString(body, "password");
    if (!password || password->empty())
        throw HttpError(403, "Чтобы изменить свой email, введите текущий пароль.");
    // Checked before verify, so once ten failures fall within 900 seconds even the right password
    // is refused and no further hash is computed.
    if (!withinLimit(*s.store, kEmailPasswordFailures, session.userId, now))
        throw HttpError(429, "Слишком много неверных паролей. Попробуйте через 15 минут.");
    const auto user = s.store->findUserByEmail(text::emailKey(session.email));
    // The account is found by the session's address, so its id is compared as well, in case that
    // address now belongs to someone else. The tests run left to right: verify is reached only
    // with a matching account and a password of at most 1024 bytes. Each failure counts and gets
    // the same answer.
    if (!user || user->id != session.userId || password->size() > rules::kMaxPasswordBytes ||
        !s.hasher.verify(*password, user->passwordHash)) {
        countTowards(*s.store, kEmailPasswordFailures, session.userId, now);
        throw HttpError(403, "Неверный пароль. Email не изменён.");
    }
}

// Checked and counted before anything of the request is applied; the change itself waits for the
// link sent to the new address.
void checkEmailChange(const json::object& body, const SessionRecord& session, bool self,
                      const std::string& newEmail, Services& s, std::int64_t now) {
    // Throws on refusal and otherwise leaves one mail counted against the member, the organisation
    // and the recipient. The caller must run it before updateMember writes anything, or a refused
    // address would leave the other fields half saved.
    const std::string key = text::emailKey(newEmail);
    const char* const recipientRefusal = "На этот адрес уже отправлено несколько писем. Попробуйте через час.";
    if (!withinLimit(*s.store, kConfirmationsPerRecipient, key, now))
        throw HttpError(429, recipientRefusal);
    // Before the password, so that a flood past the limit costs no password hash; every attempt
    // counts, right password or not.
    takeMailAllowance(s, session, now);
    // Needed only for one's own address. When a manager moves someone else's, updateMember has
    // already ruled out owners and admins as targets.
    if (self)
        requireCurrentPassword(body, session, s, now);
    // After the password on purpose: whoever merely holds a member's session cannot use this
    // answer to find out which addresses are registered.
    if (s.store->findUserByEmail(key))
        throw HttpError(409, "Этот email уже используется другим аккаунтом.");
    // Takes the recipient's count as one step, for requests that passed the first look at the same
    // moment. Attempts refused earlier have not used it.
    if (!takeWithinLimit(*s.store, kConfirmationsPerRecipient, key, now))
        throw HttpError(429, recipientRefusal);
}

// Sent to the new address only; it names no one, since the name is whatever the requester typed.
MailMessage confirmationMail(const std::string& newEmail, const std::string& link) {
    return {newEmail, "Подтвердите новый email для входа в Veldorn",
            "Здравствуйте!\n\nЭтот адрес указан как новый адрес для входа в CRM Veldorn. Чтобы он начал "
            "действовать, откройте ссылку и подтвердите адрес (ссылка действует 24 часа):\n\n" +
                link +
                "\n\nЕсли вы не ждали этого письма, просто не отвечайте на него: адрес не изменится.\n",
            MailPriority::Account};
}

// Works in three stages: decide which values really change, check rights and rules for each of
// them, then write. The rights depend on who is edited and by whom, so the target is loaded before
// the body is read. A new e-mail takes its own path: it is not written here but stored as a
// pending change and confirmed from the mailed link.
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
    // Members may edit their own record without managing the team; role and access are guarded
    // separately below.
    if (!self)
        requireManager(session, "Изменять данные других сотрудников могут только владелец и администраторы.");
    // Sending the values a member already has is not a change; the client sends them with every edit.
    if (changes.role == target->role)
        changes.role.reset();
    if (changes.active == target->active)
        changes.active.reset();
    if (changes.role || changes.active) {
        requireManager(session, "Менять роль и доступ могут только владелец и администраторы.");
        // Comes before the test for self, so owners who try to change their own role are told that
        // the owner's role is fixed.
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
        // Trimmed before the check, since the rules expect trimmed values, and the trimmed text is
        // also what gets saved.
        changes.name = text::trim(*changes.name);
        refuse(rules::checkName(*changes.name));
    }
    if (changes.email) {
        changes.email = text::trim(*changes.email);
        // Compared after trimming, so the unchanged address sent with stray blanks starts no
        // confirmation and asks for no password.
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
    // The address is taken out of the changes so that updateMember cannot write it before it is
    // confirmed. The reset is needed: a moved-from optional still holds a value, and the store
    // would receive a leftover string as the new e-mail.
    const std::optional<std::string> newEmail = std::move(changes.email);
    changes.email.reset();
    const std::int64_t now = s.now();
    // The last step that can refuse for a limit, a wrong password or a taken address, and nothing
    // has been written yet.
    if (newEmail)
        checkEmailChange(body, session, self, *newEmail, s, now);
    // The member was found above, so a failure here is treated as one who has disappeared in the
    // meantime.
    if (s.store->updateMember(session.orgId, memberId, changes) != WriteOutcome::Done)
        throw HttpError(404, "Сотрудник не найден.");
    // Read back from the store, so the answer shows what was saved. A requested address is not in
    // it yet: the member still carries the old one, and "emailChange" below names the new one.
    json::object answer{{"member", memberJson(*s.store->findMember(session.orgId, memberId))}};
    if (newEmail) {
        const std::string token = secrets::newToken();
        const auto sessionToken = http::cookieValue(req, http::kSessionCookie);
        // The record keeps the key of the old address beside the new one. The session's hash goes
        // in only when members move their own address; for a change made by a manager it is left
        // empty, since the session at hand is not the target's.
        s.store->createEmailChange(
            secrets::tokenHash(token),
            EmailChange{target->id, text::emailKey(target->email), *newEmail, text::emailKey(*newEmail),
                        self && sessionToken ? secrets::tokenHash(*sessionToken) : std::string(), now,
                        now + kEmailChangeLifetime});
        queueMail(s, confirmationMail(*newEmail, s.config.publicUrl + "/confirm-email?token=" + token));
        // Built from the same time and lifetime as the stored record, so the expiry shown to the
        // user is the one the link has.
        answer["emailChange"] = json::object{{"email", *newEmail}, {"expiresAt", isoTime(now + kEmailChangeLifetime)}};
        answer["message"] = "Ссылка для подтверждения отправлена на " + *newEmail +
                            ". Email изменится, когда по ней перейдут.";
    }
    http::sendJson(res, 200, answer);
}

// Keeps "not sent" apart from "sent empty": an absent field comes back as none without any check,
// while a present one is trimmed, checked against the limit in characters and returned even if
// nothing is left of it.
std::optional<std::string> branchText(const json::object& body, const char* key, std::size_t max,
                                      const char* label) {
    auto value = http::optionalString(body, key);
    if (value) {
        value = text::trim(*value);
        refuse(rules::checkFreeText(*value, max, label));
    }
    return value;
}

// The lower bound is tested here because checkFreeText is given only the upper one, 200. Expects a
// trimmed name, otherwise blanks would count towards the two characters.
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
    // For a new branch a missing text field becomes empty text, and a missing "active" below means
    // the branch starts out active.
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
    // The name goes through its own check instead of branchText, which would accept one of a
    // single character or none.
    changes.name = http::optionalString(body, "name");
    if (changes.name) {
        changes.name = text::trim(*changes.name);
        checkBranchName(*changes.name);
    }
    // Fields the request leaves out stay none, where createLocation fills in a default; that is
    // how the store can tell an untouched field from one to be emptied.
    changes.address = branchText(body, "address", 300, "Адрес");
    changes.phone = branchText(body, "phone", 40, "Телефон");
    changes.workHours = branchText(body, "workHours", 200, "Режим работы");
    changes.active = http::optionalBool(body, "active");
    // The organisation is passed with the id taken from the path, and any outcome but Done is
    // answered as a branch that was not found.
    if (s.store->updateBranch(session.orgId, branchId, changes) != WriteOutcome::Done)
        throw HttpError(404, "Филиал не найден.");
    http::sendJson(res, 200, json::object{{"ok", true}});
}

} // namespace

// Each "(.+)" captures the id that the handler reads as req.matches[1], so a pattern and its
// handler must change together. Routes that carry a body are wrapped in withBody with the small
// limit; the GET and the DELETE read none and are registered bare.
void registerTeamRoutes(httplib::Server& server, Services& s) {
    server.Get("/api/team", [&s](const auto& req, auto& res) { loadTeam(req, res, s); });
    server.Post(
        "/api/team/invitations",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { invite(req, res, s); }));
    server.Delete("/api/team/invitations/(.+)",
                  [&s](const auto& req, auto& res) { revokeInvitation(req, res, s); });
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
