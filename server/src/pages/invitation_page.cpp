#include "api/account_rules.h"
#include "core/secrets.h"
#include "core/text.h"
#include "http/body_reader.h"
#include "pages/html.h"
#include "pages/pages.h"

namespace veldorn::server::pages {
namespace {

std::string roleLabel(const std::string& role) {
    if (role == "admin")
        return "Администратор";
    if (role == "manager")
        return "Менеджер";
    if (role == "technician")
        return "Мастер";
    if (role == "cashier")
        return "Кассир";
    return role;
}

void sendInvalid(httplib::Response& res) {
    html::sendNotice(res, 410, "Приглашение недействительно",
                     "Приглашение уже принято, отозвано или устарело. Попросите владельца или администратора "
                     "организации пригласить вас ещё раз.");
}

void sendForm(httplib::Response& res, int status, const std::string& token, const Invitation& invitation,
              const std::string& name, const std::string& error) {
    std::string content = "<h1>Приглашение в команду</h1>\n<p>Вас пригласили в CRM Veldorn как <b>" +
                          html::escape(roleLabel(invitation.role)) + "</b>. Вход по адресу <b>" +
                          html::escape(invitation.email) +
                          "</b>.</p>\n<p class=\"muted\">Укажите своё имя и придумайте пароль не короче 8 "
                          "символов.</p>\n";
    if (!error.empty())
        content += "<div class=\"error\" role=\"alert\">" + html::escape(error) + "</div>\n";
    content +=
        "<form method=\"post\" action=\"/invitation\">\n<input type=\"hidden\" name=\"token\" value=\"" +
        html::escape(token) +
        "\">\n<label for=\"name\">Имя</label>\n<input type=\"text\" id=\"name\" name=\"name\" value=\"" +
        html::escape(name) +
        "\" required autocomplete=\"name\">\n"
        "<label for=\"password\">Пароль</label>\n"
        "<input type=\"password\" id=\"password\" name=\"password\" minlength=\"8\" required "
        "autocomplete=\"new-password\">\n"
        "<label for=\"confirm\">Повторите пароль</label>\n"
        "<input type=\"password\" id=\"confirm\" name=\"confirm\" minlength=\"8\" required "
        "autocomplete=\"new-password\">\n"
        "<button type=\"submit\">Принять приглашение</button>\n</form>";
    html::send(res, status, "Приглашение", content);
}

void show(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    const auto invitation =
        token.empty() ? std::nullopt : s.store->findOpenInvitation(secrets::tokenHash(token), s.now());
    if (!invitation)
        return sendInvalid(res);
    sendForm(res, 200, token, *invitation, {}, {});
}

void submit(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    const std::string name = text::trim(formField(req, "name", 400));
    const std::string password = formField(req, "password", rules::kMaxPasswordBytes);
    const std::string confirm = formField(req, "confirm", rules::kMaxPasswordBytes);
    const std::string hash = secrets::tokenHash(token);
    const auto invitation = token.empty() ? std::nullopt : s.store->findOpenInvitation(hash, s.now());
    if (!invitation)
        return sendInvalid(res);
    if (text::hasAnyControlCharacter(name))
        return sendForm(res, 400, token, *invitation, name,
                        "Имя не может содержать табуляцию, переводы строк и другие управляющие символы.");
    if (const auto problem = rules::checkName(name))
        return sendForm(res, 422, token, *invitation, name, *problem);
    if (const auto problem = rules::checkPassword(password))
        return sendForm(res, 422, token, *invitation, name, *problem);
    if (password != confirm)
        return sendForm(res, 422, token, *invitation, name, "Пароли не совпадают.");
    const auto [outcome, userId] = s.store->acceptInvitation(hash, name, s.hasher.hash(password), s.now());
    if (outcome == WriteOutcome::EmailTaken)
        return html::sendNotice(res, 409, "Адрес уже занят",
                                "С этим email уже есть аккаунт Veldorn. Войдите в приложении или попросите "
                                "пригласить вас по другому адресу.");
    if (outcome != WriteOutcome::Done)
        return sendInvalid(res);
    html::sendNotice(res, 200, "Добро пожаловать в команду",
                     "Приглашение принято. Откройте приложение Veldorn и войдите с адресом " +
                         invitation->email + " и новым паролем.");
}

} // namespace

void registerInvitationPage(httplib::Server& server, Services& s) {
    server.Get("/invitation", [&s](const auto& req, auto& res) { show(req, res, s); });
    server.Post("/invitation", http::withBody(http::kSmallBodyLimit,
                                              [&s](const auto& req, auto& res) { submit(req, res, s); }));
}

} // namespace veldorn::server::pages
