#include "api/account_rules.h"

#include "core/text.h"
#include "veldorn/domain/email_address.h"

namespace veldorn::server::rules {

std::optional<std::string> checkName(std::string_view name) {
    const std::size_t length = text::characterCount(name);
    if (length < 2)
        return "Укажите имя не короче 2 символов.";
    if (length > 100)
        return "Имя слишком длинное: не больше 100 символов.";
    return std::nullopt;
}

std::optional<std::string> checkEmail(std::string_view email) {
    if (!isMailboxAddress(email))
        return "Укажите корректный email";
    return std::nullopt;
}

std::optional<std::string> checkPassword(std::string_view password) {
    if (text::characterCount(password) < kMinPasswordLength)
        return "Пароль должен быть не короче 8 символов.";
    if (password.size() > kMaxPasswordBytes)
        return "Пароль слишком длинный.";
    return std::nullopt;
}

std::optional<std::string> checkPhone(std::string_view phone) {
    return checkFreeText(phone, 40, "Телефон");
}

std::optional<std::string> checkFreeText(std::string_view value, std::size_t maxCharacters,
                                         std::string_view label) {
    if (text::characterCount(value) > maxCharacters)
        return std::string(label) + ": не больше " + std::to_string(maxCharacters) + " символов.";
    return std::nullopt;
}

bool isAssignableRole(std::string_view role) {
    return role == "admin" || role == "manager" || role == "technician" || role == "cashier";
}

} // namespace veldorn::server::rules
