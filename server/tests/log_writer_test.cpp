#include "app/log_writer.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using veldorn::server::LogWriter;

// Many request threads log at once: every line comes out whole, exactly once, each thread's lines in
// the order it wrote them, and nothing is left behind when the writer goes away.
TEST(LogWriter, LinesFromManyThreadsArriveWholeOnceAndInOrder) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    constexpr int kThreads = 8;
    constexpr int kLines = 5000;
    {
        LogWriter log(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.write("thread " + std::to_string(t) + " line " + std::to_string(i) +
                              std::string(std::size_t(i % 300), 'x'));
            });
        for (auto& thread : threads)
            thread.join();
    }
    std::rewind(file);
    std::map<int, int> next;
    char buffer[512];
    int total = 0;
    while (std::fgets(buffer, sizeof buffer, file)) {
        std::istringstream in(buffer);
        std::string word, line, tail;
        int t = -1, i = -1;
        in >> word >> t >> line >> i >> tail;
        ASSERT_EQ(word, "thread") << buffer;
        ASSERT_EQ(i, next[t]) << buffer;
        ASSERT_EQ(tail.size(), std::size_t(i % 300)) << buffer;
        ++next[t];
        ++total;
    }
    std::fclose(file);
    EXPECT_EQ(total, kThreads * kLines);
}
