#include "storage/store.h"

namespace veldorn::server {

void Store::createEmailChange(const std::string& tokenHash, const EmailChange& e) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query("UPDATE email_changes SET used = 1 WHERE user_id = ? AND used = 0", {e.userId});
        c->query("INSERT INTO email_changes (token_hash, user_id, old_email_key, new_email, new_email_key, "
                 "keep_session, created_at, expires_at, used) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
                 {tokenHash, e.userId, e.oldEmailKey, e.newEmail, e.newEmailKey, e.keepSessionHash, e.createdAt,
                  e.expiresAt});
    });
}

std::optional<EmailChange> Store::findEmailChange(const std::string& tokenHash, std::int64_t now) {
    auto c = connection();
    const auto result =
        c->query("SELECT e.user_id, e.old_email_key, e.new_email, e.new_email_key, e.keep_session, e.created_at, "
                 "e.expires_at FROM email_changes e JOIN users u ON u.id = e.user_id "
                 "WHERE e.token_hash = ? AND e.used = 0 AND e.expires_at > ? AND u.email_key = e.old_email_key "
                 "AND u.active = 1",
                 {tokenHash, now});
    if (result.rows.empty())
        return std::nullopt;
    const auto& r = result.rows[0];
    return EmailChange{r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5), r.integer(6)};
}

std::pair<WriteOutcome, ConfirmedEmailChange> Store::confirmEmailChange(const std::string& tokenHash,
                                                                      std::int64_t now) {
    auto c = connection();
    try {
        return db::inTransaction(*c, true, [&]() -> std::pair<WriteOutcome, ConfirmedEmailChange> {
            // Claiming the token and using it are one step: of two concurrent uses only one matches.
            const auto claimed = c->query("UPDATE email_changes SET used = 1 "
                                          "WHERE token_hash = ? AND used = 0 AND expires_at > ? "
                                          "RETURNING user_id, old_email_key, new_email, new_email_key, keep_session",
                                          {tokenHash, now});
            if (claimed.rows.empty())
                return {WriteOutcome::Invalid, {}};
            const auto& r = claimed.rows[0];
            const std::string userId = r.text(0);
            // A link issued for an address the account no longer has, or for a member since switched
            // off, changes nothing.
            const auto user = c->query("SELECT name, email FROM users WHERE id = ? AND email_key = ? AND active = 1",
                                       {userId, r.text(1)});
            if (user.rows.empty())
                return {WriteOutcome::Invalid, {}};
            ConfirmedEmailChange done{userId, user.rows[0].text(0), user.rows[0].text(1), r.text(2)};
            c->query("UPDATE users SET email = ?, email_key = ? WHERE id = ?", {r.text(2), r.text(3), userId});
            // A reset link mailed to the old address must not outlive the address.
            c->query("UPDATE password_resets SET used = 1 WHERE user_id = ? AND used = 0", {userId});
            c->query("UPDATE email_changes SET used = 1 WHERE user_id = ? AND used = 0", {userId});
            c->query("DELETE FROM sessions WHERE user_id = ? AND token_hash <> ?", {userId, r.text(4)});
            return {WriteOutcome::Done, done};
        });
    } catch (const db::UniqueViolation&) {
        return {WriteOutcome::EmailTaken, {}};
    }
}

} // namespace veldorn::server
