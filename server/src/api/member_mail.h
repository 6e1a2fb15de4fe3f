#pragma once

#include "app/services.h"
#include "mail/mailer.h"
#include "storage/rate_limit.h"
#include "storage/records.h"

#include <cstdint>

// Mail sent because a signed-in member did something (an invitation, an address confirmation) goes
// to addresses they type, so it is counted against them: per account and per organisation an hour.
// Every such request counts, whether it then sends or is refused for a reason that itself tells
// something (an address already registered).
namespace veldorn::server::api {

inline constexpr RateLimit kMailsPerAccount{"mail-account", 3600, 30};
inline constexpr RateLimit kMailsPerOrganization{"mail-organization", 3600, 60};

// Counts one mail (or one attempt) against the member and their organisation, as one step per limit
// so that concurrent requests cannot all slip under it; HttpError 429 when either is used up.
void takeMailAllowance(Services& s, const SessionRecord& actor, std::int64_t now);

// Queues the message; HttpError 503 when the mail queue is full (nothing was sent).
void queueMail(Services& s, const MailMessage& message);

} // namespace veldorn::server::api
