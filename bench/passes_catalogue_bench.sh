#!/usr/bin/env bash
# Times the passes program over a whole element-set catalogue (default: the
# shared active catalogue, 4665 objects, epochs 2021-09-17) for one day at one
# station (108 E, 30 N, 20 m; elevation above 10 deg, shadow test on) on one
# thread and on two (--threads), next to its peer in the same run: the same
# program on ten objects of the same file (--objects), so that the cost per
# object can be read off. Reports the wall and processor time, the peak
# resident memory (/usr/bin/time -v), the passes found and the objects whose
# model failed, the two-thread speed-up, and checks that the pass tables and
# consoles of one and two threads are the same byte for byte. The machine's
# load average is printed first: other work on the cores slows the wall times.
#
# Usage: bench/passes_catalogue_bench.sh [build folder] [catalogue]
# (default: <repo>/build, <repo>/../shared/data/tle/active.txt). The build
# folder must hold the program passes and the data folder run/NAVLO/files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
catalogue=$(realpath "${2:-$here/../../shared/data/tle/active.txt}")
passes=$build/passes
[[ -x $passes ]] || { echo "missing $passes: build the target passes first" >&2; exit 1; }
[[ -d $build/run/NAVLO/files ]] || { echo "missing $build/run/NAVLO/files: build navlo_data first" >&2; exit 1; }
[[ -f $catalogue ]] || { echo "missing catalogue $catalogue" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build/run/NAVLO" "$work/NAVLO"
cd "$work"

ten=$(awk '/^2 / {print $2 + 0}' "$catalogue" | awk 'NR % 450 == 1' | head -10 | paste -sd, -)
run() {
  local name=$1
  shift
  /usr/bin/time -v "$passes" 2021-09-17T00:00:00Z 2021-09-18T00:00:00Z 108 30 20 10 0 0 "$catalogue" \
    --csv "$name.csv" "$@" > "$name.txt" 2> "$name.time" || { cat "$name.txt" "$name.time" >&2; exit 1; }
  local wall cpu rss rows failed
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$name.time")
  cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {print u + s}' "$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$name.time")
  rows=$(($(wc -l < "$name.csv") - 1))
  failed=$(grep -c ': no prediction, ' "$name.txt" || true)
  objects=$(cut -d, -f1 "$name.csv" | tail -n +2 | sort -u | wc -l)
  echo "$wall" > "$name.wall"
  echo "passes, $name: wall ${wall} s, cpu ${cpu} s, peak RSS ${rss} KiB, ${rows} passes of ${objects} objects, ${failed} objects failed"
}
echo "passes over $(basename "$catalogue"), one day at one station ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
run "ten-objects" --objects "$ten" --threads 1
run "whole-catalogue-1-thread" --threads 1
run "whole-catalogue-2-threads" --threads 2
sed -i 's/\(Pass table: \).*/\1/' whole-catalogue-1-thread.txt whole-catalogue-2-threads.txt
if cmp -s whole-catalogue-1-thread.csv whole-catalogue-2-threads.csv && cmp -s whole-catalogue-1-thread.txt whole-catalogue-2-threads.txt; then
  same="the same"
else
  same="DIFFERENT"
fi
awk -v a="$(cat whole-catalogue-1-thread.wall)" -v b="$(cat whole-catalogue-2-threads.wall)" -v same="$same" \
  'BEGIN {printf "two threads against one: %.2fx the speed (wall); tables and consoles %s\n", a / b, same}'
