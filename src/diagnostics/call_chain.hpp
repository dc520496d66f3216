// Call-chain tracker: library routines check in with a four-character subname
// on entry and out on normal exit. A failing routine raises an error and
// returns without checking out; the next check-in writes the error report with
// the calling chain and ends the run (a RunStop with exit status 1).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/thread_state.hpp"

namespace navlo {

inline constexpr int kErrorHeapSize = 100;

// Process-wide tracker state (a worker thread of a parallel loop has its own
// copy, see thread_state.hpp).
struct CallChainState {
    static constexpr std::array<std::array<char, 4>, kErrorHeapSize> blankHeap() {
        std::array<std::array<char, 4>, kErrorHeapSize> blank{};
        for (auto& slot : blank) slot = {' ', ' ', ' ', ' '};
        return blank;
    }
    std::array<std::array<char, 4>, kErrorHeapSize> heap = blankHeap();  // subnames, blank padded
    std::int32_t depth = 0;
    std::int32_t errCode = 0;
    std::string message;   // pending message (catalogue text, no padding)
    std::string detail;    // " " + detail text, or empty
    std::int32_t errLine = 0;
    std::string errFile;
    std::int32_t warningCount = 0;
};

namespace call_chain_detail {
// The process's tracker: one object for the whole program (a static of an
// inline function), made on first use, so that it is ready for any static
// initialiser that checks in.
inline CallChainState& processCallChain() {
    static CallChainState state;
    return state;
}
}  // namespace call_chain_detail

// The tracker of the calling thread.
inline CallChainState& callChainState() { return perThreadState(call_chain_detail::processCallChain()); }
void resetCallChain();  // tests only

namespace call_chain_detail {
// The heap slot of a subname: its first four characters, blank padded.
inline std::array<char, 4> slotOf(std::string_view subname) {
    std::array<char, 4> slot{' ', ' ', ' ', ' '};
    std::copy_n(subname.begin(), std::min<std::size_t>(subname.size(), 4), slot.begin());
    return slot;
}
// The reports of a check-in with an error pending or a full heap, and of a
// check-out that does not match the last check-in; they end the run.
[[noreturn]] void abortAtCheckIn(CallChainState& state);
[[noreturn]] void abortAtCheckOut(CallChainState& state);
}  // namespace call_chain_detail

// Check-in and check-out run around nearly every library routine, so their
// usual path is inline.
inline void checkIn(std::string_view subname) {
    CallChainState& state = callChainState();
    if (state.errCode > 0 || state.depth >= kErrorHeapSize) [[unlikely]] {
        call_chain_detail::abortAtCheckIn(state);
    }
    state.heap[static_cast<std::size_t>(state.depth)] = call_chain_detail::slotOf(subname);
    ++state.depth;
}
inline void checkOut(std::string_view subname) {
    CallChainState& state = callChainState();
    if (state.depth <= 0 || state.heap[static_cast<std::size_t>(state.depth - 1)] != call_chain_detail::slotOf(subname))
        [[unlikely]] {
        call_chain_detail::abortAtCheckOut(state);
    }
    state.heap[static_cast<std::size_t>(state.depth - 1)].fill(' ');
    --state.depth;
}
void raiseError(std::int32_t code, std::optional<std::int32_t> line = std::nullopt,
                std::optional<std::string_view> file = std::nullopt);
void addErrorDetail(std::string_view text);
void warn(std::string_view message, std::string_view subname);
void showErrors();

// True while an error is pending (errCode > 0): callers return at once.
inline bool errorPending() { return callChainState().errCode > 0; }

// The calling-chain text, e.g. "gval>opfi>rqfu." or "EMPTY!".
std::string callingChainText();

// Checks in on construction and out on destruction unless an error is
// pending, so that a failing routine leaves its subname on the heap.
class CallScope {
public:
    explicit CallScope(std::string_view subname) : subname_(subname) { checkIn(subname_); }
    ~CallScope() noexcept(false) {
        if (!errorPending() && std::uncaught_exceptions() == 0) checkOut(subname_);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    std::string_view subname_;
};

}  // namespace navlo
