#include "api/account_rules.h"
#include "api/sign_in_limit.h"
#include "core/secrets.h"
#include "http/body_reader.h"
#include "pages/html.h"
#include "pages/pages.h"

namespace veldorn::server::pages {
namespace {

constexpr const char* kTitle = "Новый пароль";

void sendInvalid(httplib::Response& res) {
    html::sendNotice(res, 410, "Ссылка недействительна",
                     "Ссылка для смены пароля уже использована или устарела. Запросите восстановление пароля "
                     "ещё раз в приложении Veldorn.");
}

void sendForm(httplib::Response& res, int status, const std::string& token, const std::string& error) {
    std::string content = "<h1>Новый пароль</h1>\n<p class=\"muted\">Придумайте пароль не короче 8 символов "
                          "и введите его дважды.</p>\n";
    if (!error.empty())
        content += "<div class=\"error\" role=\"alert\">" + html::escape(error) + "</div>\n";
    content += "<form method=\"post\" action=\"/reset-password\">\n"
               "<input type=\"hidden\" name=\"token\" value=\"" +
               html::escape(token) +
               "\">\n"
               "<label for=\"password\">Новый пароль</label>\n"
               "<input type=\"password\" id=\"password\" name=\"password\" minlength=\"8\" required "
               "autocomplete=\"new-password\">\n"
               "<label for=\"confirm\">Повторите пароль</label>\n"
               "<input type=\"password\" id=\"confirm\" name=\"confirm\" minlength=\"8\" required "
               "autocomplete=\"new-password\">\n"
               "<button type=\"submit\">Сохранить пароль</button>\n</form>";
    html::send(res, status, kTitle, content);
}

void show(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    if (token.empty() || !s.store->passwordResetUsable(secrets::tokenHash(token), s.now()))
        return sendInvalid(res);
    sendForm(res, 200, token, {});
}

void submit(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    const std::string password = formField(req, "password", rules::kMaxPasswordBytes);
    const std::string confirm = formField(req, "confirm", rules::kMaxPasswordBytes);
    const std::string hash = secrets::tokenHash(token);
    if (token.empty() || !s.store->passwordResetUsable(hash, s.now()))
        return sendInvalid(res);
    if (const auto problem = rules::checkPassword(password))
        return sendForm(res, 422, token, *problem);
    if (password != confirm)
        return sendForm(res, 422, token, "Пароли не совпадают.");
    // The token is claimed, the password set and every session ended in one transaction.
    const auto account = s.store->resetPassword(hash, s.hasher.hash(password), s.now());
    if (!account)
        return sendInvalid(res);
    // The sign-in refusal names the reset as the way out of a lock.
    api::forgetFailedSignIns(*s.store, *account);
    html::sendNotice(res, 200, "Пароль изменён",
                     "Вернитесь в приложение Veldorn и войдите с новым паролем. На всех устройствах, где вы "
                     "входили раньше, нужно будет войти заново.");
}

} // namespace

void registerResetPasswordPage(httplib::Server& server, Services& s) {
    server.Get("/reset-password", [&s](const auto& req, auto& res) { show(req, res, s); });
    server.Post("/reset-password", http::withBody(http::kSmallBodyLimit,
                                                  [&s](const auto& req, auto& res) { submit(req, res, s); }));
}

} // namespace veldorn::server::pages
