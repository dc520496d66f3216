#!/usr/bin/env bash
# Times the passes program over a whole element-set catalogue (default: the
# shared active catalogue, 4665 objects, epochs 2021-09-17) for one day at one
# station (108 E, 30 N, 20 m; elevation above 10 deg, shadow test on), next to
# its peer in the same run: the same program on ten objects of the same file
# (--objects), so that the cost per object can be read off. Reports the wall
# time, the peak resident memory (/usr/bin/time -v), the passes found and the
# objects whose model failed.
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
  local wall rss rows failed
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$name.time")
  rows=$(($(wc -l < "$name.csv") - 1))
  failed=$(grep -c ': no prediction, ' "$name.txt" || true)
  objects=$(cut -d, -f1 "$name.csv" | tail -n +2 | sort -u | wc -l)
  echo "passes, $name: wall ${wall} s, peak RSS ${rss} KiB, ${rows} passes of ${objects} objects, ${failed} objects failed"
}
run "ten-objects" --objects "$ten"
run "whole-catalogue"
