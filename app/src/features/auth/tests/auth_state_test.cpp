/*
 * Tests the sign-in form and the password-reset dialog, first the form's rules alone from tables,
 * then both against a scripted HTTP server. A flow test queues the replies with expect() before it
 * submits, since the request goes out from submit() itself. Where the state during a request
 * matters, the test holds the server, waits until one request is waiting, looks at the state and
 * then releases it. Results arrive through the event loop, so they are awaited with waitUntil
 * rather than read straight after submit().
 */
#include "auth_page_state.h"
#include "crm_api.h"
#include "password_reset_dialog_state.h"
#include "scripted_http_server.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <veldorn/domain/json.h>

using namespace veldorn;
using veldorn::testing::ScriptedHttpServer;
using veldorn::testing::waitUntil;

namespace {

// One row of the validation table: the mode and typed texts, then the message expected for each
// field, where "" means the field is accepted.
struct ValidationCase {
    AuthPageState::Mode mode;
    const char *name, *email, *password, *repeat;
    const char *nameError, *emailError, *passwordError, *repeatError;
};

// The rows sit on the edges of the rules. "1234567" has seven characters and is refused, while
// blanks followed by one digit reach eight and pass; "12345678 " differs from "12345678" only by
// its last blank and is a mismatch.
TEST(AuthPageState, ValidatesOnlyTheFieldsOfTheModeShown) {
    const ValidationCase cases[] = {
        {AuthPageState::Login, "", "", "", "", "", "Укажите корректный email", "Введите пароль", ""},
        {AuthPageState::Login, "", "@", "x", "", "", "", "", ""},
        {AuthPageState::Login, "", " user ", "x", "", "", "Укажите корректный email", "", ""},
        {AuthPageState::Registration, " a  ", "a@b.ru", "1234567", "1234567", "Укажите ваше имя", "",
         "Пароль должен содержать минимум 8 символов", ""},
        {AuthPageState::Registration, "Ян", "a@b.ru", "12345678", "12345678 ", "", "", "",
         "Пароли не совпадают"},
        {AuthPageState::Registration, "Ян", " a@b.ru ", "       8", "       8", "", "", "", ""},
        // A new account's address is one mailbox, as the server takes it.
        {AuthPageState::Registration, "Ян", "a@b", "12345678", "12345678", "", "Укажите корректный email", "",
         ""},
        {AuthPageState::Registration, "Ян", "@", "12345678", "12345678", "", "Укажите корректный email", "",
         ""},
        {AuthPageState::Registration, "Ян", "a@b.ru,c@d.ru", "12345678", "12345678", "",
         "Укажите корректный email", "", ""},
    };
    for (const auto& c : cases) {
        // A new form for each row, so no text or message carries over from the row before.
        // validate() needs no api.
        AuthPageState form;
        form.setMode(c.mode);
        form.setName(QString::fromUtf8(c.name));
        form.setEmail(QString::fromUtf8(c.email));
        form.setPassword(QString::fromUtf8(c.password));
        form.setRepeatPassword(QString::fromUtf8(c.repeat));
        const bool valid = form.validate();
        EXPECT_EQ(form.nameError(), QString::fromUtf8(c.nameError)) << c.email;
        EXPECT_EQ(form.emailError(), QString::fromUtf8(c.emailError)) << c.email;
        EXPECT_EQ(form.passwordError(), QString::fromUtf8(c.passwordError)) << c.email;
        EXPECT_EQ(form.repeatPasswordError(), QString::fromUtf8(c.repeatError)) << c.email;
        // The first character of an empty C string is the terminating zero, so the form must be
        // valid exactly when all four expected messages are empty.
        EXPECT_EQ(valid, !*c.nameError && !*c.emailError && !*c.passwordError && !*c.repeatError);
    }
}

// Only the first character changes: "MARIA" keeps its capitals. A local part that is empty or all
// blanks, as in "  @x", gives the fallback word.
TEST(AuthPageState, DisplayNameFromEmail) {
    const std::pair<const char*, const char*> cases[] = {
        {"ivan.petrov@mail.ru", "Ivan.petrov"},
        {"@mail.ru", "Пользователь"},
        {"  @x", "Пользователь"},
        {"олег@x", "Олег"},
        {"noat", "Noat"},
        {" anna @x", "Anna"},
        {"MARIA@x", "MARIA"},
    };
    for (const auto& [email, name] : cases)
        EXPECT_EQ(AuthPageState::nameFromEmail(QString::fromUtf8(email)), QString::fromUtf8(name)) << email;
}

// The order of the members matters: api is built from server.url() and the spy from form, so each
// must come after what it uses. Destruction runs the other way, which ends the form before the api
// and the api before the server.
class AuthFlowTest : public ::testing::Test {
protected:
    ScriptedHttpServer server;
    CrmApi api{server.url()};
    AuthPageState form;
    QSignalSpy signedIn{&form, &AuthPageState::signedIn};

    void SetUp() override { form.setApi(&api); }

    // Parses the body of the latest request, so at least one must have reached the server before
    // the call.
    json::object lastBody() { return parseJson(server.requests().last().body.toStdString()).as_object(); }
};

TEST_F(AuthFlowTest, SignInSendsTheTrimmedAddressAndNamesTheUserFromIt) {
    server.expect("POST", "/api/v1/auth/sign-in",
                  {200, "{}", {{"Set-Cookie", "session=abc; Path=/; HttpOnly"}}});
    form.setEmail("  ivan.petrov@mail.ru ");
    form.setPassword("p");
    // Holding the reply keeps the request open long enough to see the busy flag and to try a
    // second submit.
    server.hold();
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_TRUE(form.isBusy());
    form.submit(); // ignored while busy
    server.release();
    ASSERT_TRUE(waitUntil([&] { return signedIn.count() == 1; }));
    EXPECT_EQ(signedIn.at(0).at(0).toString(), "ivan.petrov@mail.ru");
    EXPECT_EQ(signedIn.at(0).at(1).toString(), "Ivan.petrov");
    EXPECT_EQ(lastBody().at("email"), "ivan.petrov@mail.ru");
    EXPECT_EQ(lastBody().at("password"), "p");
    // One request in all shows that the second submit sent nothing.
    EXPECT_EQ(server.count("POST", "/api/v1/auth/sign-in"), 1);
    // Needs no wait of its own: runSubmit() lowers the flag right after emitting signedIn, with no
    // suspension between.
    EXPECT_FALSE(form.isBusy());
}

// The password has six letters and three digits, nine characters, so it passes the minimum of
// eight.
TEST_F(AuthFlowTest, RegistrationHandsOverTheTrimmedName) {
    server.expect("POST", "/api/v1/auth/sign-up", 200, "{}");
    form.setMode(AuthPageState::Registration);
    form.setName("  Анна Смирнова ");
    form.setEmail("anna@x.ru");
    form.setPassword("секрет123");
    form.setRepeatPassword("секрет123");
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return signedIn.count() == 1; }));
    EXPECT_EQ(signedIn.at(0).at(1).toString(), "Анна Смирнова");
    // The form gives signUp the name as typed, so this expects the blanks to be dropped on the way
    // into the request body.
    EXPECT_EQ(lastBody().at("name"), "Анна Смирнова");
}

// The name is filled in while Login is shown, where validation ignores it. Since the mode changes
// before the reply, signedIn must carry "Пётр" and not "Petr", which the address would give.
TEST_F(AuthFlowTest, DisplayNameFollowsTheModeShownWhenTheAnswerArrives) {
    server.expect("POST", "/api/v1/auth/sign-in", 200, "{}");
    form.setName("Пётр");
    form.setEmail("petr@x.ru");
    form.setPassword("p");
    server.hold();
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    form.setMode(AuthPageState::Registration);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return signedIn.count() == 1; }));
    EXPECT_EQ(signedIn.at(0).at(1).toString(), "Пётр");
}

TEST_F(AuthFlowTest, FailuresShowTheirTextAndKeepTheFields) {
    // Two replies are queued for the same path. The first carries a message to be shown as it is;
    // the second is not JSON, so a fixed text is expected instead.
    server.expect("POST", "/api/v1/auth/sign-in", 401,
                  R"({"error":{"message":"Неверный email или пароль"}})");
    server.expect("POST", "/api/v1/auth/sign-in", 500, "<html>oops</html>");
    // "a@b" is enough here, because sign-in only asks for an "@".
    form.setEmail("a@b");
    form.setPassword("p");
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return !form.error().isEmpty(); }));
    EXPECT_EQ(form.error(), "Неверный email или пароль");
    EXPECT_FALSE(form.isBusy());
    EXPECT_EQ(form.email(), "a@b");
    form.submit();
    // Waits for the exact text, since a mere non-empty check could not tell the second failure
    // from the first.
    ASSERT_TRUE(waitUntil([&] { return form.error() == "Не удалось войти"; }));
    // Choosing a mode, even the one shown, clears the box.
    form.setMode(AuthPageState::Login);
    EXPECT_TRUE(form.error().isEmpty());
    EXPECT_EQ(signedIn.count(), 0);
}

// Port 1 on the local machine is expected to have no listener, so the connection itself fails and
// no HTTP status arrives. The local api dies before the fixture's form, which holds it by QPointer
// and so is left with null.
TEST_F(AuthFlowTest, UnreachableServerSaysWhatToDoInRussian) {
    CrmApi nowhere(QStringLiteral("http://127.0.0.1:1"));
    form.setApi(&nowhere);
    form.setEmail("a@b");
    form.setPassword("p");
    form.submit();
    // Both conditions are needed, because runSubmit() sets the error text before it lowers the
    // busy flag.
    ASSERT_TRUE(waitUntil([&] { return !form.isBusy() && !form.error().isEmpty(); }));
    EXPECT_EQ(form.error(),
              "Нет соединения с сервером. Проверьте подключение к интернету и попробуйте ещё раз.");
}

// Validation fails before the first co_await, so submit() has finished the whole run when it
// returns and the checks need no wait.
TEST_F(AuthFlowTest, InvalidFormSendsNothing) {
    form.setEmail("nobody");
    form.submit();
    EXPECT_FALSE(form.isBusy());
    EXPECT_EQ(form.emailError(), "Укажите корректный email");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AuthFlowTest, ScreenThatEndedDuringTheRequestIsLeftAlone) {
    // Made on the heap so that it can be deleted while its request is still open.
    auto* doomed = new AuthPageState;
    doomed->setApi(&api);
    QSignalSpy doomedSignedIn(doomed, &AuthPageState::signedIn);
    server.expect("POST", "/api/v1/auth/sign-in", 200, "{}");
    doomed->setEmail("a@b");
    doomed->setPassword("p");
    server.hold();
    doomed->submit();
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    // The coroutine is suspended in signIn at this point. When it resumes, its QPointer is null
    // and it must leave without emitting or touching members.
    delete doomed;
    server.release();
    ASSERT_TRUE(waitUntil([&] { return api.cookie().has_value() || server.waiting() == 0; }));
    // Gives the event loop time to deliver the reply, so that a wrongly emitted signal would be
    // counted below.
    QTest::qWait(50);
    EXPECT_EQ(doomedSignedIn.count(), 0);
}

// Reuses the server and api of the base fixture. SetUp does not call the base version, so form has
// no api in these tests and only the dialog is connected.
class PasswordResetTest : public AuthFlowTest {
protected:
    PasswordResetDialogState dialog;
    void SetUp() override { dialog.setApi(&api); }
};

TEST_F(PasswordResetTest, AcceptedRequestLeadsToSent) {
    server.expect("POST", "/api/auth/request-password-reset", 200, "{}");
    dialog.setEmail(" someone@x.ru ");
    server.hold();
    dialog.submit();
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_TRUE(dialog.isBusy());
    EXPECT_FALSE(dialog.isSent());
    server.release();
    ASSERT_TRUE(waitUntil([&] { return dialog.isSent(); }));
    // m_sent and the lowered busy flag are set in one step of the coroutine, so seeing the first
    // is enough to check the second.
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(lastBody().at("email"), "someone@x.ru");
}

// Here the message stands at the top level of the reply, not under "error" as in the sign-in test.
// An empty 500 reply gives the fixed text. The second submit goes out because a refusal leaves
// m_sent false.
TEST_F(PasswordResetTest, RefusalStaysAskingWithTheMessage) {
    server.expect("POST", "/api/auth/request-password-reset", 429, R"({"message":"Слишком много запросов"})");
    server.expect("POST", "/api/auth/request-password-reset", 500, "");
    dialog.setEmail("a@b.ru");
    dialog.submit();
    ASSERT_TRUE(waitUntil([&] { return !dialog.error().isEmpty(); }));
    EXPECT_EQ(dialog.error(), "Слишком много запросов");
    EXPECT_FALSE(dialog.isSent());
    dialog.submit();
    ASSERT_TRUE(
        waitUntil([&] { return dialog.error() == "Не удалось отправить письмо для восстановления"; }));
}

// "a@b" would pass at sign-in but is refused here, since the reset uses the stricter registration
// rule.
TEST_F(PasswordResetTest, InvalidAddressSendsNothing) {
    for (const char* email : {"", "a@b", "@", "a@b.ru,c@d.ru"}) {
        dialog.setEmail(email);
        dialog.submit();
        EXPECT_EQ(dialog.emailError(), "Укажите корректный email") << email;
        EXPECT_FALSE(dialog.isBusy());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
