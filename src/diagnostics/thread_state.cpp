/*
 * Keeps a process-wide list of registered shared objects and their copy functions under one mutex,
 * indexed as perThreadState caches per type. ThreadStateCopies copies every listed object when it
 * is built. ThreadStateScope points the thread's copy list at those copies for its lifetime, and
 * laterCopy extends that list for objects registered afterwards.
 */
#include "diagnostics/thread_state.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace navlo {

namespace {

struct RegisteredState {
    const void* shared;
    thread_state_detail::CopyFunction copy;
};

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<RegisteredState>& registry() {
    static std::vector<RegisteredState> states;
    return states;
}

}  // namespace

namespace thread_state_detail {

std::size_t registerState(const void* shared, CopyFunction copy) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<RegisteredState>& states = registry();
    for (const RegisteredState& state : states) {
        // One copy function stands for one State type: a second object of that type aborts, while
        // the same object may register again.
        if (state.copy == copy && state.shared != shared) {
            std::fputs("perThreadState: two objects of one type\n", stderr);
            std::abort();
        }
    }
    states.push_back({shared, copy});
    return states.size() - 1;
}

void* laterCopy(std::size_t index) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    const std::vector<RegisteredState>& states = registry();
    // Copies are appended in index order, so reaching index 5 from 3 copies also copies entries 3
    // and 4.
    while (tCopies->size() <= index) {
        const RegisteredState& state = states[tCopies->size()];
        tCopies->push_back(state.copy(state.shared));
    }
    return (*tCopies)[index].get();
}

}  // namespace thread_state_detail

ThreadStateCopies::ThreadStateCopies() {
    const std::lock_guard<std::mutex> lock(registryMutex());
    for (const RegisteredState& state : registry()) copies_.push_back(state.copy(state.shared));
}

ThreadStateScope::ThreadStateScope(ThreadStateCopies& copies) : previous_(thread_state_detail::tCopies) {
    thread_state_detail::tCopies = &copies.copies_;
}

// Restores the outer list, so nested scopes unwind to the one they replaced.
ThreadStateScope::~ThreadStateScope() { thread_state_detail::tCopies = previous_; }

}  // namespace navlo
