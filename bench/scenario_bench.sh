#!/usr/bin/env bash
# Times the scenario program on the example scenario (examples/scenario: one
# day at a 60 s step; a LEO under a 20x20 field, Sun, Moon, drag and radiation
# pressure; a MEO under an 8x8 field, Sun, Moon and radiation pressure; two
# stations; three accesses) and reports the wall time and the peak resident
# memory of the run (/usr/bin/time -v), the best of three runs; then the same
# with "step_control = pi" added to the settings, with the largest distance
# between the two runs' predicted positions.
#
# Usage: bench/scenario_bench.sh [build folder]   (default: <repo>/build)
# The build folder must hold the program `scenario` and the data folder
# run/NAVLO/files with the gravity field and density tables (target navlo_data).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
scenario=$build/scenario
example=$here/../examples/scenario
[[ -x $scenario ]] || { echo "missing $scenario: build the targets scenario and navlo_data first" >&2; exit 1; }
[[ -f $build/run/NAVLO/files/GGM03C.txt ]] || { echo "missing $build/run/NAVLO/files: build navlo_data first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build/run/NAVLO" "$work/NAVLO"
mkdir -p "$work/files/input"
cp "$example"/object_*.txt "$work/files/input/"
chmod u+w "$work"/files/input/*
cd "$work"

# best_of LABEL: three runs of the scenario in the current folder; sets
# best_wall, best_cpu (user + system) and best_rss of the fastest.
best_of() {
  best_wall=""
  for run in 1 2 3; do
    rm -rf files/output
    /usr/bin/time -v "$scenario" > console.txt 2> time.txt || { cat console.txt time.txt >&2; exit 1; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' time.txt)
    cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {print u + s}' time.txt)
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
    echo "$1 run $run: wall ${wall} s, CPU ${cpu} s, peak RSS ${rss} KiB"
    if [[ -z $best_wall ]] || awk -v a="$wall" -v b="$best_wall" 'BEGIN {exit !(a < b)}'; then
      best_wall=$wall
      best_cpu=$cpu
      best_rss=$rss
    fi
  done
}

best_of "step_control halving"
records=$(cat files/output/eph/*.txt | wc -l)
observations=$(cat files/output/obsData/*.txt | wc -l)
echo "scenario example: best wall time ${best_wall} s (CPU ${best_cpu} s), peak RSS ${best_rss} KiB" \
     "(${records} ephemeris records, ${observations} observation-file lines)"
mv files/output halving_output

# The same scenario with the PI step control (settings line "step_control = pi").
echo "step_control = pi" >> files/input/object_satelliteScenario.txt
best_of "step_control pi"
echo "scenario example, step_control = pi: best wall time ${best_wall} s (CPU ${best_cpu} s), peak RSS ${best_rss} KiB"
# Largest distance between the two runs' predicted positions (km, same epochs).
for eph in halving_output/eph/*.txt; do
  paste "$eph" "files/output/eph/$(basename "$eph")" |
    awk -v name="$(basename "$eph" .txt)" '{d = sqrt(($3 - $11)^2 + ($4 - $12)^2 + ($5 - $13)^2); if (d > m) m = d}
      END {printf "  %s: largest position difference pi - halving %.3g m\n", name, m * 1000}'
done
