#!/usr/bin/env bash
# Times the whole observation program on a low orbit (500 km, 97 deg, one
# record every 10 s over 30 days, about 26 MB of ephemeris text) with every
# visibility test on (minimum elevation 10 deg, Sun and Moon distances 30 and
# 10 deg), and reports:
#   start-up     wall time of a run of one epoch (almost all of it reading the
#                ephemeris text), and the reading speed in MB/s;
#   runs         wall time and peak resident memory (/usr/bin/time -v) of a
#                1-day and a 30-day run at a 1 s step (86 400 and 2 592 000
#                epochs) on the same ephemeris file;
#   marginal     epochs per second of the extra epochs of the 30-day run
#                (difference of the two runs: start-up cancels), from the
#                processor time (user + system) of the runs, and from their
#                wall time (which a busy machine inflates);
#   extra memory peak RSS of the 30-day run minus that of the 1-day run (the
#                ephemeris store is the same in both).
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
eph=$work/leo_30d.txt
"$ephemeris_tool" --start $((start - 1)).95 --end $((start + 30)).05 --step 10 --altitude 500 --inclination 97 \
  "$eph" > /dev/null
eph_bytes=$(stat -c %s "$eph")
eph_records=$(wc -l < "$eph")

# time_run NAME END STEP: runs the program from $start to END at STEP seconds
# and sets wall and cpu (s), rss_kb and status.
time_run() {
  local name=$1 end=$2 step=$3
  local log=$work/time_$name.txt
  set +e
  /usr/bin/time -v -o "$log" "$observation" $start "$step" "$end" 108 30 20 16 10 30 10 "$eph" "$work/obs_$name.txt" \
    > "$work/console_$name.txt"
  status=$?
  set -e
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" |
         awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {sum += $2} END {print sum}' "$log")
}

time_run startup "$start.00002" 1
startup_wall=$wall startup_cpu=$cpu startup_rss=$rss_kb startup_status=$status
time_run 1d $((start + 1)) 1
wall1=$wall cpu1=$cpu rss1=$rss_kb status1=$status
time_run 30d $((start + 30)) 1
wall30=$wall cpu30=$cpu rss30=$rss_kb status30=$status

awk -v b="$eph_bytes" -v nr="$eph_records" -v sw="$startup_wall" -v sc="$startup_cpu" -v sr="$startup_rss" \
    -v ss="$startup_status" -v w1="$wall1" -v c1="$cpu1" -v r1="$rss1" -v s1="$status1" -v w30="$wall30" \
    -v c30="$cpu30" -v r30="$rss30" -v s30="$status30" 'BEGIN {
  n1 = 86400; n30 = 30 * 86400
  printf "ephemeris file        %10.1f MB (%d records)\n", b / 1e6, nr
  printf "%-21s %8s %8s %10s %10s %7s\n", "run", "wall_s", "cpu_s", "MB/s(cpu)", "peak_MiB", "status"
  printf "%-21s %8.3f %8.3f %10.1f %10.1f %7d\n", "start-up (1 epoch)", sw, sc, (sc > 0 ? b / 1e6 / sc : 0), sr / 1024, ss
  printf "%-21s %8.3f %8.3f %10s %10.1f %7d\n", "1-day run (86400)", w1, c1, "", r1 / 1024, s1
  printf "%-21s %8.3f %8.3f %10s %10.1f %7d\n", "30-day run (2592000)", w30, c30, "", r30 / 1024, s30
  dc = c30 - c1; dw = w30 - w1
  printf "marginal (cpu)        %10.0f epochs/s (%.3f us per epoch)\n", (dc > 0 ? (n30 - n1) / dc : 0), dc * 1e6 / (n30 - n1)
  printf "marginal (wall)       %10.0f epochs/s\n", (dw > 0 ? (n30 - n1) / dw : 0)
  printf "extra memory 30d - 1d %10.1f MiB\n", (r30 - r1) / 1024
}'
