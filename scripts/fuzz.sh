#!/usr/bin/env bash
# Fuzzes every text reader for SECONDS seconds each (default 60) on random and
# mutated inputs, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-to-integer overflow included): with clang as libFuzzer programs,
# otherwise with the project's standalone mutation driver. Seeds come from
# tests/fuzz/corpus/<reader>/; libFuzzer keeps the inputs it finds in
# build-fuzz/corpus/<reader>/. A fault stops that reader's run and leaves the
# input in build-fuzz/findings/ (libFuzzer: <reader>-crash-*, <reader>-timeout-*;
# the standalone driver: crash-<pid>), beside each reader's log.
#
#   scripts/fuzz.sh [SECONDS] [READER...]
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${1:-60}"
shift || true
build="${NAVLO_FUZZ_BUILD:-build-fuzz}"
jobs="${NAVLO_JOBS:-2}"
sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"

if command -v clang++ >/dev/null 2>&1 && echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    mode=libFuzzer
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DNAVLO_FUZZ=ON -DCMAKE_CXX_FLAGS="-O1 -g $sanitizers -fsanitize=fuzzer-no-link" \
        -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null || exit 2
else
    mode="standalone driver"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAVLO_FUZZ=OFF \
        -DCMAKE_CXX_FLAGS="-O1 -g $sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null || exit 2
fi
mkdir -p "$build/findings"
if ! cmake --build "$build" -j"$jobs" --target navlo_fuzz >"$build/findings/build.log" 2>&1; then
    tail -20 "$build/findings/build.log" >&2
    echo "fuzz: build failed (log: $build/findings/build.log)" >&2
    exit 2
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
readers=("$@")
if [ ${#readers[@]} -eq 0 ]; then
    for program in "$build"/tests/fuzz/fuzz_*; do
        [ -x "$program" ] && readers+=("$(basename "$program" | sed 's/^fuzz_//')")
    done
fi
mkdir -p "$build/findings"
echo "fuzz: $mode, $seconds s per reader"
failed=0
for reader in "${readers[@]}"; do
    program="$root/$build/tests/fuzz/fuzz_$reader"
    corpus="$root/$build/corpus/$reader"
    mkdir -p "$corpus"
    log="$root/$build/findings/$reader.log"
    start=$(date +%s)
    (cd "$root/$build/findings" &&
        "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$root/$build/findings/$reader-" \
            "$corpus" "$root/tests/fuzz/corpus/$reader") >"$log" 2>&1
    status=$?
    elapsed=$(( $(date +%s) - start ))
    runs="$(grep -Eo '(stat::number_of_executed_units: *[0-9]+|fuzz: [0-9]+ inputs)' "$log" | grep -Eo '[0-9]+' | tail -1)"
    if [ $status -eq 0 ]; then
        printf 'fuzz: %-16s ran clean for %4d s (%s inputs)\n' "$reader" "$elapsed" "${runs:-?}"
    else
        printf 'fuzz: %-16s FAULT after %d s (status %d): see %s\n' "$reader" "$elapsed" "$status" "$log"
        failed=1
    fi
done
exit $failed
