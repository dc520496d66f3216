#!/usr/bin/env bash
# Times the passes program over 30 days for a LEO (500 km, 97 deg; records
# every 60 s, from example_ephemeris) seen from the README example's site
# (108 E, 30 N, 20 m) with the Sun and Moon limits on (30 and 20 deg) and the
# shadow test, writing the CSV table and the sky plot. Reports the wall time
# and the peak resident memory (/usr/bin/time -v), the best of RUNS runs.
#
# Usage: bench/passes_bench.sh [build folder] [runs]   (default: <repo>/build, 3)
# The build folder must hold the programs passes and example_ephemeris and the
# data folder run/NAVLO/files (target navlo_data).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
passes=$build/passes
tool=$build/example_ephemeris
for f in "$passes" "$tool"; do
  [[ -x $f ]] || { echo "missing $f: build the targets passes and navlo_data first" >&2; exit 1; }
done
[[ -d $build/run/NAVLO/files ]] || { echo "missing $build/run/NAVLO/files: build navlo_data first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build/run/NAVLO" "$work/NAVLO"
cd "$work"
"$tool" --start 60807.95 --end 60838.05 --step 60 --altitude 500 --inclination 97 --raan 40 leo.txt > /dev/null

best_wall=""
best_rss=""
for ((run = 1; run <= runs; run++)); do
  /usr/bin/time -v "$passes" 60808 60838 108 30 20 10 30 20 ./leo.txt --csv passes.csv --svg passes.svg \
    > console.txt 2> time.txt || { cat console.txt time.txt >&2; exit 1; }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
  echo "run $run: wall ${wall} s, peak RSS ${rss} KiB"
  if [[ -z $best_wall ]] || awk -v a="$wall" -v b="$best_wall" 'BEGIN {exit !(a < b)}'; then
    best_wall=$wall
    best_rss=$rss
  fi
done
records=$(wc -l < leo.txt)
rows=$(($(wc -l < passes.csv) - 1))
echo "passes, 30-day LEO: best wall time ${best_wall} s, peak RSS ${best_rss} KiB" \
     "(${records} ephemeris records, ${rows} passes)"
