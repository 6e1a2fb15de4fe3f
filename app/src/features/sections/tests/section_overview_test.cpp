/*
 * Checks what buildSection returns for a session before, during and after a load, and how the
 * clients and reports sections are computed from orders. Most tests queue a server answer, load
 * the session through the fixture and compare the resulting section as plain texts. The last test
 * needs no session: it calls the section_rules functions directly on a hand-made overview.
 */
#include "section_overview.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <veldorn/domain/money.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

using SectionOverviewTest = WorkspaceFixture;

// An order created on the given March day, so the page's order (newest first) is told by the day and
// not by the order of the document.
json::object orderOn(int day, OrderSpec spec) {
    // The day also serves as the order number, so orders within one case need different days.
    // Single digits are padded to keep the date valid: day 3 gives 2025-03-03 and day 10 gives
    // 2025-03-10. The spec is a copy, so the caller's own stays as it was.
    spec.number = day;
    spec.createdAt = "2025-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T10:00:00Z";
    return orderJson(spec);
}

// Reduces rows to title and subtitle, in order, so a whole section can be compared with a literal
// list.
std::vector<std::pair<QString, QString>> rowTexts(const SectionOverview& overview) {
    std::vector<std::pair<QString, QString>> texts;
    for (const OverviewRow& row : overview.rows)
        texts.emplace_back(row.title, row.subtitle);
    return texts;
}

// Takes the values without their labels; the tests check the labels separately.
std::vector<QString> metricValues(const SectionOverview& overview) {
    std::vector<QString> values;
    for (const OverviewMetric& metric : overview.metrics)
        values.push_back(metric.value);
    return values;
}

TEST_F(SectionOverviewTest, NoWorkspaceShowsTheSpinnerThenTheError) {
    // Before the first load ends: the spinner, whatever the section.
    EXPECT_EQ(buildSection(*session, Section::Clients).kind, SectionContent::Loading);
    // Section 42 is unknown, yet it gives the spinner too: the state of the load is settled before
    // the section number matters.
    EXPECT_EQ(buildSection(*session, 42).kind, SectionContent::Loading);

    // The answer has to be queued before load() asks for it. The message in its body is the text
    // the section is expected to show.
    server.expect("GET", "/api/v1/workspace", 500, R"({"message":"База недоступна"})");
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    const SectionContent failed = buildSection(*session, Section::Reports);
    EXPECT_EQ(failed.kind, SectionContent::Error);
    EXPECT_EQ(failed.errorText, "База недоступна");

    // A load that ended without a message of its own (sent back to sign-in).
    server.expect("GET", "/api/v1/workspace", 401, "{}");
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_EQ(buildSection(*session, Section::Stock).errorText, "Не удалось загрузить раздел");
}

// With a workspace already in hand, a reload must not bring the spinner back.
TEST_F(SectionOverviewTest, ReloadKeepsTheSectionOnTheDataInHand) {
    loadWith(workspaceBody(json::array{orderOn(1, {.clientPhone = "1"})}));
    // Holding the server keeps the second load unfinished, so the section can be examined in the
    // middle of it. Without the hold the answer could arrive before the check.
    server.hold();
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(json::array{}, 2));
    expectSideLoads();
    session->load();
    ASSERT_TRUE(session->isLoading());
    const SectionContent during = buildSection(*session, Section::Clients);
    EXPECT_EQ(during.kind, SectionContent::Overview);
    EXPECT_EQ(during.overview.rows.size(), 1u);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    // The second workspace has no orders, so an empty list here shows that the new data has
    // replaced the old.
    EXPECT_TRUE(buildSection(*session, Section::Clients).overview.rows.empty());
}

// A client is one exact phone text, and the name comes from the newest order with that phone.
// Orders of days 3, 9 and 5 with one phone give a single row with the name of day 9, and the
// figures 1 client and 3 orders.
TEST_F(SectionOverviewTest, ClientsByTheExactPhoneNewestFirst) {
    struct Case {
        const char* name;
        json::array orders;
        std::vector<std::pair<QString, QString>> rows; // name, phone
        std::vector<QString> figures;                  // clients, orders
    };
    // In the last case the document lists days 2, 4, 6, 8, 7 while the rows are expected as 8, 7,
    // 6, 4, 2, so keeping or simply reversing the document's order would fail.
    const std::vector<Case> cases = {
        {"no orders", {}, {}, {"0", "0"}},
        {"same phone: the newer order's name",
         {orderOn(3, {.clientName = "Иван", .clientPhone = "+79001112233"}),
          orderOn(9, {.clientName = "Иван Сергеевич", .clientPhone = "+79001112233"}),
          orderOn(5, {.clientName = "Ваня", .clientPhone = "+79001112233"})},
         {{"Иван Сергеевич", "+79001112233"}},
         {"1", "3"}},
        {"spaces, case and padding make another client",
         {orderOn(2, {.clientName = "А", .clientPhone = "+7 900 111-22-33"}),
          orderOn(4, {.clientName = "Б", .clientPhone = "+79001112233"}),
          orderOn(6, {.clientName = "В", .clientPhone = " +79001112233"}),
          orderOn(8, {.clientName = "Г", .clientPhone = "tel:1"}),
          orderOn(7, {.clientName = "Д", .clientPhone = "TEL:1"})},
         {{"Г", "tel:1"},
          {"Д", "TEL:1"},
          {"В", " +79001112233"},
          {"Б", "+79001112233"},
          {"А", "+7 900 111-22-33"}},
         {"5", "5"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new session per case keeps the workspace of the previous one from being taken for this
        // one's. It has to be given the api again before it can load.
        session = std::make_unique<WorkspaceSession>();
        session->setApi(&api);
        loadWith(workspaceBody(test.orders));
        const SectionContent content = buildSection(*session, Section::Clients);
        ASSERT_EQ(content.kind, SectionContent::Overview);
        const SectionOverview& clients = content.overview;
        EXPECT_EQ(clients.title, "Клиенты");
        EXPECT_EQ(clients.emptyText, "Клиенты появятся после создания первого заказа");
        EXPECT_EQ(rowTexts(clients), test.rows);
        EXPECT_EQ(metricValues(clients), test.figures);
        EXPECT_EQ(clients.metrics.at(0).label, "Клиентов");
        EXPECT_EQ(clients.metrics.at(1).label, "Заказов");
        EXPECT_TRUE(clients.actions.empty());
        for (const OverviewRow& row : clients.rows) {
            EXPECT_EQ(row.icon, "personOutline");
            EXPECT_FALSE(row.onTap);
        }
    }
}

// Reports have one row per known status, also when its count is zero, so the number of rows does
// not depend on the orders.
TEST_F(SectionOverviewTest, ReportsCountEveryStatusRow) {
    const std::vector<QString> labels = {"Новый",    "Диагностика", "На согласовании", "Ждём запчасть",
                                         "В работе", "Готов",       "Исполнен",        "Отменён"};
    struct Case {
        const char* name;
        json::array orders;
        std::vector<QString> figures; // all, active, received
        std::vector<int> perStatus;   // in the order of `labels`
    };
    // The expected sum goes through the same formatter as the application's money texts, so the
    // cases fix the amount in kopecks and not its formatting.
    const auto money = [](std::int64_t kopecks) { return QString::fromStdString(formatMoney(kopecks)); };
    // In the last case ten orders give nine in the rows, because "New" with a capital letter is
    // not a known status. Six are active: two new and one each in diagnostics, waiting for
    // approval, waiting for parts and in progress. The received sum is 100 + 250 + 100000 =
    // 100350. Money counts whatever the status, as the "archived" order with its 500 shows.
    const std::vector<Case> cases = {
        {"no orders", {}, {"0", "0", money(0)}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"an unknown status counts only in all orders",
         {orderOn(1, {.status = "archived", .paid = 500})},
         {"1", "0", money(500)},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"ready and paid",
         {orderOn(1, {.status = "ready", .paid = 150000})},
         {"1", "0", money(150000)},
         {0, 0, 0, 0, 0, 1, 0, 0}},
        {"every status",
         {orderOn(1, {.status = "new", .paid = 100}), orderOn(2, {.status = "diagnostics"}),
          orderOn(3, {.status = "waiting_approval"}), orderOn(4, {.status = "waiting_parts"}),
          orderOn(5, {.status = "in_progress", .paid = 250}), orderOn(6, {.status = "ready"}),
          orderOn(7, {.status = "completed", .paid = 100000}), orderOn(8, {.status = "cancelled"}),
          orderOn(9, {.status = "new"}), orderOn(10, {.status = "New"})},
         {"10", "6", money(100350)},
         {2, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        session = std::make_unique<WorkspaceSession>();
        session->setApi(&api);
        loadWith(workspaceBody(test.orders));
        const SectionOverview reports = buildSection(*session, Section::Reports).overview;
        EXPECT_EQ(reports.title, "Отчёты");
        EXPECT_EQ(metricValues(reports), test.figures);
        ASSERT_EQ(reports.metrics.size(), 3u);
        EXPECT_EQ(reports.metrics[0].label, "Все заказы");
        EXPECT_EQ(reports.metrics[1].label, "Активные");
        EXPECT_EQ(reports.metrics[2].label, "Получено");
        // Stops the test here if the count differs, since the loop below indexes the rows by
        // label.
        ASSERT_EQ(reports.rows.size(), labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(reports.rows[i].title, labels[i]);
            EXPECT_EQ(reports.rows[i].subtitle, QString::number(test.perStatus[i]) + " заказов");
            EXPECT_EQ(reports.rows[i].icon, "analytics");
            EXPECT_FALSE(reports.rows[i].onTap);
        }
        EXPECT_TRUE(reports.actions.empty());
    }
}

TEST_F(SectionOverviewTest, SectionsWithoutContentYetShowTheirFrame) {
    // The workspace does contain orders, so the empty lists below come from the section number and
    // not from a lack of data.
    loadWith(workspaceBody(threeOrders()));
    struct Case {
        int section;
        QString icon, title, subtitle, emptyText;
    };
    const std::vector<Case> cases = {
        // A number in no row of the table: the generic frame.
        {-1, "dashboard", "", "Раздел CRM", "В этом разделе пока нет данных"},
        {9, "dashboard", "", "Раздел CRM", "В этом разделе пока нет данных"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.section);
        const SectionContent content = buildSection(*session, test.section);
        ASSERT_EQ(content.kind, SectionContent::Overview);
        EXPECT_EQ(content.overview.icon, test.icon);
        EXPECT_EQ(content.overview.title, test.title);
        EXPECT_EQ(content.overview.subtitle, test.subtitle);
        EXPECT_EQ(content.overview.emptyText, test.emptyText);
        EXPECT_TRUE(content.overview.metrics.empty());
        EXPECT_TRUE(content.overview.rows.empty());
        EXPECT_TRUE(content.overview.actions.empty());
    }
}

// Needs no server or session, hence a plain TEST instead of the fixture.
TEST(SectionRules, OnlyObjectItemsAreTappableAndReadOnlyDisablesAll) {
    // The command name and position are given here too, but a false first argument leaves the row
    // without a command.
    EXPECT_FALSE(section_rules::tapFor(false, "openItem", 3));
    EXPECT_EQ(section_rules::tapFor(true, "openItem", 3), (SectionCommand{"openItem", 3}));

    SectionOverview overview;
    // Both lists mix an entry that has a command with one that has none, so the rule must clear
    // the first and cope with the second.
    overview.rows = {{"a", "", "", SectionCommand{"open", 0}}, {"b", "", "", std::nullopt}};
    overview.actions = {{"Добавить", "add", SectionCommand{"add", {}}}, {"Удалить", "delete", std::nullopt}};
    section_rules::applyReadOnly(overview);
    for (const OverviewRow& row : overview.rows)
        EXPECT_FALSE(row.onTap) << row.title.toStdString();
    for (const OverviewAction& action : overview.actions)
        EXPECT_FALSE(action.onPressed) << action.label.toStdString();
    // Read-only removes commands, not entries: the rows and buttons stay visible.
    EXPECT_EQ(overview.rows.size(), 2u);
    EXPECT_EQ(overview.actions.size(), 2u);
}

} // namespace
