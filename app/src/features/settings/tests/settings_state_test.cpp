// The organisation's profile: the dialog's starting texts and rule, and its save through the session,
// after which the whole workspace shows the new name.
#include "section_overview.h"
#include "settings_section.h"
#include "settings_state.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

class SettingsStateTest : public WorkspaceFixture {
protected:
    SettingsState state;
    // The base set-up comes first, so the state is given the session once the fixture has prepared
    // it.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        state.setSession(session.get());
    }
    // "futureKey" stands for a top-level key the profile code does not handle; a save has to carry
    // it through unchanged.
    static json::object withProfile(const char* profile) {
        return json::object{{"organizationProfile", parseJson(profile)}, {"futureKey", 1}};
    }
};

// Same order as the texts in the cases below.
QStringList textsOf(const OrganizationProfileDialogState& form) {
    return {form.name(), form.tagline(), form.address(), form.phone(), form.workHours()};
}

TEST_F(SettingsStateTest, TheDialogStartsFromTheStoredProfileOrItsFallbacks) {
    // No profile at all, then blank texts and a number where text belongs, then texts with spaces
    // around them. The first two give the workspace's name and the default tagline; the third is
    // trimmed.
    const std::pair<const char*, QStringList> cases[] = {
        {"null", {"Veldorn", "Ремонт цифровой техники", "", "", ""}},
        {R"({"name":" ","tagline":"  ","phone":7})", {"Veldorn", "Ремонт цифровой техники", "", "", ""}},
        {R"({"name":" Мастер ","tagline":" Сервис ","address":" Тверская, 1 ","phone":"+7 900","workHours":"10-20"})",
         {"Мастер", "Сервис", "Тверская, 1", "+7 900", "10-20"}},
    };
    for (const auto& [profile, texts] : cases) {
        loadWith(workspaceBody(json::array{}, 2, false, withProfile(profile)));
        // run() answers true for this command even when no dialog opens, so the form is checked
        // separately.
        ASSERT_TRUE(state.run(kEditOrganizationProfileCommand, {}));
        ASSERT_NE(state.profileForm(), nullptr);
        EXPECT_EQ(textsOf(*state.profileForm()), texts) << profile;
    }
}

TEST_F(SettingsStateTest, TheNameNeedsTwoCharactersAfterTrimming) {
    OrganizationProfileDialogState form(json::object{}, "Veldorn");
    // " М " trims to one character, although that letter takes two bytes in UTF-8, so the rule
    // counts characters. The valid name comes last to show that an earlier error is cleared.
    for (const auto& [name, error] : {std::pair{" М ", "Обязательное поле"},
                                      std::pair{"   ", "Обязательное поле"}, std::pair{"Ми", ""}}) {
        form.setProperty("name", name);
        EXPECT_EQ(form.validate(), QString(error).isEmpty()) << name;
        EXPECT_EQ(form.nameError(), error);
    }
}

TEST_F(SettingsStateTest, ASavedProfileIsTheNameEverywhereAtOnce) {
    loadWith(workspaceBody(json::array{}, 2, false, withProfile(R"({"name":"Старое","logo":"x.png"})")));
    // Both spies start after the load, so its signals are not counted as results of the save.
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    QSignalSpy named(session.get(), &WorkspaceSession::stateChanged);
    state.editOrganizationProfile();
    OrganizationProfileDialogState* form = state.profileForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tagline(), "Ремонт цифровой техники");
    form->setProperty("name", "  Мастер Плюс  ");
    form->setProperty("phone", " +7 900 ");
    ASSERT_TRUE(form->validate());
    // The reply is set up before acceptProfile(), which sends the request.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":3})");
    state.acceptProfile();
    // acceptProfile() returns before the reply arrives; the new version shows that the save went
    // through.
    ASSERT_TRUE(waitUntil([&] { return session->version() == 3; }));

    const json::object sent = sentSnapshot();
    // Exactly the five keys, trimmed; the stored "logo" is not carried over, the unsaved fallback is.
    EXPECT_EQ(serializeJson(sent.at("organizationProfile")),
              R"({"name":"Мастер Плюс","tagline":"Ремонт цифровой техники","address":"","phone":"+7 900",)"
              R"("workHours":""})");
    EXPECT_EQ(sent.at("futureKey"), 1);
    EXPECT_EQ(messages.last().at(0).toString(), "Настройки организации сохранены");
    // A successful save drops the form and schedules its deletion, so `form` must not be used from
    // here on.
    EXPECT_EQ(state.profileForm(), nullptr);
    // The shell reads the session's name; the section its first row.
    EXPECT_EQ(session->organizationName(), "Мастер Плюс");
    EXPECT_GT(named.count(), 0);
    const SectionOverview overview = buildSection(*session, Section::Settings).overview;
    EXPECT_EQ(overview.rows[0].title, "Мастер Плюс");
    EXPECT_EQ(overview.rows[1].title, "+7 900");
    EXPECT_EQ(overview.metrics[0].value, "3");
}

TEST_F(SettingsStateTest, AFailedSaveBringsTheDialogBackWithWhatWasTyped) {
    loadWith(workspaceBody(json::array{}, 2, false, withProfile(R"({"name":"Сервис"})")));
    state.editOrganizationProfile();
    OrganizationProfileDialogState* form = state.profileForm();
    ASSERT_NE(form, nullptr);
    form->setProperty("name", "Новое имя");
    // Opening the dialog emits this signal too, so the spy is made afterwards: a count of 1 then
    // means the dialog came back.
    QSignalSpy reopened(&state, &SettingsState::profileDialogRequested);
    server.expect("PUT", "/api/v1/workspace", 500, R"({"message":"Ошибка сервера"})");
    state.acceptProfile();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    // The stored profile did not change, so the same form object returns instead of a rebased
    // copy.
    ASSERT_EQ(state.profileForm(), form);
    EXPECT_EQ(form->name(), "Новое имя");
    EXPECT_EQ(session->organizationName(), "Сервис");
}

TEST_F(SettingsStateTest, AProfileChangedMeanwhileStopsTheSaveAndComesBackOnTheNewerOne) {
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    loadWith(workspaceBody(json::array{}, 2, false, withProfile(R"({"name":"Сервис"})")));
    state.editOrganizationProfile();
    state.profileForm()->setProperty("name", "Новое имя");
    QSignalSpy reopened(&state, &SettingsState::profileDialogRequested);
    // The conflict makes the session fetch version 3, where the stored profile has gained a phone.
    // The change is then tried on that snapshot and refused, because the profile no longer equals
    // the one the dialog opened on.
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились, обновите страницу"})");
    server.expect(
        "GET", "/api/v1/workspace", 200,
        workspaceBody(json::array{}, 3, false, withProfile(R"({"name":"Сервис","phone":"+7 111"})")));
    state.acceptProfile();
    ASSERT_TRUE(waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(
        messages.last().at(0).toString(),
        "Настройки организации тем временем изменил другой сотрудник: проверьте их и сохраните ещё раз");
    // The refusal comes before a second request is sent.
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    // The form is read again because rebasing put a new object in place of the one edited above.
    OrganizationProfileDialogState* form = state.profileForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->name(), "Новое имя"); // typed
    EXPECT_EQ(form->phone(), "+7 111");   // theirs

    // Saved again, it relies on their profile and keeps both.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":4})");
    // This passes the unchanged check because the rebased form took the version 3 profile as its
    // opened record.
    state.acceptProfile();
    ASSERT_TRUE(waitUntil([&] { return session->version() == 4; }));
    EXPECT_EQ(session->organizationName(), "Новое имя");
}

TEST_F(SettingsStateTest, ReadOnlyOrSavingOpensNothing) {
    loadWith(workspaceBody(json::array{}, 2, true));
    state.editOrganizationProfile();
    EXPECT_EQ(state.profileForm(), nullptr);

    loadWith(workspaceBody(json::array{}, 2, false));
    // Holding the reply keeps the save in progress while the dialog is asked for.
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":3})");
    auto running = session->saveSnapshot(json::object{{"orders", json::array{}}}, "ok");
    // Waits until the request has reached the server and is being held there.
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    ASSERT_TRUE(session->isSaving());
    state.editOrganizationProfile();
    EXPECT_EQ(state.profileForm(), nullptr);
    // The reply has to be released before the save is run to its end, which would otherwise wait
    // for it in vain.
    server.release();
    // This is the fixture's helper for finishing a task, not SettingsState::run().
    EXPECT_TRUE(run(std::move(running)));
}

} // namespace
