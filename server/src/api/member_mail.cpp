/*
 * Counts mail against the member and organisation that caused it, and turns a full mail queue into
 * an HTTP refusal.
 */
#include "api/member_mail.h"

#include "http/http_error.h"

namespace veldorn::server::api {

void takeMailAllowance(Services& s, const SessionRecord& actor, std::int64_t now) {
    if (!takeWithinLimit(*s.store, kMailsPerAccount, actor.userId, now))
        throw HttpError(429, "Слишком много писем от вашего имени за час. Попробуйте позже.");
    // The member's own limit was taken first, so a request refused here has still used one of
    // their 30.
    if (!takeWithinLimit(*s.store, kMailsPerOrganization, actor.orgId, now))
        throw HttpError(429, "Организация отправила слишком много писем за час. Попробуйте позже.");
}

void queueMail(Services& s, const MailMessage& message) {
    try {
        s.mailer->send(message);
    } catch (const MailQueueFull&) {
        throw HttpError(503, "Почта сейчас перегружена, письмо не отправлено. Попробуйте позже.");
    }
}

} // namespace veldorn::server::api
