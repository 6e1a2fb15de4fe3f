/*
 * Implements the field checks as functions without state, stricter for registration than for
 * sign-in: a full mailbox address and eight characters, against an "@" and a non-empty password.
 */
#include "auth_rules.h"

#include <veldorn/domain/email_address.h>

namespace veldorn::authRules {

QString emailError(const QString& email) {
    return isMailboxAddress(email.trimmed().toStdString()) ? QString()
                                                            : QStringLiteral("Укажите корректный email");
}

QString signInEmailError(const QString& email) {
    return email.contains(QLatin1Char('@')) ? QString() : QStringLiteral("Укажите корректный email");
}

// Blanks around the name don't count: " a  " trims to one character and fails, "Ян" has two and
// passes.
QString nameError(const QString& name) {
    return name.trimmed().size() >= 2 ? QString() : QStringLiteral("Укажите ваше имя");
}

QString loginPasswordError(const QString& password) {
    return password.isEmpty() ? QStringLiteral("Введите пароль") : QString();
}

QString newPasswordError(const QString& password) {
    // Counted as typed, blanks included.
    return password.size() >= 8 ? QString() : QStringLiteral("Пароль должен содержать минимум 8 символов");
}

// Compared exactly, so a trailing blank in one field is a mismatch.
QString repeatPasswordError(const QString& password, const QString& repeated) {
    return repeated == password ? QString() : QStringLiteral("Пароли не совпадают");
}

} // namespace veldorn::authRules
