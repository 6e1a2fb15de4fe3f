#include "storage/lookup_batcher.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using veldorn::server::db::LookupBatcher;

namespace {

// A stand-in for the database: answers every key except "missing-*", slowly enough that concurrent
// callers pile up behind a running query, and records how the calls overlapped.
struct SlowTable {
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> calls{0};
    std::atomic<std::size_t> largestBatch{0};
    std::atomic<bool> failNext{false};

    std::unordered_map<std::string, std::string> fetch(const std::vector<std::string>& keys) {
        const int now = ++running;
        mostRunning = std::max(mostRunning.load(), now);
        ++calls;
        largestBatch = std::max(largestBatch.load(), keys.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        if (failNext.exchange(false))
            throw std::runtime_error("connection lost");
        std::unordered_map<std::string, std::string> found;
        for (const auto& key : keys) {
            if (!key.starts_with("missing-"))
                found.emplace(key, "record of " + key);
        }
        return found;
    }
};

} // namespace

TEST(LookupBatcher, ConcurrentCallersShareQueriesAndEachGetsItsOwnAnswer) {
    SlowTable table;
    LookupBatcher<std::string> batcher([&](const auto& keys) { return table.fetch(keys); }, 1, 8);
    constexpr int kThreads = 24, kRounds = 20;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Several callers ask for the same key at once; every fourth asks for one that is absent.
                const std::string key = (t % 4 == 3 ? "missing-" : "key-") + std::to_string(t % 6);
                const auto answer = batcher.find(key);
                const bool right = key.starts_with("missing-") ? !answer : answer == "record of " + key;
                if (!right)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(table.mostRunning, 1) << "more queries ran at once than allowed";
    EXPECT_LE(table.largestBatch, 8u);
    EXPECT_GT(table.largestBatch, 1u) << "callers waiting together were not answered together";
    EXPECT_LT(table.calls, kThreads * kRounds / 2) << "batching saved too few queries";
}

TEST(LookupBatcher, FailedQueryReachesItsCallersAndTheNextOneRuns) {
    SlowTable table;
    LookupBatcher<std::string> batcher([&](const auto& keys) { return table.fetch(keys); }, 1, 64);
    table.failNext = true;
    EXPECT_THROW((void)batcher.find("key-1"), std::runtime_error);
    EXPECT_EQ(batcher.find("key-1"), "record of key-1");
    EXPECT_EQ(batcher.find("missing-1"), std::nullopt);
}
