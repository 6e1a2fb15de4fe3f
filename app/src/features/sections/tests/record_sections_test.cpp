// The sections drawn from records of their own in the snapshot: tables and the organisation's profile.
#include "section_state.h"
#include "settings_section.h"
#include "spreadsheets_section.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

using RecordSectionsTest = WorkspaceFixture;

// The part of a row these tests compare: its two texts and whether it has a command. The defaulted
// comparison lets whole lists be checked with one EXPECT_EQ, order included.
struct RowView {
    QString title;
    QString subtitle;
    bool tappable;
    bool operator==(const RowView&) const = default;
};

std::vector<RowView> rowsOf(const SectionOverview& overview) {
    std::vector<RowView> rows;
    for (const OverviewRow& row : overview.rows)
        rows.push_back({row.title, row.subtitle, row.onTap.has_value()});
    return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RowView. A failed comparison then prints the texts, with " >" after a tappable row.
void PrintTo(const RowView& row, std::ostream* out) {
    *out << row.title.toStdString() << " / " << row.subtitle.toStdString() << (row.tappable ? " >" : "");
}

// The text must be a JSON object, since as_object accepts nothing else. Returning by value keeps
// the result alive after the parsed temporary is gone.
json::object snapshotWith(const char* extra) {
    return parseJson(extra).as_object();
}

// Each entry of the list gets a row, even the bare number 7, and only the first two can be opened.
// Sheets that are an object, an empty list or a list holding a text block opening, and so do a row
// count given as text and a column count of null.
TEST_F(RecordSectionsTest, SpreadsheetRowsOpenOnlyWhatTheEditorCanRead) {
    // The first entry has both name and title, and its row shows the trimmed name; the second has
    // only a title, so that is shown. The first also has no counts at all and still opens, so
    // absent counts are accepted where a null one is not. A count of 1e12 is a number and does not
    // block opening either.
    loadWith(workspaceBody(json::array{}, 1, false, snapshotWith(R"({"spreadsheets":[
        {"id":"s1","name":" Прайс ","title":"T","sheets":[{"cells":{"0:0":"a","10:0":" "}},{"cells":{"1:1":"b"}}]},
        {"id":"s2","title":"График","sheets":[{"rowCount":1e12,"columnCount":4,"cells":{}}]},
        7,
        {"id":"s4","sheets":{"0":{}}},
        {"id":"s5","title":"Пусто","sheets":[]},
        {"id":"s6","sheets":["x"]},
        {"id":"s7","sheets":[{"rowCount":"30","cells":{"0:0":"x"}}]},
        {"id":"s8","sheets":[{"columnCount":null}]}
    ]})")));
    const SectionContent content = buildSection(*session, Section::Spreadsheets);
    ASSERT_EQ(content.kind, SectionContent::Overview);
    const SectionOverview& overview = content.overview;
    EXPECT_EQ(overview.icon, "table");
    EXPECT_EQ(overview.title, "Таблицы");
    EXPECT_EQ(overview.subtitle, "Рабочие таблицы организации");
    EXPECT_EQ(overview.emptyText, "Рабочих таблиц пока нет");
    ASSERT_EQ(overview.metrics.size(), 1u);
    EXPECT_EQ(overview.metrics[0], (OverviewMetric{"Таблиц", "8"}));
    // Opening and counting are separate: the seventh entry cannot be opened because its rowCount
    // is the text "30", yet its one filled cell is counted.
    const std::vector<RowView> expected = {
        {"Прайс", "Заполнено ячеек: 2", true},    {"График", "Заполнено ячеек: 0", true},
        {"Таблица", "Заполнено ячеек: 0", false}, {"Таблица", "Заполнено ячеек: 0", false},
        {"Пусто", "Заполнено ячеек: 0", false},   {"Таблица", "Заполнено ячеек: 0", false},
        {"Таблица", "Заполнено ячеек: 1", false}, {"Таблица", "Заполнено ячеек: 0", false},
    };
    EXPECT_EQ(rowsOf(overview), expected);
    // A row's command names the entry's place in the stored list.
    EXPECT_EQ(overview.rows[1].onTap, (SectionCommand{kEditSpreadsheetCommand, 1}));
    ASSERT_EQ(overview.actions.size(), 1u);
    EXPECT_EQ(overview.actions[0].label, "Создать таблицу");
    EXPECT_EQ(overview.actions[0].onPressed, (SectionCommand{kAddSpreadsheetCommand, {}}));
}

// In a read-only workspace the button stays in the list but loses its command. Settings rows have
// no command in any workspace, so for that section the button is the telling check.
TEST_F(RecordSectionsTest, ReadOnlyTablesAndProfileChangeNothing) {
    loadWith(workspaceBody(json::array{}, 1, true,
                           snapshotWith(R"({"spreadsheets":[{"id":"s1","sheets":[{}]}]})")));
    for (const Section::Key key : {Section::Spreadsheets, Section::Settings}) {
        const SectionOverview overview = buildSection(*session, key).overview;
        ASSERT_EQ(overview.actions.size(), 1u);
        EXPECT_FALSE(overview.actions[0].onPressed) << key;
        for (std::size_t i = 0; i < overview.rows.size(); ++i)
            EXPECT_FALSE(overview.rows.isTappable(i)) << key;
    }
}

TEST_F(RecordSectionsTest, SettingsShowTheProfileWithItsFallbacks) {
    struct Case {
        const char* snapshot;
        std::vector<RowView> rows;
    };
    // The cases are no profile, a profile that is a text instead of an object, padded texts with a
    // blank address, and a blank name with a numeric tagline. Fallbacks work per field: in the
    // third case only the address is replaced, in the last the stored address stays while the
    // other three fall back. The workHours key appears in no row.
    const Case cases[] = {
        {R"({})",
         {{"Veldorn", "Название организации", false}, {"Телефон не указан", "Адрес не указан", false}}},
        {R"({"organizationProfile":"Мастер"})",
         {{"Veldorn", "Название организации", false}, {"Телефон не указан", "Адрес не указан", false}}},
        {R"({"organizationProfile":{"name":" Мастер ","tagline":" Ремонт ","phone":"+7 900","address":" ",
             "workHours":"10-20"}})",
         {{"Мастер", "Ремонт", false}, {"+7 900", "Адрес не указан", false}}},
        {R"({"organizationProfile":{"name":"  ","tagline":5,"address":"Тверская, 1"}})",
         {{"Veldorn", "Название организации", false}, {"Телефон не указан", "Тверская, 1", false}}},
    };
    // Every case loads version 7, which must come back as the first figure.
    for (const auto& c : cases) {
        loadWith(workspaceBody(json::array{}, 7, false, snapshotWith(c.snapshot)));
        const SectionOverview overview = buildSection(*session, Section::Settings).overview;
        EXPECT_EQ(overview.icon, "gear");
        EXPECT_EQ(overview.title, "Настройки");
        EXPECT_EQ(overview.subtitle, "Профиль организации");
        EXPECT_EQ(overview.emptyText, "");
        EXPECT_EQ(rowsOf(overview), c.rows) << c.snapshot;
        const std::vector<OverviewMetric> metrics = {{"Версия данных", "7"}, {"Тема", "Светлая"}};
        EXPECT_EQ(overview.metrics, metrics);
        ASSERT_EQ(overview.actions.size(), 1u);
        EXPECT_EQ(overview.actions[0].label, "Изменить реквизиты");
        EXPECT_EQ(overview.actions[0].onPressed, (SectionCommand{kEditOrganizationProfileCommand, {}}));
    }
}

// Follows one SectionState through theme changes made while settings are hidden and while they are
// on screen.
TEST_F(RecordSectionsTest, TheThemeFigureFollowsTheSwitchAtOnce) {
    loadWith(workspaceBody(json::array{}, 3));
    SectionState state;
    state.setSection(Section::Settings);
    state.setSession(session.get());
    // The document is built off the UI thread the first time.
    ASSERT_TRUE(waitUntil([&] { return state.kind() == SectionState::Overview; }));
    // Position 1 is the theme because fillSettings puts the data version first. The figure is read
    // anew on each call, so the same helper serves before and after a switch.
    const auto theme = [&] { return state.metrics().at(1).toMap().value("value").toString(); };
    EXPECT_EQ(theme(), "Светлая");
    // Shown once (and cached), the other sections are not rebuilt for a theme they do not show.
    state.setSection(Section::Spreadsheets);
    // Created after the move to the tables, so the signals of that move are not counted and the
    // expected zero concerns setDark alone.
    QSignalSpy rebuilt(&state, &SectionState::contentChanged);
    session->setDark(true);
    EXPECT_EQ(rebuilt.count(), 0);
    state.setSection(Section::Settings);
    // The settings were cached with the light theme, so this fails if that copy is shown again
    // unchanged.
    EXPECT_EQ(theme(), "Тёмная");
    // Now the settings are on screen, and the figure has to change without waiting or switching
    // sections.
    session->setDark(false);
    EXPECT_EQ(theme(), "Светлая");
}

} // namespace
