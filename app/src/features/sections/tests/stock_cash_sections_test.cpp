/*
 * Checks the stock and cash overviews built from the lists of a loaded snapshot. withLists()
 * supplies a catalog and payments with malformed entries among the good ones, and each test loads
 * them through workspaceBody() before calling buildSection(). Malformed entries stay in the lists
 * as rows with fallback texts, so row positions keep matching list positions. The last test
 * repeats the build for a read-only workspace and for lists that are absent or not arrays.
 */
#include "cash_section.h"
#include "section_overview.h"
#include "stock_section.h"
#include "workspace_fixture.h"

#include <gtest/gtest.h>
#include <veldorn/domain/money.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

using StockCashSectionsTest = WorkspaceFixture;

// The tests rely on the order here: catalog entry 2 (from zero) is not an object, entry 3 has text
// for its cost, and payment 1 is a bare number.
json::object withLists() {
    return parseJson(R"({
      "catalog": [
        {"id":"catalog-1","name":"Дисплей","quantity":3,"reorderPoint":3,"reserved":3,"costKopecks":100},
        {"id":"catalog-2","name":"Клей","quantity":4,"reorderPoint":3,"reserved":0,"costKopecks":1},
        "не объект",
        {"id":"catalog-3","name":"АКБ","quantity":2,"reorderPoint":5,"reserved":0,"costKopecks":"дорого"}],
      "payments": [{"basis":"Ремонт","amountKopecks":150000,"direction":"expense"}, 5]})")
        .as_object();
}

TEST_F(StockCashSectionsTest, StockCountsLowItemsAndOpensOnlyMovableOnes) {
    loadWith(workspaceBody(threeOrders(), 1, false, withLists()));
    const SectionContent content = buildSection(*session, Section::Stock);
    ASSERT_EQ(content.kind, SectionContent::Overview);
    // A reference into `content`, which therefore has to stay a named local for the whole test.
    const SectionOverview& stock = content.overview;
    EXPECT_EQ(stock.title, "Склад");
    EXPECT_EQ(stock.emptyText, "Складской каталог пуст");
    ASSERT_EQ(stock.metrics.size(), 2u);
    EXPECT_EQ(stock.metrics[0], (OverviewMetric{"Позиций", "4"}));
    // An item at its reorder point already counts as low: "Дисплей" has 3 against 3 and "АКБ" 2
    // against 5, while "Клей" with 4 against 3 does not.
    EXPECT_EQ(stock.metrics[1], (OverviewMetric{"Заканчиваются", "2"}));
    ASSERT_EQ(stock.rows.size(), 4u);
    EXPECT_EQ(stock.rows[0].title, "Дисплей");
    EXPECT_EQ(stock.rows[0].subtitle, "Остаток: 3 · резерв: 3");
    // The argument is the item's position in the catalog. Having its whole quantity reserved (3 of
    // 3) does not stop the item from opening.
    EXPECT_EQ(stock.rows[0].onTap, (SectionCommand{kChangeStockItemCommand, 0}));
    EXPECT_EQ(stock.rows[1].onTap, (SectionCommand{kChangeStockItemCommand, 1}));
    EXPECT_EQ(stock.rows[2].title, "Складская позиция");
    EXPECT_EQ(stock.rows[2].subtitle, "Остаток не указан");
    EXPECT_FALSE(stock.rows[2].onTap);
    EXPECT_FALSE(stock.rows[3].onTap); // its cost is not a number
    ASSERT_EQ(stock.actions.size(), 1u);
    EXPECT_EQ(stock.actions[0].label, "Добавить позицию");
    EXPECT_EQ(stock.actions[0].onPressed, (SectionCommand{kAddStockItemCommand, {}}));
}

TEST_F(StockCashSectionsTest, CashListsPaymentsAndCountsReceivedFromTheOrders) {
    json::array orders = threeOrders();
    // The received figure is taken from what orders have been paid, so one order gets a payment
    // here.
    orders[0].as_object()["paidKopecks"] = 150000;
    loadWith(workspaceBody(orders, 1, false, withLists()));
    const SectionOverview cash = buildSection(*session, Section::Cash).overview;
    EXPECT_EQ(cash.title, "Кассы и платежи");
    ASSERT_EQ(cash.metrics.size(), 2u);
    EXPECT_EQ(cash.metrics[0], (OverviewMetric{"Платежей", "2"}));
    // The listed payment is an expense of the same amount and must not take part: adding it would
    // give 300000 kopecks, subtracting it 0.
    EXPECT_EQ(cash.metrics[1], (OverviewMetric{"Получено", QString::fromStdString(formatMoney(150000))}));
    ASSERT_EQ(cash.rows.size(), 2u);
    EXPECT_EQ(cash.rows[0].title, "Ремонт");
    EXPECT_EQ(cash.rows[0].subtitle, QString::fromStdString(formatMoney(150000)));
    EXPECT_EQ(cash.rows[1].title, "Платёж");
    // The bare number 5 still makes a row and counts in "Платежей", with fallbacks for both of its
    // texts.
    EXPECT_EQ(cash.rows[1].subtitle, "Сумма не указана");
    for (const OverviewRow& row : cash.rows)
        EXPECT_FALSE(row.onTap);
    ASSERT_EQ(cash.actions.size(), 2u);
    EXPECT_EQ(cash.actions[0].label, "Новый платёж");
    EXPECT_EQ(cash.actions[0].onPressed, (SectionCommand{kAddPaymentCommand, {}}));
    EXPECT_EQ(cash.actions[1].label, "Добавить кассу");
    EXPECT_EQ(cash.actions[1].onPressed, (SectionCommand{kAddCashboxCommand, {}}));
}

TEST_F(StockCashSectionsTest, ReadOnlyAndEmptyLists) {
    loadWith(workspaceBody(threeOrders(), 1, true, withLists()));
    for (const Section::Key key : {Section::Stock, Section::Cash}) {
        const SectionOverview overview = buildSection(*session, key).overview;
        for (const OverviewAction& action : overview.actions)
            EXPECT_FALSE(action.onPressed) << key;
        for (std::size_t i = 0; i < overview.rows.size(); ++i)
            EXPECT_FALSE(overview.rows.isTappable(i)) << key;
        // Without this, a section that had no actions would pass the loop above with nothing
        // checked.
        EXPECT_FALSE(overview.actions.empty());
    }
    // A catalog that is not an array reads as an empty one, and so does the absent payments list.
    loadWith(workspaceBody(threeOrders(), 1, false, json::object{{"catalog", 5}}));
    const SectionOverview stock = buildSection(*session, Section::Stock).overview;
    EXPECT_TRUE(stock.rows.empty());
    EXPECT_EQ(stock.metrics[0].value, "0");
    EXPECT_TRUE(buildSection(*session, Section::Cash).overview.rows.empty());
}

} // namespace
