#include "core/secrets.h"
#include "http/body_reader.h"
#include "pages/html.h"
#include "pages/pages.h"

namespace veldorn::server::pages {
namespace {

void sendInvalid(httplib::Response& res) {
    html::sendNotice(res, 410, "Ссылка недействительна",
                     "Ссылка для подтверждения адреса уже использована, отменена более новой или устарела. "
                     "Измените email в приложении Veldorn ещё раз.");
}

// Sent to the old address once the new one is confirmed, so that a member whose address was moved
// without their knowing hears of it where they still read their mail.
MailMessage emailChangedMail(const ConfirmedEmailChange& change) {
    return {change.oldEmail, "Email для входа в Veldorn изменён",
            "Здравствуйте, " + change.name + "!\n\nАдрес для входа в CRM Veldorn изменён с " + change.oldEmail +
                " на " + change.newEmail +
                ". Письма для смены пароля теперь приходят на новый адрес, а прежние ссылки для смены "
                "пароля больше не действуют.\n\n"
                "Если вы не меняли адрес, сразу сообщите об этом владельцу организации.\n",
            MailPriority::Account};
}

// Opening the link only shows the address: mail scanners fetch links, and only a person's press of
// the button confirms.
void show(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    const auto change = token.empty() ? std::nullopt : s.store->findEmailChange(secrets::tokenHash(token), s.now());
    if (!change)
        return sendInvalid(res);
    html::send(res, 200, "Подтверждение email",
               "<h1>Новый email для входа</h1>\n<p>Подтвердите, что адрес <b>" + html::escape(change->newEmail) +
                   "</b> ваш: с ним вы будете входить в CRM Veldorn, на него придут письма для смены "
                   "пароля.</p>\n<form method=\"post\" action=\"/confirm-email\">\n"
                   "<input type=\"hidden\" name=\"token\" value=\"" +
                   html::escape(token) + "\">\n<button type=\"submit\">Подтвердить адрес</button>\n</form>");
}

void submit(const httplib::Request& req, httplib::Response& res, Services& s) {
    const std::string token = formField(req, "token", 128);
    if (token.empty())
        return sendInvalid(res);
    const auto [outcome, change] = s.store->confirmEmailChange(secrets::tokenHash(token), s.now());
    if (outcome == WriteOutcome::EmailTaken)
        return html::sendNotice(res, 409, "Адрес уже занят",
                                "С этим email уже есть аккаунт Veldorn. Укажите в приложении другой адрес.");
    if (outcome != WriteOutcome::Done)
        return sendInvalid(res);
    try {
        s.mailer->send(emailChangedMail(change));
    } catch (const MailError& e) {
        s.log(std::string("address change notice not queued: ") + e.what());
    }
    html::sendNotice(res, 200, "Email изменён",
                     "Теперь входите в Veldorn с адресом " + change.newEmail +
                         ". На других устройствах, где вы входили раньше, нужно будет войти заново.");
}

} // namespace

void registerConfirmEmailPage(httplib::Server& server, Services& s) {
    server.Get("/confirm-email", [&s](const auto& req, auto& res) { show(req, res, s); });
    server.Post("/confirm-email", http::withBody(http::kSmallBodyLimit,
                                                 [&s](const auto& req, auto& res) { submit(req, res, s); }));
}

} // namespace veldorn::server::pages
