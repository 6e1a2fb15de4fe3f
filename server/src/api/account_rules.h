#pragma once

#include <optional>
#include <string>
#include <string_view>

// The rules a person's name, e-mail and password must pass, each with the Russian text shown when
// it fails. Shared by sign-up, the team endpoints and the invitation page.
namespace veldorn::server::rules {

inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// Each returns the refusal text, or none when the value passes. Values are expected trimmed. An
// e-mail address must be one mailbox (isMailboxAddress), the only shape a mail is sent to.
[[nodiscard]] std::optional<std::string> checkName(std::string_view name);
[[nodiscard]] std::optional<std::string> checkEmail(std::string_view email);
[[nodiscard]] std::optional<std::string> checkPassword(std::string_view password);
[[nodiscard]] std::optional<std::string> checkPhone(std::string_view phone);
// Free text of at most `maxCharacters` (addresses, working hours, comments).
[[nodiscard]] std::optional<std::string> checkFreeText(std::string_view value, std::size_t maxCharacters,
                                                       std::string_view label);

// The roles a member can be given (the owner's role is never given).
[[nodiscard]] bool isAssignableRole(std::string_view role);

} // namespace veldorn::server::rules
