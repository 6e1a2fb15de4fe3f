#pragma once

#include <string_view>

namespace veldorn {

// Whether the text is one mailbox address a mail can be sent to: a local part and a domain, as the
// SMTP envelope takes them. The local part is dot-separated atoms of letters, digits and
// !#$%&'*+-/=?^_`{|}~ (no quoted forms); the domain is at least two dot-separated labels of letters,
// digits and inner hyphens. Letters beyond ASCII are taken in both, as valid UTF-8. Lists, blanks,
// commas, angle brackets and control characters never pass, so one address is always one recipient.
// Limits: 64 bytes of local part, 63 per label, 254 in all. The text is expected trimmed.
[[nodiscard]] bool isMailboxAddress(std::string_view address);

} // namespace veldorn
