// Library state of a thread of a parallel loop.
//
// The library keeps its run state in process-wide objects (the call chain,
// the current Earth-orientation values, the nutation grid, the frame cells'
// sequence cache, the element-set status). Their accessors pass the object
// through perThreadState: the calling thread gets the object itself, unless it
// runs inside a ThreadStateScope, in which case it gets its own copy, taken
// when the scope's ThreadStateCopies were made. A parallel loop takes one set
// of copies per worker on the calling thread before the workers start, while
// nothing else changes the shared objects; the workers' changes stay in their
// copies and are dropped with them.
//
// An object first used after the copies were taken is copied at its first use
// in the worker, which is safe only while no thread changes it: run the work
// once on the calling thread before taking the copies, so that every object
// the work touches is registered (and loaded) then.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace navlo {

namespace thread_state_detail {

using CopyFunction = std::shared_ptr<void> (*)(const void* shared);

// Registers an object (once per type) and returns its index.
std::size_t registerState(const void* shared, CopyFunction copy);
// The copies of the current thread (none outside a ThreadStateScope).
inline thread_local std::vector<std::shared_ptr<void>>* tCopies = nullptr;
// The current thread's copy of the object of this index, copied now if it was
// registered after the copies were taken.
void* laterCopy(std::size_t index);
inline void* threadCopy(std::size_t index) {
    if (tCopies == nullptr) return nullptr;
    return index < tCopies->size() ? (*tCopies)[index].get() : laterCopy(index);
}

}  // namespace thread_state_detail

// The object itself, or the current thread's copy of it (see above). State
// is one type per object: a second object of the same type is refused.
// (Always inline: the accessors of per-epoch state call it at every epoch.)
template <class State>
[[gnu::always_inline]] inline State& perThreadState(State& shared) {
    static const std::size_t index = thread_state_detail::registerState(
        &shared, [](const void* s) -> std::shared_ptr<void> { return std::make_shared<State>(*static_cast<const State*>(s)); });
    void* copy = thread_state_detail::threadCopy(index);
    return copy != nullptr ? *static_cast<State*>(copy) : shared;
}

// Copies of every registered object, taken on construction.
class ThreadStateCopies {
public:
    ThreadStateCopies();

private:
    friend class ThreadStateScope;
    std::vector<std::shared_ptr<void>> copies_;
};

// While it lives, the constructing thread uses `copies` (which must outlive it).
class ThreadStateScope {
public:
    explicit ThreadStateScope(ThreadStateCopies& copies);
    ~ThreadStateScope();
    ThreadStateScope(const ThreadStateScope&) = delete;
    ThreadStateScope& operator=(const ThreadStateScope&) = delete;

private:
    std::vector<std::shared_ptr<void>>* previous_;
};

}  // namespace navlo
