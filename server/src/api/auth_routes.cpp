/*
 * Creates accounts, signs people in and out, and mails password reset links. Sign-up and sign-in
 * both end by remembering the caller's source for the account, starting a session and setting its
 * cookie; sign-out deletes that session by the hash of the cookie's token. Accounts are looked up
 * by text::emailKey of the trimmed address, so the handlers must derive the key the same way. The
 * order inside each handler matters: limits are checked before a password is hashed, and answers
 * are worded so that they do not tell who has an account, except for the 409 of sign-up.
 */
#include "api/account_rules.h"
#include "api/routes.h"
#include "api/sign_in_limit.h"
#include "core/secrets.h"
#include "core/text.h"
#include "http/body_reader.h"
#include "http/client_address.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/session.h"
#include "storage/rate_limit.h"
#include "veldorn/domain/snapshot.h"
#include "workspace/default_snapshot.h"

namespace veldorn::server::api {
namespace {

// Seconds. The mail text below promises one hour in words, so the two have to change together.
constexpr std::int64_t kResetLifetime = 60 * 60;
constexpr std::int64_t kResetMailsPerHour = 5;

json::object userJson(const std::string& id, const std::string& name, const std::string& email) {
    return json::object{{"user", json::object{{"id", id}, {"name", name}, {"email", email}}}};
}

void refuse(const std::optional<std::string>& problem, int status = 422) {
    if (problem)
        throw HttpError(status, *problem);
}

void signUp(const httplib::Request& req, httplib::Response& res, Services& s) {
    const json::object body = http::readObject(req);
    const std::string name = text::trim(http::requiredLine(body, "name"));
    const std::string email = text::trim(http::requiredLine(body, "email"));
    // Passed on exactly as typed, unlike the name and e-mail: signIn does not trim it either, and
    // trimming on one side only would lock out a password with outer blanks.
    const std::string password = http::requiredString(body, "password");
    refuse(rules::checkName(name));
    refuse(rules::checkEmail(email));
    refuse(rules::checkPassword(password));
    // Each sign-up costs a password hash and creates an organisation: a few an hour per address, and
    // a ceiling for all addresses together.
    const RateLimit signUps{"sign-up", 3600, s.config.signUpsPerHour};
    const RateLimit allSignUps{"sign-up-all", 3600, s.config.signUpsPerHourTotal};
    const std::int64_t now = s.now();
    const std::string source = http::clientLimitKey(req, s.config);
    // Both limits are checked before either is counted, so someone turned away by the overall
    // ceiling does not use up an attempt of their own address.
    if (!withinLimit(*s.store, signUps, source, now))
        throw HttpError(429, "Слишком много регистраций с этого адреса. Попробуйте через час.");
    if (!withinLimit(*s.store, allSignUps, "all", now))
        throw HttpError(429, "Сейчас регистрируется слишком много новых организаций. Попробуйте через час.");
    // Hashed before the attempt is counted: a sign-up turned away while hashing is busy costs nothing.
    const std::string passwordHash = s.hasher.hash(password);
    // Counted before createAccount, so a sign-up that ends in 409 for a taken address still uses
    // an attempt; asking which addresses are registered is therefore limited too.
    countTowards(*s.store, signUps, source, now);
    countTowards(*s.store, allSignUps, "all", now);

    NewAccount account;
    account.userId = "member-" + secrets::randomHex(12);
    account.orgId = "org-" + secrets::randomHex(12);
    account.slug = secrets::randomHex(16);
    account.email = email;
    // Sign-in and password reset find the account by this key, while account.email keeps the
    // spelling the person typed for display and mail.
    account.emailKey = text::emailKey(email);
    account.name = name;
    account.passwordHash = passwordHash;
    account.now = now;
    account.snapshot = serializeJson(defaultSnapshot(snapshot::makeId("service-", snapshot::newStamp())));
    // There is no lookup beforehand: the store's own outcome decides whether the address is taken,
    // and nothing after this point runs unless the account was created.
    if (s.store->createAccount(account) == WriteOutcome::EmailTaken)
        throw HttpError(409,
                        "Пользователь с таким email уже зарегистрирован. Войдите или восстановите пароль.");
    // Makes the new account's first source a known one, so that failures from elsewhere do not
    // cost its owner their tries (see signInLocked).
    rememberSignInSource(*s.store, account.emailKey, source, now);

    const std::string token = http::startSession(s, account.userId);
    res.set_header("Set-Cookie", http::sessionCookie(s.config, token));
    http::sendJson(res, 201, userJson(account.userId, name, email));
}

void signIn(const httplib::Request& req, httplib::Response& res, Services& s) {
    const json::object body = http::readObject(req);
    const std::string email = text::trim(http::requiredString(body, "email"));
    const std::string password = http::requiredString(body, "password");
    (void)http::optionalBool(body, "rememberMe"); // sessions always persist; only the kind is checked

    const std::string key = text::emailKey(email);
    const std::int64_t now = s.now();
    const std::string source = http::clientLimitKey(req, s.config);
    // Past the limit the password is not even checked, so guessing costs the attacker the window.
    if (signInLocked(*s.store, key, source, now))
        throw HttpError(429,
                        "Слишком много неудачных попыток входа. Подождите 15 минут или восстановите пароль.");

    // An unknown address and a password over 1024 bytes both go through verifyDummy and then get
    // the same 401 as a wrong password, so the answer does not show which it was. The length test
    // comes first, so an oversized password never reaches verify.
    const auto user = s.store->findUserByEmail(key);
    bool ok = false;
    if (user && password.size() <= rules::kMaxPasswordBytes)
        ok = s.hasher.verify(password, user->passwordHash);
    else
        s.hasher.verifyDummy(password);
    if (!ok) {
        // Adds one event each for this account from this source, for the account as a whole and
        // for the source over all accounts; signInLocked reads all three.
        recordFailedSignIn(*s.store, key, source, now);
        http::sendMessage(res, 401, "Неверный email или пароль");
        return;
    }
    // Tested only after the password was right, so a stranger cannot learn that an account is
    // switched off. It neither counts as a failure nor makes the source known.
    if (!user->active)
        throw HttpError(403, "Доступ к организации отключён. Обратитесь к владельцу или администратору.");
    rememberSignInSource(*s.store, key, source, now);

    const std::string token = http::startSession(s, user->id);
    res.set_header("Set-Cookie", http::sessionCookie(s.config, token));
    http::sendJson(res, 200, userJson(user->id, user->name, user->email));
}

void signOut(const httplib::Request& req, httplib::Response& res, Services& s) {
    // The store knows a session by its token's hash, so the cookie is hashed before the delete.
    // Without a cookie there is nothing to delete, yet the answer is still 200 with an expiring
    // cookie, so signing out twice does no harm.
    if (const auto token = http::cookieValue(req, http::kSessionCookie); token && !token->empty())
        s.store->deleteSession(secrets::tokenHash(*token));
    res.set_header("Set-Cookie", http::expiredSessionCookie(s.config));
    http::sendJson(res, 200, json::object{{"ok", true}});
}

void requestPasswordReset(const httplib::Request& req, httplib::Response& res, Services& s) {
    const json::object body = http::readObject(req);
    const std::string email = text::trim(http::requiredString(body, "email"));
    refuse(rules::checkEmail(email));
    // "redirectTo" is never used: the link always points at this server's own reset page, so the
    // e-mail cannot be made to carry a stranger's address.

    const std::string key = text::emailKey(email);
    const std::int64_t now = s.now();
    const auto user = s.store->findUserByEmail(key);
    const std::string bucket = "reset:" + key;
    // With five mails in the past hour the sixth request is skipped silently: a 429 here would
    // tell that the address has an account.
    if (user && user->active && s.store->countEvents(bucket, now - 3600) < kResetMailsPerHour) {
        const std::string token = secrets::newToken();
        // Only the hash is handed to the store; the token itself leaves in the mailed link and is
        // not kept here.
        s.store->createPasswordReset(user->id, secrets::tokenHash(token), now, now + kResetLifetime);
        // Counted before sending, so a mail that fails to queue still uses one of the five.
        s.store->addEvent(bucket, now);
        const std::string link = s.config.publicUrl + "/reset-password?token=" + token;
        try {
            s.mailer->send({user->email, "Восстановление пароля Veldorn",
                            "Здравствуйте, " + user->name +
                                "!\n\nКто-то, возможно вы, попросил сменить пароль для входа в CRM Veldorn.\n"
                                "Чтобы задать новый пароль, откройте ссылку (она действует один час):\n\n" +
                                link +
                                "\n\nЕсли вы не просили сменить пароль, просто не отвечайте на это письмо: "
                                "пароль останется прежним.\n",
                            MailPriority::Account});
        } catch (const MailError& e) {
            // The answer stays the one for an unknown address; the operator's log says why.
            s.log(std::string("password reset mail not queued: ") + e.what());
        }
    }
    // The same answer whether or not the address belongs to an account.
    http::sendMessage(res, 200, "Если аккаунт существует, мы отправили ссылку для смены пароля.");
}

} // namespace

// The handlers hold a reference to the services, which must therefore outlive the server.
void registerAuthRoutes(httplib::Server& server, Services& s) {
    server.Post(
        "/api/v1/auth/sign-up",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { signUp(req, res, s); }));
    server.Post(
        "/api/v1/auth/sign-in",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { signIn(req, res, s); }));
    server.Post(
        "/api/v1/auth/sign-out",
        http::withBody(http::kSmallBodyLimit, [&s](const auto& req, auto& res) { signOut(req, res, s); }));
    server.Post("/api/auth/request-password-reset",
                http::withBody(http::kSmallBodyLimit,
                               [&s](const auto& req, auto& res) { requestPasswordReset(req, res, s); }));
}

} // namespace veldorn::server::api
