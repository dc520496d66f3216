#!/usr/bin/env bash
# Times the whole observation program on a low orbit (500 km, 97 deg) at a
# 1 s step over one day (86 400 epochs) and over thirty days (2 592 000
# epochs), with minimum elevation 10 deg and Sun and Moon distances 30 and
# 10 deg, so that every visibility test runs. Reports wall time, epochs per
# second and peak resident memory (total and per epoch) of each run.
#
# Usage: bench/run_benchmark.sh [build folder]   (default: <repo>/build)
# The build folder must hold the built programs `observation` and
# `example_ephemeris` and the data folder run/NAVLO/files (target navlo_data).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
run_dir=$build/run
observation=$build/observation
ephemeris_tool=$build/example_ephemeris
for f in "$observation" "$ephemeris_tool"; do
  [[ -x $f ]] || { echo "missing $f: build the targets observation and navlo_data first" >&2; exit 1; }
done
[[ -d $run_dir/NAVLO/files ]] || { echo "missing $run_dir/NAVLO/files: build navlo_data first" >&2; exit 1; }

work=$(mktemp -d "$run_dir/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$run_dir"   # the program finds NAVLO/files/ here

start=60808
printf '%-8s %10s %10s %14s %12s %14s %8s\n' run epochs wall_s epochs_per_s peak_MiB bytes_per_epoch status
for days in 1 30; do
  eph=$work/leo_${days}d.txt
  out=$work/obs_${days}d.txt
  log=$work/time_${days}d.txt
  "$ephemeris_tool" --start "$(echo "$start - 0.05" | bc -l)" --end "$(echo "$start + $days + 0.05" | bc -l)" \
    --step 60 --altitude 500 --inclination 97 "$eph"
  end=$((start + days))
  epochs=$((days * 86400))
  set +e
  /usr/bin/time -v -o "$log" "$observation" $start 1 $end 108 30 20 16 10 30 10 "$eph" "$out" > "$work/console_${days}d.txt"
  status=$?
  set -e
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  lines=$( [[ -f $out ]] && echo $(( $(wc -l < "$out") - 5 )) || echo 0 )
  awk -v d="${days}d" -v n="$epochs" -v w="$wall" -v r="$rss_kb" -v s="$status" -v l="$lines" 'BEGIN {
        printf "%-8s %10d %10.2f %14.0f %12.1f %14.1f %8d  (%d observations written)\n",
               d, n, w, (w > 0 ? n / w : 0), r / 1024, r * 1024 / n, s, l }'
done
