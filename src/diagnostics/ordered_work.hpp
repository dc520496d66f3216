// Work items spread over threads, their results taken in order.
//
// runInOrder runs work(0) and deliver(0) on the calling thread (so that the
// library state the work uses is registered and loaded, its one-time messages
// written), then work(k) for k = 1 .. count-1 on worker threads, and calls
// deliver(k) on the calling thread in the order of k, each as soon as its
// item and every item before it are done. A worker holds its own copy of the
// library state (ThreadStateCopies, taken before the workers start) and keeps
// its console lines (ConsoleCapture); the calling thread writes each item's
// lines just before delivering it, so the console reads as if the items ran
// one after the other. An item that throws (a stop of the run) ends the loop
// there: its lines are written, the workers finish the items they hold, later
// items are neither written nor delivered, and the exception is rethrown.
//
// With one thread (or a single item) work and deliver alternate on the calling
// thread, with the shared state and the console as they are.
//
// Work must touch no state but its own item's, the library state above and
// unchanging inputs; deliver runs while workers are busy, and must not use the
// library state either unless the workers never touch it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navlo {

// Threads of the machine (at least 1).
int hardwareThreads();

// The value of --threads: a whole number of at least 1; nothing otherwise.
std::optional<int> parseThreadCount(std::string_view text);

void runInOrder(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver);

}  // namespace navlo
