#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-to-integer overflow included; any finding stops the program) in
# ./build-sanitize and runs it. Exit status 0 only when every test passes.
#
#   scripts/sanitize.sh [BUILD_FOLDER] [CTEST_OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-sanitize}"
shift || true
jobs="${NAVLO_JOBS:-$(nproc)}"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" >/dev/null
cmake --build "$build" -j"$jobs"
cd "$build"
# Process-wide tables live to the end of the run by design: leaks are not checked.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure -j"$jobs" "$@"
