// A board folded with record changes must be the board a full load of the changed document gives:
// same orders in the same places, same sequence, search, figures and next number, same document.
#include "order_board.h"
#include "record_changes.h"

#include <gtest/gtest.h>
#include <veldorn/domain/format_error.h>
#include "order_fixtures.h"
#include <veldorn/domain/workspace.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::workspaceAnswer;

namespace {

// The other tests address these orders by position, 0 to 3, so their order here matters. By
// creation time they run 17, 5, 3, 9 from the newest, that is positions 1, 2, 0, 3.
json::array heldOrders() {
    json::array orders;
    orders.push_back(orderJson({.number = 3, .createdAt = "2025-03-01T10:00:00Z", .clientName = "Ольга Смирнова"}));
    orders.push_back(orderJson({.number = 17, .status = "ready", .createdAt = "2025-03-05T10:00:00Z"}));
    orders.push_back(orderJson({.number = 5,
                                .status = "in_progress",
                                .createdAt = "2025-03-03T10:00:00Z",
                                .deadlineAt = "2025-03-04T10:00:00Z",
                                .device = "Pixel 7"}));
    // Same creation time as order 3: ties keep document order.
    orders.push_back(orderJson({.number = 9, .createdAt = "2025-03-01T10:00:00Z", .paid = 150000}));
    return orders;
}

// Builds an entry for the orders collection in the feed's shape, without "expect". A removal takes
// just the id from `record`, so the other fields passed with it do not matter.
json::object change(std::string_view action, const json::object& record) {
    json::object out{{"collection", "orders"}, {"action", action}, {"id", record.at("id")}};
    if (action != "remove")
        out["record"] = record;
    return out;
}

// A copy from a freshly built list, so a case can edit it without touching another case's data.
// `i` must be a position in heldOrders().
json::object held(std::size_t i) {
    return heldOrders()[i].as_object();
}

// The id stays as held unless `key` is "id", so the result can serve as the record of a "replace"
// for the order at position `i`.
json::object edited(std::size_t i, std::string_view key, json::value value) {
    json::object record = held(i);
    record[key] = std::move(value);
    return record;
}

// Positions mean something only within their own board, so each list is turned into ids through
// the board that gave it. The sequence is kept, which lets one comparison check both membership
// and order.
std::vector<std::string> idsOf(const OrderBoard& board, const std::vector<std::uint32_t>& positions) {
    std::vector<std::string> ids;
    for (const std::uint32_t i : positions)
        ids.emplace_back(board.orders()[i].id);
    return ids;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct FoldCase {
    const char* name;
    json::array changes;
};

class OrderBoardFold : public ::testing::TestWithParam<FoldCase> {};

// The same changes take two roads: folded into a built board, and applied to a copy of its
// document that is then loaded from scratch. Everything the two boards answer is compared.
TEST_P(OrderBoardFold, GivesTheBoardOfTheChangedDocument) {
    const Workspace loaded = Workspace::fromText(workspaceAnswer(heldOrders(), 4, false, {{"note", "x"}}));
    const OrderBoard before(loaded);
    const auto folded = before.withChanges(GetParam().changes, 5);

    // A deep copy on the default storage, because apply() changes the document in place and
    // `before` must keep its own.
    json::object document(*before.workspace().snapshot(), json::storage_ptr());
    record_changes::apply(document, GetParam().changes);
    const OrderBoard expected(Workspace::fromJson(json::object{{"snapshot", document}, {"version", 5}, {"readOnly", false}}));

    // Stops the test on a mismatch, since the loop below indexes both lists by one counter.
    ASSERT_EQ(folded->orders().size(), expected.orders().size());
    for (std::size_t i = 0; i < expected.orders().size(); ++i) {
        EXPECT_EQ(folded->orders()[i].id, expected.orders()[i].id) << i;
        // Compares the JSON contents, not the pointers: the two boards come from different
        // documents.
        EXPECT_EQ(*folded->orders()[i].raw(), *expected.orders()[i].raw()) << i;
    }
    EXPECT_EQ(idsOf(*folded, folded->newestFirst()), idsOf(expected, expected.newestFirst()));
    // A fixed instant keeps overdue results repeatable. It lies two days after the deadline of the
    // order at position 2.
    const DateTime now = *parseIsoDateTime("2025-03-06T10:00:00Z");
    // Each case runs six terms against four filters, 24 selections. An edit to "Samsung S21" shows
    // here whether the search follows the new text of a replaced order.
    for (const char* term : {"", "ольга", "pixel", "17", "samsung", "иван"}) {
        for (const QuickFilter quick : {QuickFilter::All, QuickFilter::Overdue, QuickFilter::Active, QuickFilter::Unpaid}) {
            const OrderSelection selection{.status = std::nullopt, .typedTerm = term, .quick = quick};
            EXPECT_EQ(idsOf(*folded, folded->select(selection, now)), idsOf(expected, expected.select(selection, now)))
                << term << " " << static_cast<int>(quick);
        }
    }
    EXPECT_EQ(folded->figures(now), expected.figures(now));
    EXPECT_EQ(folded->statusCounts(), expected.statusCounts());
    EXPECT_EQ(folded->receivedKopecks(), expected.receivedKopecks());
    EXPECT_EQ(folded->nextNumber(), expected.nextNumber());
    EXPECT_EQ(folded->nextOverdueChange(now), expected.nextOverdueChange(now));
    EXPECT_EQ(folded->workspace().version, 5);
    // Must come before the snapshot() call below, which would build the document. It also shows
    // that none of the questions asked above needed it.
    EXPECT_FALSE(folded->workspace().snapshotIsBuilt());
    EXPECT_EQ(*folded->workspace().snapshot(), document);
    // The held board is untouched.
    EXPECT_EQ(before.orders().size(), heldOrders().size());
    // Position 1 is set to "issued" in one case and removed in another, so "ready" here shows that
    // neither reached the board the fold started from.
    EXPECT_EQ(before.orders()[1].status, "ready");
}

// Changes within a case apply in order, and later ones may rely on earlier ones: order 40 is
// added, edited, then removed. Additions go to the front one by one, so adding 18 and then 19
// gives 19, 18, 3, 17, 5, 9. Order 19 shares its creation time with 3 and 9 and precedes them
// among the ties.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderBoardFold,
    ::testing::Values(
        FoldCase{"nothing", json::array{}},
        FoldCase{"an_edit_of_what_is_searched",
                 json::array{change("replace", edited(0, "device", "Samsung S21"))}},
        FoldCase{"an_edit_that_moves_the_order_newest",
                 json::array{change("replace", edited(3, "createdAt", "2025-03-06T09:00:00Z"))}},
        FoldCase{"a_status_and_a_payment",
                 json::array{change("replace", edited(1, "status", "issued")),
                             change("replace", edited(2, "paidKopecks", 150000))}},
        FoldCase{"two_new_orders_in_front",
                 json::array{change("add", orderJson({.number = 18, .createdAt = "2025-03-06T08:00:00Z",
                                                      .device = "Samsung A5"})),
                             change("add", orderJson({.number = 19, .createdAt = "2025-03-01T10:00:00Z"}))}},
        FoldCase{"removed_orders", json::array{change("remove", held(1)), change("remove", held(3))}},
        FoldCase{"added_then_edited_then_removed",
                 json::array{change("add", orderJson({.number = 40})),
                             change("replace", orderJson({.number = 40, .device = "Samsung"})),
                             change("add", orderJson({.number = 41, .status = "ready"})),
                             change("remove", orderJson({.number = 40}))}},
        FoldCase{"a_removed_id_added_again_and_other_keys",
                 json::array{change("remove", held(2)), change("add", edited(2, "number", 60)),
                             json::object{{"key", "note"}, {"action", "set"}, {"value", "y"}},
                             json::object{{"collection", "catalog"}, {"action", "add"}, {"id", "item-1"},
                                          {"record", json::object{{"id", "item-1"}}}}}}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// A change that does not fit what is held folds into nothing: the caller loads the whole workspace.
TEST(OrderBoardFoldRefusal, AChangeThatDoesNotFitIsRefused) {
    const OrderBoard before(Workspace::fromText(workspaceAnswer(heldOrders(), 4)));
    // Keeps a held id, so the replacement finds its order and the refusal has to come from the
    // unreadable date.
    json::object broken = held(0);
    broken["createdAt"] = "yesterday";
    const struct {
        const char* name;
        json::array changes;
    } cases[] = {
        {"an_unknown_id", json::array{change("replace", orderJson({.number = 99}))}},
        {"an_add_of_a_held_id", json::array{change("add", held(1))}},
        {"a_removed_id_removed_again", json::array{change("remove", held(1)), change("remove", held(1))}},
        {"a_record_that_breaks_a_rule", json::array{change("replace", broken)}},
        {"an_unknown_action", json::array{json::object{{"collection", "orders"}, {"action", "move"}, {"id", "order-3"}}}},
    };
    // In the repeated removal the first change fits and the second does not; the exception then
    // leaves the caller no half-folded board.
    for (const auto& c : cases)
        EXPECT_THROW((void)before.withChanges(c.changes, 5), FormatError) << c.name;
}

// Folds nobody asked the document of add up; asked at the end, or in between, the document is the
// held one with every fold's changes in turn.
TEST(OrderBoardFoldChain, TheDocumentOfSeveralFoldsHasEveryChange) {
    const OrderBoard before(Workspace::fromText(workspaceAnswer(heldOrders(), 4, false, {{"note", "x"}})));
    // Records are found by id, so the order added in front by the second step does not disturb the
    // third. Both device edits start from the record as first held, and the later one wins:
    // "Samsung", then "Honor".
    const json::array steps[] = {
        json::array{change("replace", edited(0, "device", "Samsung"))},
        json::array{change("add", orderJson({.number = 30})),
                    json::object{{"key", "note"}, {"action", "set"}, {"value", "y"}}},
        json::array{change("remove", held(1)), change("replace", edited(0, "device", "Honor"))},
    };
    // 0 never equals `i + 1`, so that round asks only at the end. 1 makes the later folds start
    // from a board whose document was already asked for. 3 asks the last board twice.
    for (const std::size_t askedAfter : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        json::object expected(*before.workspace().snapshot(), json::storage_ptr());
        std::shared_ptr<const OrderBoard> board;
        std::int64_t version = 4;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            // The first fold starts from `before`, each later one from the previous result, giving
            // versions 5, 6 and 7. The assignment drops this test's reference to the previous
            // board, so the new one must hold whatever it still needs.
            board = (board ? *board : before).withChanges(steps[i], ++version);
            record_changes::apply(expected, steps[i]);
            if (i + 1 == askedAfter)
                EXPECT_EQ(*board->workspace().snapshot(), expected) << askedAfter;
        }
        EXPECT_EQ(*board->workspace().snapshot(), expected) << askedAfter;
    }
}

// A changed order owns its texts: they stay readable after the changes it came from are gone.
TEST(OrderBoardFoldOwnership, AChangedOrderOutlivesItsChanges) {
    const OrderBoard before(Workspace::fromText(workspaceAnswer(heldOrders(), 4)));
    std::shared_ptr<const OrderBoard> folded;
    {
        // Long enough not to fit a string's inline buffer, so the text lives in memory that is
        // freed when the block ends.
        const std::string big(200, 'x');
        json::array changes{change("replace", edited(0, "device", json::value(std::string_view(big))))};
        // Only the board leaves the block; both `big` and `changes` are destroyed at its end.
        folded = before.withChanges(changes, 5);
    }
    EXPECT_EQ(folded->orders()[0].device, std::string(200, 'x'));
    // The neighbouring order was not in the changes and still reads as it was loaded.
    EXPECT_EQ(folded->orders()[1].device, "iPhone 13");
}

} // namespace
