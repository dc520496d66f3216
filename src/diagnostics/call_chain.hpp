// Call-chain tracker: library routines check in with a four-character subname
// on entry and out on normal exit. A failing routine raises an error and
// returns without checking out; the next check-in writes the error report with
// the calling chain and ends the run (a RunStop with exit status 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace navlo {

inline constexpr int kErrorHeapSize = 100;

// Process-wide tracker state (a worker thread of a parallel loop has its own
// copy, see thread_state.hpp).
struct CallChainState {
    std::array<std::array<char, 4>, kErrorHeapSize> heap{};  // subnames, blank padded
    std::int32_t depth = 0;
    std::int32_t errCode = 0;
    std::string message;   // pending message (catalogue text, no padding)
    std::string detail;    // " " + detail text, or empty
    std::int32_t errLine = 0;
    std::string errFile;
    std::int32_t warningCount = 0;
};

CallChainState& callChainState();
void resetCallChain();  // tests only

void checkIn(std::string_view subname);
void checkOut(std::string_view subname);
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
    ~CallScope() noexcept(false);
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    std::string_view subname_;
};

}  // namespace navlo
