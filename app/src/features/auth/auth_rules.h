#pragma once

#include <QString>

// The field rules of the sign-in screen and the password-reset dialog. Each gives the message to
// show, or an empty text when the value is accepted.
namespace veldorn::authRules {

// Registration and the reset request: valid when the text, trimmed as it is sent, is one mailbox
// address by the server's rule (veldorn::isMailboxAddress), so "@", "a@b" or a list never pass.
[[nodiscard]] QString emailError(const QString& email);
// Sign-in: valid when the text contains "@". The server checks no shape there, so an account made
// under an older, looser rule can still sign in.
[[nodiscard]] QString signInEmailError(const QString& email);
[[nodiscard]] QString nameError(const QString& name);
[[nodiscard]] QString loginPasswordError(const QString& password);
[[nodiscard]] QString newPasswordError(const QString& password);
[[nodiscard]] QString repeatPasswordError(const QString& password, const QString& repeated);

} // namespace veldorn::authRules
