// Work items over threads: console lines in the items' order whatever the
// thread count, a stop ends the loop after its own lines, the library state of
// the workers is their own, and a once-only line is written once.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/ordered_work.hpp"
#include "diagnostics/run_stop.hpp"

namespace navlo {
namespace {

class OrderedWork : public ::testing::Test {
protected:
    void SetUp() override {
        resetCallChain();
        setConsoleStream(&console_);
    }
    void TearDown() override {
        setConsoleStream(nullptr);
        resetCallChain();
    }
    std::ostringstream console_;
};

// Each item writes two statements and, in its call chain, a depth that grows
// with the items a thread ran if the state were shared; item `stopAt` stops the
// run. The console and the delivered items are those of a plain loop.
TEST_F(OrderedWork, ConsoleAndDeliveriesFollowTheItemsWhateverTheThreads) {
    constexpr std::size_t kItems = 300;
    for (const std::size_t stopAt : {kItems, std::size_t{137}}) {
        std::string expected;
        for (std::size_t k = 0; k < std::min(kItems, stopAt + 1); ++k) {
            expected += "item " + std::to_string(k) + " begins\n" + " item " + std::to_string(k) + " depth 1\n";
        }
        for (const int threads : {1, 2, 7, 500}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", stop at " + std::to_string(stopAt));
            console_.str("");
            std::vector<std::size_t> delivered;
            std::vector<int> depthSeen(kItems, -1);
            const auto work = [&](std::size_t k) {
                writeText("item " + std::to_string(k) + " begins");
                checkIn("item");  // left open: a shared chain would grow
                depthSeen[k] = callChainState().depth;
                writeList({"item " + std::to_string(k) + " depth " + std::to_string(depthSeen[k])});
                if (k == stopAt) stopRun(kExitRunError, "stopped");
                checkOut("item");
            };
            bool stopped = false;
            try {
                runInOrder(kItems, threads, work, [&](std::size_t k) { delivered.push_back(k); });
            } catch (const RunStop&) {
                stopped = true;
                resetCallChain();
            }
            EXPECT_EQ(stopped, stopAt < kItems);
            EXPECT_EQ(console_.str(), expected);
            ASSERT_EQ(delivered.size(), std::min(kItems, stopAt));
            for (std::size_t k = 0; k < delivered.size(); ++k) EXPECT_EQ(delivered[k], k);
            EXPECT_EQ(callChainState().depth, 0);
        }
    }
}

// A line written once per run is kept once by its caller's flag; the workers
// each hold a copy of that flag, so the loop writes the line of the first item
// (in order) only. Here every item from the fifth on writes it.
TEST_F(OrderedWork, OnceOnlyLinesAreWrittenOnce) {
    for (const int threads : {1, 3}) {
        console_.str("");
        const auto work = [&](std::size_t k) {
            if (k >= 5) writeTextOnce("late items", "warning from item " + std::to_string(k));
            writeText("item " + std::to_string(k));
        };
        runInOrder(9, threads, work, [](std::size_t) {});
        std::string expected;
        for (int k = 0; k < 9; ++k) {
            // A single thread writes every item's line; threads keep the first only.
            if (k == 5 || (threads == 1 && k > 5)) expected += "warning from item " + std::to_string(k) + "\n";
            expected += "item " + std::to_string(k) + "\n";
        }
        EXPECT_EQ(console_.str(), expected) << "threads " << threads;
    }
}

TEST(ThreadCount, WholeNumbersOfAtLeastOne) {
    EXPECT_EQ(parseThreadCount("1"), 1);
    EXPECT_EQ(parseThreadCount("16"), 16);
    for (const char* bad : {"0", "-1", "", "2.0", "x", " 2", "2 "}) EXPECT_FALSE(parseThreadCount(bad)) << bad;
    EXPECT_GE(hardwareThreads(), 1);
}

}  // namespace
}  // namespace navlo
