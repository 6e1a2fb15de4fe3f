// The save memory budget's rules: one owner's share, the single reservation that may pass it, and
// room given back.
#include "http/memory_budget.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace veldorn::server::http {
namespace {

using Clock = std::chrono::steady_clock;

// A budget of 100 of which one owner holds at most 40.
constexpr std::size_t kTotal = 100;
constexpr std::size_t kShare = 40;

struct Step {
    const char* owner;
    std::size_t bytes;
    bool admitted;
};

TEST(MemoryBudget, OneOwnerHoldsAtMostItsShareAndOthersStillFit) {
    struct Case {
        const char* name;
        std::vector<Step> steps; // made in order, each held to the end of the case
    };
    const std::vector<Case> cases = {
        {"an owner at its share waits while others are admitted",
         {{"a", 30, true}, {"a", 20, false}, {"b", 30, true}, {"c", 30, true}, {"a", 10, true}, {"b", 1, false}}},
        {"the budget is shared by all owners",
         {{"a", 40, true}, {"b", 40, true}, {"c", 30, false}, {"c", 20, true}, {"d", 1, false}}},
        {"an owner holding nothing may take one reservation past its share",
         {{"a", 60, true}, {"a", 1, false}, {"b", 40, true}, {"b", 1, false}}},
        {"one reservation past the whole budget only when nothing else is held",
         {{"a", 150, true}, {"b", 1, false}}},
        {"past the whole budget is refused while anything is held",
         {{"a", 1, true}, {"b", 150, false}}},
    };
    for (const Case& c : cases) {
        MemoryBudget budget(kTotal, kShare);
        std::vector<MemoryBudget::Lease> held;
        std::size_t expected = 0;
        for (const Step& step : c.steps) {
            auto lease = budget.reserve(step.owner, step.bytes, Clock::now() + std::chrono::milliseconds(20));
            EXPECT_EQ(lease.has_value(), step.admitted) << c.name << ": " << step.owner << " " << step.bytes;
            if (lease) {
                expected += step.bytes;
                held.push_back(std::move(*lease));
            }
        }
        EXPECT_EQ(budget.reserved(), expected) << c.name;
        held.clear();
        EXPECT_EQ(budget.reserved(), 0u) << c.name;
        EXPECT_EQ(budget.reservedBy("a"), 0u) << c.name;
    }
}

// A reservation that grows counts against its owner's share as one made anew would, except when it
// is all its owner holds.
TEST(MemoryBudget, GrowingCountsAgainstTheShare) {
    MemoryBudget budget(kTotal, kShare);
    const auto soon = [] { return Clock::now() + std::chrono::milliseconds(20); };
    auto first = budget.reserve("a", 20, soon());
    auto second = budget.reserve("a", 20, soon());
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(second->growTo(30, soon()));
    EXPECT_EQ(budget.reservedBy("a"), 40u);
    *first = MemoryBudget::Lease();
    EXPECT_TRUE(second->growTo(70, soon()));
    EXPECT_EQ(budget.reservedBy("a"), 70u);
    EXPECT_FALSE(budget.reserve("b", 31, soon()));
    EXPECT_TRUE(budget.reserve("b", 30, soon()));
}

// A reservation that waits is admitted as soon as the owner's own room is given back.
TEST(MemoryBudget, AWaitingReservationIsAdmittedWhenRoomIsGivenBack) {
    MemoryBudget budget(kTotal, kShare);
    auto first = budget.reserve("a", 30, Clock::now());
    auto second = budget.reserve("a", 10, Clock::now());
    ASSERT_TRUE(first && second);
    std::thread giveBack([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *first = MemoryBudget::Lease();
    });
    const auto asked = Clock::now();
    const auto third = budget.reserve("a", 25, asked + std::chrono::seconds(5));
    giveBack.join();
    EXPECT_TRUE(third.has_value());
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(budget.reservedBy("a"), 35u);
}

} // namespace
} // namespace veldorn::server::http
