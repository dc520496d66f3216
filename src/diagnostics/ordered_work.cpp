/*
 * Runs numbered work items, the first on the calling thread and the rest on a pool, and hands them
 * back to the caller strictly in index order. Workers claim the next index under one mutex, run it
 * with their own state copies and a console capture, and store the outcome in that index's slot.
 * The calling thread waits on each slot in turn, writes its lines, then either rethrows its
 * failure or delivers it. It then raises the delivered count, which limits how far ahead workers
 * may claim. A stop flag followed by joining ends the pool both on completion and on failure.
 */
#include "diagnostics/ordered_work.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/thread_state.hpp"

namespace navlo {

namespace {

// Items a worker may run ahead of the delivered ones, per thread: bounds the
// memory of finished items waiting for their turn.
constexpr std::size_t kItemsAheadPerThread = 16;

// One slot per item, holding the lines captured while it ran and the exception it threw, if any;
// done is what the calling thread waits on.
struct ItemOutcome {
    std::vector<CapturedLine> lines;
    std::exception_ptr failure;
    bool done = false;
};

}  // namespace

// hardware_concurrency may report 0 when it cannot tell, which the max turns into 1.
int hardwareThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::optional<int> parseThreadCount(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Partial parses, overflow, zero and negatives give nothing: "8" gives 8, while "8x", "" and
    // "0" give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

void runInOrder(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
    // A thread count below 1 is treated as 1 and takes the sequential path.
    const auto workers = static_cast<std::size_t>(std::max(1, threads));
    if (workers == 1 || count <= 1) {
        for (std::size_t k = 0; k < count; ++k) {
            work(k);
            deliver(k);
        }
        return;
    }
    // The first item on this thread: the state the work uses is registered and
    // loaded (its one-time messages written) before the copies are taken.
    work(0);
    deliver(0);
    // Item 0 is already done, so more than count-1 workers would have nothing to do: 3 items with
    // 8 threads start 2 workers.
    const std::size_t threadCount = std::min(workers, count - 1);
    // With 4 workers, up to 64 items past the last delivered one may be claimed.
    const std::size_t ahead = kItemsAheadPerThread * threadCount;
    std::vector<ItemOutcome> outcomes(count);
    std::mutex mutex;
    std::condition_variable itemDone;
    std::condition_variable itemDelivered;
    std::size_t next = 1;       // the next item to start
    std::size_t delivered = 1;  // items delivered
    bool stopping = false;

    // Copies taken here, while no worker runs.
    std::vector<ThreadStateCopies> copies(threadCount);
    const auto workerLoop = [&](std::size_t worker) {
        const ThreadStateScope state(copies[worker]);
        while (true) {
            std::size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // A worker waits until next lies inside the window: with delivered 1 and ahead 32,
                // items up to 32 may start.
                itemDelivered.wait(lock, [&] { return stopping || next >= count || next < delivered + ahead; });
                // Once stopping is set, a worker finishes the item it holds and then returns here
                // without claiming more.
                if (stopping || next >= count) return;
                k = next++;
            }
            ItemOutcome outcome;
            {
                ConsoleCapture capture;
                try {
                    work(k);
                } catch (...) {
                    outcome.failure = std::current_exception();
                }
                outcome.lines = capture.take();
            }
            outcome.done = true;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                outcomes[k] = std::move(outcome);
            }
            itemDone.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threadCount);
    for (std::size_t w = 0; w < threadCount; ++w) pool.emplace_back(workerLoop, w);
    const auto finish = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        itemDelivered.notify_all();
        for (std::thread& thread : pool) thread.join();
    };

    std::vector<std::string> onceKeys;
    std::exception_ptr failure;
    try {
        for (std::size_t k = 1; k < count; ++k) {
            ItemOutcome outcome;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Items finish in any order, but this waits on item k alone, so a later item that
                // is already finished stays in its slot until every earlier one is delivered.
                itemDone.wait(lock, [&] { return outcomes[k].done; });
                outcome = std::move(outcomes[k]);
            }
            writeCapturedConsole(outcome.lines, onceKeys);
            // The failing item's lines are written first, and nothing after it is delivered.
            if (outcome.failure) std::rethrow_exception(outcome.failure);
            deliver(k);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Raising delivered widens the window and wakes any workers that were held back by
                // it.
                delivered = k + 1;
            }
            itemDelivered.notify_all();
        }
    } catch (...) {
        // Any exception, whether from an item or from deliver, is held until finish has stopped
        // and joined the workers, since destroying a joinable std::thread calls std::terminate.
        failure = std::current_exception();
    }
    finish();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace navlo
