/*
 * Holds the slow paths of the call-chain tracker: the aborts when a check-in or check-out goes
 * wrong, recording a pending error with its catalogue message and location, warnings, and the
 * report of the calling chain. All of it works on the calling thread's CallChainState. raiseError
 * only records the error; the report and the stop come at the next check-in, which finds the
 * pending code.
 */
#include "diagnostics/call_chain.hpp"

#include <algorithm>
#include <exception>

#include "diagnostics/console.hpp"
#include "diagnostics/error_catalogue.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "diagnostics/thread_state.hpp"

namespace navlo {

namespace {

// Writes the full error report, then the abort line, then stops with the run-error status.
[[noreturn]] void reportAndAbort(std::string_view abortLine) {
    showErrors();
    writeList({abortLine});
    stopRun(kExitRunError, "aborted by the call-chain tracker");
}

void setPending(std::int32_t code) {
    auto& state = callChainState();
    state.errCode = code;
    // The message is the catalogue text for the code, cut to kMessageLength.
    state.message = errorMessage(code, kMessageLength);
}

}  // namespace

void resetCallChain() { callChainState() = CallChainState{}; }

namespace call_chain_detail {

void abortAtCheckIn(CallChainState& state) {
    // A pending error comes first and is reported as it stands; only without one is the heap full,
    // recorded as code 3.
    if (state.errCode > 0) reportAndAbort(" >> Emergent abort due to an unexpected error upon check-in! ");
    setPending(3);  // the heap is full
    reportAndAbort(" >> Abort due to an error !");
}

void abortAtCheckOut(CallChainState& state) {
    // A depth of zero or less means a check-out with no check-in; otherwise the subname differs
    // from the last one, recorded as code 5.
    if (state.depth <= 0) reportAndAbort(" >> Emergent abort due to an unexpected error upon check-out !");
    setPending(5);  // not the subname of the last check-in
    reportAndAbort(" >> Abort due to an error !");
}

}  // namespace call_chain_detail

void raiseError(std::int32_t code, std::optional<std::int32_t> line, std::optional<std::string_view> file) {
    setPending(code);
    auto& state = callChainState();
    // The line and file replace the stored ones only when given, so an earlier location stays
    // otherwise.
    if (line) state.errLine = *line;
    if (file) {
        state.errFile = std::string(file->substr(0, std::min(file->size(), kMessageLength)));
    }
}

void addErrorDetail(std::string_view text) {
    // The leading blank lets the detail follow the message directly in showErrors.
    std::string detail = " " + std::string(trimTrailingBlanks(text));
    if (detail.size() > kMessageLength) detail.resize(kMessageLength);
    callChainState().detail = detail;
}

void warn(std::string_view message, std::string_view subname) {
    writeText("WARNING[" + std::string(trimBlanks(subname)) + "]: " + std::string(trimBlanks(message)));
    ++callChainState().warningCount;
}

std::string callingChainText() {
    const auto& state = callChainState();
    if (state.depth <= 0) return "EMPTY!";
    std::string chain;
    for (int k = 0; k < state.depth; ++k) {
        // Each slot gives four characters, joined by '>' and ended by '.', so slots "gval" and "ab
        // " give "gval>ab  .".
        chain.append(state.heap[k].data(), 4);
        chain += (k + 1 < state.depth) ? '>' : '.';
    }
    return std::string(trimTrailingBlanks(chain));
}

void showErrors() {
    const auto& state = callChainState();
    if (state.errCode > 0) {
        writeText(" Current calling chain: " + callingChainText());
        writeText(" Errors detected:");
        writeText(" - Error code: " + std::to_string(state.errCode));
        writeText(" - Error message: " + std::string(trimTrailingBlanks(state.message)) +
                  std::string(trimTrailingBlanks(state.detail)));
        const std::string file(trimTrailingBlanks(state.errFile));
        if (!file.empty() || state.errLine != 0) writeText(" Approximate error location:");
        if (!file.empty()) writeText(" - File: " + file);
        if (state.errLine != 0) writeText(" - Line: " + std::to_string(state.errLine));
        return;
    }
    // With no pending error, lists each code counted by errorHits, or says there were none.
    const auto hits = errorHits();
    if (hits.empty()) {
        writeText(" No errors detected.");
        return;
    }
    writeText(" Errors recorded:");
    for (const auto& [code, count] : hits) {
        writeText(" - #" + std::to_string(code) + " is hit " + std::to_string(count) + " times.");
    }
}

}  // namespace navlo
