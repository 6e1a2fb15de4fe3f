#include "order_board.h"
#include "order_fixtures.h"
#include "orders_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;

namespace {

const DateTime kNow = *parseIsoDateTime("2025-03-10T12:00:00Z");

// A board of orders numbered `numbers`, created one day apart so the newest-first order is the
// reverse of the list; `device` marks one version of the data from another.
std::shared_ptr<const OrderBoard> boardOf(const std::vector<int>& numbers, const std::string& device = "iPhone") {
    json::array orders;
    for (int number : numbers) {
        const int day = 1 + number % 28;
        orders.push_back(orderJson({.number = number,
                                    .createdAt = "2025-02-" + std::string(day < 10 ? "0" : "") +
                                                 std::to_string(day) + "T10:00:00Z",
                                    .device = device}));
    }
    return std::make_shared<const OrderBoard>(Workspace::fromJson(
        json::object{{"snapshot", json::object{{"orders", orders}}}, {"version", 1}, {"readOnly", false}}));
}

std::vector<std::uint32_t> everyRow(const OrderBoard& board) {
    return board.select({std::nullopt, "", QuickFilter::All}, kNow);
}

// The model with a view stand-in that marks the rows `first`..`last` as on screen whenever the rows
// are about to be replaced, and records where it is told to go afterwards.
struct ModelWithView {
    OrdersListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
    QSignalSpy replaced{&model, &OrdersListModel::rowsReplaced};
    int first = -1;
    int last = -1;

    ModelWithView() {
        QObject::connect(&model, &OrdersListModel::rowsAboutToBeReplaced, &model, [this] {
            if (first >= 0)
                model.markVisibleRows(first, last);
        });
    }
    void show(const std::shared_ptr<const OrderBoard>& board, std::vector<std::uint32_t> rows) {
        model.setRows(board, std::move(rows), kNow);
    }
    void clearSpies() {
        resets.clear();
        changed.clear();
        replaced.clear();
    }
};

} // namespace

TEST(OrdersListModel, SameOrdersInTheSameSequenceOnlyReportChangedData) {
    ModelWithView view;
    const auto board = boardOf({1, 2, 3, 4, 5});
    view.show(board, everyRow(*board));
    view.clearSpies();

    // A save or a refresh gives a new board of the same orders, one of them with new data.
    const auto saved = boardOf({1, 2, 3, 4, 5}, "Pixel");
    view.show(saved, everyRow(*saved));
    EXPECT_EQ(view.resets.count(), 0);
    EXPECT_EQ(view.replaced.count(), 0);
    ASSERT_EQ(view.changed.count(), 1);
    EXPECT_EQ(view.changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(view.changed.at(0).at(1).value<QModelIndex>().row(), 4);
    EXPECT_EQ(view.model.data(view.model.index(2), OrdersListModel::DeviceRole).toString(), "Pixel");

    // The same empty list is no change at all.
    view.show(saved, {});
    view.clearSpies();
    view.show(board, {});
    EXPECT_EQ(view.resets.count() + view.changed.count(), 0);
}

TEST(OrdersListModel, ReplacedRowsNameTheFirstRowOnScreenThatIsStillListed) {
    struct Case {
        const char* what;
        std::vector<int> after; // the numbers of the next board, all shown
        int first, last;        // rows on screen before, in the newest-first list 9..1
        int anchor;             // expected row of the anchor afterwards, -1 for none
    };
    const Case cases[] = {
        {"an order added above", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 5, 4},
        {"the top row on screen removed", {1, 2, 3, 4, 7, 8, 9}, 3, 5, 3},
        {"every row on screen removed", {1, 2, 3, 8, 9}, 3, 5, -1},
        {"nothing marked", {1, 2, 3}, -1, -1, -1},
        {"marks beyond the list are cut", {1, 2, 3, 4, 5, 6, 7, 8}, 7, 40, 6},
    };
    for (const Case& c : cases) {
        ModelWithView view;
        const auto before = boardOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
        view.show(before, everyRow(*before));
        view.first = c.first;
        view.last = c.last;
        view.clearSpies();
        const auto after = boardOf(c.after);
        view.show(after, everyRow(*after));
        EXPECT_EQ(view.resets.count(), 1) << c.what;
        ASSERT_EQ(view.replaced.count(), 1) << c.what;
        EXPECT_EQ(view.replaced.at(0).at(0).toInt(), c.anchor) << c.what;
    }
}

TEST(OrdersListModel, MarksServeOneReplacementOnly) {
    ModelWithView view;
    const auto board = boardOf({1, 2, 3, 4, 5, 6});
    view.show(board, everyRow(*board));
    view.clearSpies();
    view.first = 0;
    view.last = 2;
    const auto grown = boardOf({1, 2, 3, 4, 5, 6, 7});
    view.show(grown, everyRow(*grown));
    EXPECT_EQ(view.replaced.at(0).at(0).toInt(), 1);

    // The next replacement comes with no view marking its rows: nothing to go back to.
    view.first = -1;
    const auto shrunk = boardOf({1, 2, 3});
    view.show(shrunk, everyRow(*shrunk));
    ASSERT_EQ(view.replaced.count(), 2);
    EXPECT_EQ(view.replaced.at(1).at(0).toInt(), -1);
}
