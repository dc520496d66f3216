#!/usr/bin/env bash
# Cost of the measurement effects per visible epoch: the observation program
# on a 20 000 km orbit (60 s records) over three days at a 1 s step, geometric
# against every effect on (light time, aberration, refraction, troposphere,
# ionosphere, noise and bias), types 11 (optical) and 12 (radar). CPU time of
# each run, its visible epochs, and the extra cost per visible epoch.
#   bench/measurement_effects_bench.sh [BUILD_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/measurement_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$build/run/NAVLO" "$work/NAVLO"
cd "$work"
"$build/example_ephemeris" --start 60807.95 --end 60811.05 --step 60 sat.txt > /dev/null
effects=(--light-time --aberration --refraction --troposphere
         --ionosphere 2200,3.82e-8,1.49e-8,-1.79e-7,0,1.43e5,0,-3.28e5,1.13e5
         --noise angles=2,range=5,rate=5 --bias range=10 --seed 7)
cpu_seconds() {  # user + system CPU of one run, best of three
  local best=1e9 t k
  for k in 1 2 3; do
    t=$( { TIMEFORMAT='%U %S'; time "$@" > /dev/null; } 2>&1 | awk '{ print $1 + $2 }')
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  done
  echo "$best"
}
printf '%-5s %12s %12s %10s %22s\n' type geometric/s effects/s visible "extra per visible/us"
for type in 11 12; do
  args=(60808 1 60811 108 30 20 $type 10 0 0 sat.txt)
  g=$(cpu_seconds "$build/observation" "${args[@]}" g.txt)
  e=$(cpu_seconds "$build/observation" "${args[@]}" e.txt "${effects[@]}")
  rows=$(( $(wc -l < g.txt) - 5 ))
  awk -v t="$type" -v g="$g" -v e="$e" -v n="$rows" \
    'BEGIN { printf "%-5s %12.3f %12.3f %10d %22.2f\n", t, g, e, n, (e - g) / n * 1e6 }'
done
