/*
 * Checks an order board, the list model that shows its rows and the display helpers, using five
 * hand-made orders and, for filtering, sixty generated ones. Order specs are turned into JSON,
 * parsed into a Workspace and given to an OrderBoard; select() then returns row indexes, which are
 * either translated to order numbers or handed to the model together with the board. The current
 * time is passed in rather than read from a clock, so deadlines can be tested to the microsecond.
 * Counts and selections are also recomputed by plain loops over the domain predicates and compared
 * with the board's answers.
 */
#include "order_board.h"
#include "order_display.h"
#include "order_fixtures.h"
#include "orders_list_model.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>
#include <limits>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;

namespace {

// Builds a workspace the way a loaded one is parsed, keeping the specs' order as the document
// order. An empty list still gives an "orders" array, just with nothing in it. The version is the
// same for all boards, and no test here reads it.
Workspace workspaceOf(const std::vector<OrderSpec>& specs) {
    json::array orders;
    for (const auto& spec : specs)
        orders.push_back(orderJson(spec));
    return Workspace::fromJson(
        json::object{{"snapshot", json::object{{"orders", orders}}}, {"version", 3}, {"readOnly", false}});
}

// Equal to the deadline of order 8 in sampleBoard(), so that one order sits exactly on the overdue
// boundary. Changing either date alone breaks the boundary cases.
const DateTime kNow = *parseIsoDateTime("2025-03-10T12:00:00Z");

// The figures counted the plain way, order by order, against which the board's kept counts are checked.
OrderFigures countFigures(const std::vector<Order>& orders, DateTime now) {
    OrderFigures figures;
    for (const Order& order : orders) {
        // Each predicate adds 0 or 1, and one order may count in several figures: order 5 of the
        // sample is both active and overdue, order 17 both ready and unpaid.
        figures.active += isActive(order);
        figures.overdue += isOverdue(order, now);
        figures.ready += order.status == "ready";
        figures.unpaid += isUnpaid(order);
    }
    return figures;
}

// Rows are positions in board.orders(), not order numbers, and their sequence is kept: for the
// sample board, rows 4, 1, 2, 0, 3 become 9, 17, 5, 3, 8.
std::vector<std::int64_t> numbersOf(const OrderBoard& board, const std::vector<std::uint32_t>& rows) {
    std::vector<std::int64_t> numbers;
    for (auto row : rows)
        numbers.push_back(board.orders()[row].number);
    return numbers;
}

// The numbers, creation dates and document positions deliberately disagree, so sorting by the
// wrong one shows up. Fields left out keep OrderSpec's defaults, on which some expectations rely,
// such as the amount shown for order 17.
std::shared_ptr<const OrderBoard> sampleBoard() {
    std::vector<OrderSpec> specs(5);
    specs[0] = {
        .number = 3, .status = "new", .createdAt = "2025-03-01T10:00:00Z", .clientName = "Иван Петров"};
    // Its deadline is before kNow, but a ready order is not overdue. It also has the largest
    // number without being the newest.
    specs[1] = {.number = 17,
                .status = "ready",
                .createdAt = "2025-03-05T10:00:00Z",
                .deadlineAt = "2025-03-02T00:00:00Z",
                .clientName = "Мария Ким",
                .device = "Galaxy S21"};
    // The one order overdue at kNow: active, with a deadline 36 hours earlier. The capitals in the
    // client name let a search in another case prove that case is ignored.
    specs[2] = {.number = 5,
                .status = "in_progress",
                .createdAt = "2025-03-03T10:00:00Z",
                .deadlineAt = "2025-03-09T00:00:00Z",
                .clientName = "ОЛЕГ Сидоров",
                .agreed = 1000,
                .paid = 1000};
    // On hold counts as neither active nor ready, yet such an order can still become overdue. The
    // zero amount makes it count as paid.
    specs[3] = {.number = 8,
                .status = "on_hold",
                .createdAt = "2025-02-01T10:00:00Z",
                .deadlineAt = "2025-03-10T12:00:00Z",
                .agreed = 0};
    // Newest by creation date though last in the document. Being cancelled keeps it out of the
    // overdue figure but not out of the unpaid one.
    specs[4] = {.number = 9,
                .status = "cancelled",
                .createdAt = "2025-03-07T10:00:00Z",
                .deadlineAt = "2025-01-01T00:00:00Z"};
    return std::make_shared<const OrderBoard>(workspaceOf(specs));
}

TEST(OrderBoard, OrdersAreNewestFirstAndTheNextNumberFollowsTheLargest) {
    const auto board = sampleBoard();
    EXPECT_EQ(numbersOf(*board, board->newestFirst()), (std::vector<std::int64_t>{9, 17, 5, 3, 8}));
    // The document keeps its own order.
    EXPECT_EQ(board->orders().front().number, 3);
    // One above 17, the largest number, and not above 9, the number of the newest order.
    EXPECT_EQ(board->nextNumber(), 18);
    EXPECT_EQ(OrderBoard(workspaceOf({})).nextNumber(), 1);
    // Nothing lies above the largest 64-bit number: the next number does not wrap to a negative one.
    std::vector<OrderSpec> largest(1);
    largest[0] = {.number = std::numeric_limits<std::int64_t>::max(), .createdAt = "2025-01-01T00:00:00Z"};
    EXPECT_EQ(OrderBoard(workspaceOf(largest)).nextNumber(), std::numeric_limits<std::int64_t>::max());
}

// One call to select() and the order numbers it must return, in display order. A status of nullopt
// means no status filter.
struct SelectionCase {
    std::optional<std::string> status;
    std::string term;
    QuickFilter quick;
    std::vector<std::int64_t> numbers;
};

TEST(OrderBoard, SelectionCombinesStatusSearchAndQuickFilter) {
    const auto board = sampleBoard();
    const SelectionCase cases[] = {
        {std::nullopt, "", QuickFilter::All, {9, 17, 5, 3, 8}},
        {std::nullopt, "  олег СИД ", QuickFilter::All, {5}},
        {std::nullopt, "3 иван", QuickFilter::All, {3}},
        {std::nullopt, "galaxy", QuickFilter::All, {17}},
        {std::string("ready"), "", QuickFilter::All, {17}},
        {std::string("ready"), "", QuickFilter::Overdue, {}},
        // The deadline exactly now is not overdue; a cancelled order never is.
        {std::nullopt, "", QuickFilter::Overdue, {5}},
        {std::nullopt, "", QuickFilter::Active, {5, 3}},
        // Paid in full and amount 0 are not unpaid.
        {std::nullopt, "", QuickFilter::Unpaid, {9, 17, 3}},
        {std::string("new"), "нет такого", QuickFilter::All, {}},
    };
    for (const auto& c : cases) {
        const auto rows = board->select({c.status, c.term, c.quick}, kNow);
        EXPECT_EQ(numbersOf(*board, rows), c.numbers) << c.term << " " << c.status.value_or("-");
    }
}

TEST(OrderBoard, FiguresCountEveryOrder) {
    const auto board = sampleBoard();
    // The plain count is first pinned to known figures, since the checks below use it as the
    // reference for the board. Active are 3 and 5, overdue is 5, ready is 17, unpaid are 3, 17 and
    // 9.
    EXPECT_EQ(countFigures(board->orders(), kNow),
              (OrderFigures{.active = 2, .overdue = 1, .ready = 1, .unpaid = 3}));
    // One microsecond later the order due now is overdue too.
    EXPECT_EQ(countFigures(board->orders(), DateTime{kNow.micros + 1}).overdue, 2);
    EXPECT_EQ(board->figures(kNow), countFigures(board->orders(), kNow));
    EXPECT_EQ(board->figures(DateTime{kNow.micros + 1}),
              countFigures(board->orders(), DateTime{kNow.micros + 1}));
}

// The instants at which the board's overdue figure, flags and filter can change next.
TEST(OrderBoard, NextOverdueChangeIsTheNextDeadlineThatCanPass) {
    // An order becomes overdue only after its deadline, so each expected change is a deadline plus
    // one microsecond. Once order 8 has passed its own, no deadline is left that can change
    // anything, and the answer is nullopt.
    const auto board = sampleBoard();
    const DateTime dueFifth = *parseIsoDateTime("2025-03-09T00:00:00Z"); // #5; #17 is ready, #9 cancelled
    const struct {
        DateTime now;
        std::optional<DateTime> next;
    } cases[] = {
        {*parseIsoDateTime("2025-01-01T00:00:00Z"), DateTime{dueFifth.micros + 1}},
        {dueFifth, DateTime{dueFifth.micros + 1}},
        // #8 is due exactly now: it is overdue one microsecond later.
        {DateTime{dueFifth.micros + 1}, DateTime{kNow.micros + 1}},
        {kNow, DateTime{kNow.micros + 1}},
        {DateTime{kNow.micros + 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(board->nextOverdueChange(c.now), c.next) << c.now.micros;
        // Ties the instants to the figures: over these five cases the overdue count goes 0, 0, 1,
        // 1, 2, rising exactly at the instants announced.
        EXPECT_EQ(board->figures(c.now), countFigures(board->orders(), c.now)) << c.now.micros;
    }
}

// The board's packed filters must select exactly what the domain's predicates and search text do.
TEST(OrderBoard, PackedSelectionAgreesWithThePlainRules) {
    std::vector<OrderSpec> specs;
    const char* statuses[] = {"new",         "ready",   "completed",  "cancelled",
                              "in_progress", "on_hold", "diagnostics"};
    for (int i = 1; i <= 60; ++i) {
        OrderSpec spec{.number = i, .status = statuses[i % 7]};
        // The month repeats every 3 orders and the day every 10, so orders 30 apart, such as 1 and
        // 31, share a creation time. The expected rows are walked in newestFirst() order, so the
        // test does not depend on how such ties are broken.
        spec.createdAt = "2025-0" + std::to_string(1 + i % 3) + "-1" + std::to_string(i % 10) + "T10:00:00Z";
        // Every third order has a deadline: odd ones already past at kNow, even ones still ahead.
        if (i % 3 == 0)
            spec.deadlineAt = i % 2 ? "2025-03-01T00:00:00Z" : "2025-04-01T00:00:00Z";
        spec.clientName = i % 4 ? "Иван Петров" : "Мария Ким";
        // With the paid sum below, this mixes the payment cases: order 2 owes 2000 with nothing
        // paid, order 3 has paid 2000 of 3000, order 1 has paid 2000 for 1000, and order 10 costs
        // nothing.
        spec.agreed = (i % 5) * 1000;
        spec.paid = (i % 2) * 2000;
        specs.push_back(spec);
    }
    const OrderBoard board(workspaceOf(specs));
    const std::optional<std::string> filters[] = {std::nullopt, "new", "on_hold", "ready", "nothing"};
    // One board answers all the combinations in turn, so a result carried over wrongly from an
    // earlier term, status or quick filter would show as a mismatch.
    for (const auto& status : filters)
        // Terms that extend one another take the narrowing road; the others search afresh.
        for (const char* term : {"", "м", "ма", "мария", "мария к", "1", "12", "мар"})
            for (QuickFilter quick :
                 {QuickFilter::All, QuickFilter::Overdue, QuickFilter::Active, QuickFilter::Unpaid}) {
                std::vector<std::uint32_t> expected;
                for (std::uint32_t i : board.newestFirst()) {
                    const Order& order = board.orders()[i];
                    if ((!status || order.status == *status) &&
                        orderSearchText(order).find(normalizeSearchTerm(term)) != std::string::npos &&
                        passesQuickFilter(order, quick, kNow))
                        expected.push_back(i);
                }
                EXPECT_EQ(board.select({status, term, quick}, kNow), expected)
                    << status.value_or("-") << " " << term << " " << static_cast<int>(quick);
            }
}

TEST(OrdersListModel, ShowsTheSelectedRowsWithTheirTexts) {
    const auto board = sampleBoard();
    OrdersListModel model;
    // Attached before the first setRows(), so the tester watches both row changes and aborts on a
    // broken model signal or index.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(board, board->select({std::nullopt, "", QuickFilter::All}, kNow), kNow);
    ASSERT_EQ(model.rowCount(), 5);

    const auto role = [&](int row, OrdersListModel::Role r) { return model.data(model.index(row), r); };
    EXPECT_EQ(role(0, OrdersListModel::NumberRole).toLongLong(), 9);
    EXPECT_EQ(role(0, OrdersListModel::StatusLabelRole).toString(), "Отменён");
    // Only the length is checked, which leaves the day and its format open.
    EXPECT_EQ(role(0, OrdersListModel::DateRole).toString().size(), 10);
    EXPECT_EQ(role(1, OrdersListModel::AmountRole).toString(), QString::fromUtf8("1 500 ₽"));
    EXPECT_EQ(role(1, OrdersListModel::TechnicianRole).toString(), "Не указан");
    EXPECT_EQ(role(1, OrdersListModel::PaidRole).toBool(), false);
    EXPECT_EQ(role(2, OrdersListModel::OverdueRole).toBool(), true);
    EXPECT_EQ(role(2, OrdersListModel::PaidRole).toBool(), true);
    EXPECT_EQ(role(3, OrdersListModel::DeadlineRole).toString(), "Не указан");
    // A status without a label of its own is shown as its raw code.
    EXPECT_EQ(role(4, OrdersListModel::StatusLabelRole).toString(), "on_hold");
    EXPECT_EQ(role(4, OrdersListModel::PaidRole).toBool(), true);

    // Replacing the rows must drop the old ones: order 17 moves from row 1 to row 0, and row 1,
    // now past the end, gives null.
    model.setRows(board, board->select({std::string("ready"), "", QuickFilter::All}, kNow), kNow);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.orderAt(0)->number, 17);
    EXPECT_EQ(model.orderAt(1), nullptr);
}

TEST(OrderDisplay, StatusPaletteFollowsTheTheme) {
    // QColor built from an RGB number ignores the alpha bits, so these six-digit values are opaque
    // colours.
    EXPECT_EQ(statusPalette("new", false).text, QColor(0xB42318));
    EXPECT_EQ(statusPalette("ready", true).background, QColor(0x16372A));
    // Completed shares the grey row in the dark theme; in the light one its text is darker.
    EXPECT_EQ(statusPalette("completed", true).text, statusPalette("cancelled", true).text);
    EXPECT_EQ(statusPalette("completed", true).background, statusPalette("cancelled", true).background);
    EXPECT_EQ(statusPalette("completed", false).text, QColor(0x344054));
    EXPECT_EQ(statusPalette("cancelled", false).text, QColor(0x667085));
    // An unknown status falls back to the same grey text as a cancelled one.
    EXPECT_EQ(statusPalette("whatever", false).text, QColor(0x667085));
    EXPECT_EQ(fallbackText("   "), "Не указан");
    // Blank text is replaced, but other text comes back untouched, with its outer spaces.
    EXPECT_EQ(fallbackText(" Олег "), " Олег ");
}

} // namespace
