#include "section_state.h"
#include "shown_line.h"
#include "workspace_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

class SectionStateTest : public WorkspaceFixture {
protected:
    SectionState state;
    QAbstractItemModelTester tester{state.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};

    QString rowText(int row, SectionRowsModel::Role role) {
        return state.rows()->data(state.rows()->index(row), role).toString();
    }
};

json::array ordersOfPhones(const std::vector<std::string>& phones) {
    json::array orders;
    int number = 0;
    for (const std::string& phone : phones) {
        ++number;
        orders.push_back(orderJson({.number = number,
                                    .createdAt = "2025-03-0" + std::to_string(number) + "T10:00:00Z",
                                    .clientName = "Клиент " + std::to_string(number),
                                    .clientPhone = phone}));
    }
    return orders;
}

TEST_F(SectionStateTest, FollowsTheLoadAndKeepsTheSectionThroughAReload) {
    state.setSection(Section::Clients);
    state.setSession(session.get());
    EXPECT_EQ(state.kind(), SectionState::Loading);

    server.expect("GET", "/api/v1/workspace", 500, R"({"message":"База недоступна"})");
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_EQ(state.kind(), SectionState::Error);
    EXPECT_EQ(state.errorText(), "База недоступна");

    // Retry runs the load again.
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(ordersOfPhones({"1", "2", "1"})));
    expectSideLoads();
    state.retry();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    ASSERT_EQ(state.kind(), SectionState::Overview);
    EXPECT_EQ(state.title(), "Клиенты");
    ASSERT_EQ(state.rows()->count(), 2);
    EXPECT_EQ(rowText(0, SectionRowsModel::TitleRole), "Клиент 3");
    EXPECT_EQ(rowText(0, SectionRowsModel::SubtitleRole), "1");
    EXPECT_EQ(rowText(1, SectionRowsModel::TitleRole), "Клиент 2");
    EXPECT_FALSE(state.rows()->data(state.rows()->index(0), SectionRowsModel::TappableRole).toBool());
    EXPECT_EQ(state.metrics().at(0).toMap().value("value"), "2");
    EXPECT_EQ(state.metrics().at(1).toMap().value("value"), "3");

    // While a reload runs the section stays on the data in hand; the new data replaces it.
    server.hold();
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(ordersOfPhones({"7"}), 2));
    expectSideLoads();
    session->load();
    ASSERT_TRUE(session->isLoading());
    EXPECT_EQ(state.kind(), SectionState::Overview);
    EXPECT_EQ(state.rows()->count(), 2);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    ASSERT_EQ(state.rows()->count(), 1);
    EXPECT_EQ(rowText(0, SectionRowsModel::SubtitleRole), "7");
}

TEST_F(SectionStateTest, SwitchingSectionsRebuildsHeaderAndRows) {
    state.setSession(session.get());
    loadWith(workspaceBody(ordersOfPhones({"1"})));
    QSignalSpy changed(&state, &SectionState::contentChanged);

    state.setSection(Section::Reports);
    EXPECT_EQ(state.title(), "Отчёты");
    EXPECT_EQ(state.icon(), "barChart");
    EXPECT_EQ(state.rows()->count(), 8);
    EXPECT_EQ(rowText(0, SectionRowsModel::SubtitleRole), "1 заказов");
    EXPECT_EQ(state.metrics().size(), 3);

    state.setSection(Section::Cash);
    ASSERT_TRUE(waitUntil([&] { return state.kind() == SectionState::Overview; }));
    EXPECT_EQ(state.title(), "Кассы и платежи");
    EXPECT_EQ(state.rows()->count(), 0);
    EXPECT_EQ(state.emptyText(), "Платежей пока нет");
    EXPECT_EQ(state.metrics().size(), 2);
    ASSERT_EQ(state.actions().size(), 2);
    EXPECT_EQ(changed.count(), 3); // reports, the spinner while the document is built, cash
    // A button asks its owner to run its command.
    QSignalSpy asked(&state, &SectionState::commandRequested);
    state.pressAction(1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), "addCashbox");

    // Nothing to run: a tap on a plain row or a press past the buttons asks nothing of the owner.
    QSignalSpy commands(&state, &SectionState::commandRequested);
    state.setSection(Section::Clients);
    state.tapRow(0);
    state.tapRow(5);
    state.pressAction(0);
    EXPECT_EQ(commands.count(), 0);
}

// A row shows each text on one line: a client's name of megabytes with line breaks reaches the view
// cut to a line.
TEST_F(SectionStateTest, ARowTextOfMegabytesReachesTheViewCutToALine) {
    std::string name = "Иван\nПетров ";
    while (name.size() < (4u << 20))
        name += name;
    json::array orders{orderJson({.number = 1, .createdAt = "2025-03-01T10:00:00Z", .clientName = name,
                                  .clientPhone = "+7 900"})};
    state.setSession(session.get());
    loadWith(workspaceBody(orders));
    state.setSection(Section::Clients);
    ASSERT_EQ(state.rows()->count(), 1);
    const QString title = rowText(0, SectionRowsModel::TitleRole);
    EXPECT_LE(title.size(), kShownLineLength + 1);
    EXPECT_TRUE(title.startsWith("Иван Петров Иван Петров"));
    EXPECT_FALSE(title.contains('\n'));
}

TEST_F(SectionStateTest, ASectionShownAgainIsTheOneBuiltOnTheWorkspaceNowInHand) {
    state.setSession(session.get());
    loadWith(workspaceBody(ordersOfPhones({"1"})));
    state.setSection(Section::Clients);
    ASSERT_EQ(state.rows()->count(), 1);
    state.setSection(Section::Reports);
    // A save brings a new workspace without reloading the side records.
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":2})");
    ASSERT_TRUE(
        run(session->saveSnapshot(json::object{{"orders", ordersOfPhones({"1", "2"})}}, "Сохранено")));

    state.setSection(Section::Clients);
    ASSERT_EQ(state.rows()->count(), 2);
    EXPECT_EQ(rowText(0, SectionRowsModel::SubtitleRole), "2");
    EXPECT_EQ(state.metrics().at(1).toMap().value("value"), "2");
}

// The sections drawn from the document (stock, cash, tables, settings) build it off the UI thread the
// first time they are shown, with the spinner meanwhile; a save made while one of them has been open
// keeps the document built, so the section is redrawn at once.
TEST_F(SectionStateTest, ADocumentSectionBuildsTheDocumentOffTheUiThreadAndKeepsItAcrossASave) {
    state.setSession(session.get());
    loadWith(
        workspaceBody(ordersOfPhones({"1"}), 1, false,
                      json::object{{"catalog", json::array{json::object{{"id", "i1"}, {"name", "Клей"}}}}}));
    ASSERT_FALSE(session->board()->workspace().snapshotIsBuilt());
    state.setSection(Section::Clients); // drawn from the records: nothing to build
    EXPECT_EQ(state.kind(), SectionState::Overview);
    EXPECT_FALSE(session->board()->workspace().snapshotIsBuilt());

    std::vector<SectionState::ContentKind> shown;
    QObject::connect(&state, &SectionState::contentChanged, [&] { shown.push_back(state.kind()); });
    state.setSection(Section::Stock);
    ASSERT_TRUE(waitUntil([&] { return state.kind() == SectionState::Overview; }));
    EXPECT_EQ(shown, (std::vector{SectionState::Loading, SectionState::Overview}));
    EXPECT_TRUE(session->board()->workspace().snapshotIsBuilt());
    EXPECT_EQ(state.title(), "Склад");
    EXPECT_EQ(state.rows()->count(), 1);

    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":2})");
    ASSERT_TRUE(run(session->saveChange(
        [](const json::object& held) {
            json::object next(held, json::storage_ptr());
            next["catalog"] = json::array{json::object{{"id", "i1"}, {"name", "Клей"}},
                                          json::object{{"id", "i2"}, {"name", "Паяльник"}}};
            return next;
        },
        "Сохранено")));
    EXPECT_TRUE(session->board()->workspace().snapshotIsBuilt());
    EXPECT_EQ(state.kind(), SectionState::Overview);
    EXPECT_EQ(state.rows()->count(), 2);
}

} // namespace
