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
# Then, each against its peer in the same run (processor time from
# `perf stat` task-clock where perf is present, best of RUNS runs):
#   start-up against reading the file (cat to /dev/null, from the page cache);
#   per epoch below the horizon: 30 days at a 1 s step minus the same span at
#                10 s (the same records read) with a minimum elevation of
#                89.9 deg (no epoch visible), over the extra epochs;
#   per visible epoch: a 20 000 km orbit (60 s records) seen at every epoch
#                (minimum elevation -90 deg, no Sun or Moon limit), 3 days at
#                1 s minus 3 days at 10 s, for types 16 (azimuth, elevation), 11 (right
#                ascension, declination) and 12 (radar: the range rate takes
#                the exact Earth-rotation matrix and its rate);
#   the one-day job (1 s, all limits on) against bench/observation_numpy_peer.py,
#                the same computation in vectorised numpy + pyerfa
#                (/usr/bin/python3 with Debian's python3-numpy and python3-erfa):
#                the peer's processor time of the job itself (its reading
#                included, interpreter start-up and imports not) and of its
#                whole process.
#
# Usage: bench/run_benchmark.sh [build folder] [runs]   (default: <repo>/build, 3)
# The build folder must hold the built programs `observation` and
# `example_ephemeris` and the data folder run/NAVLO/files (target navlo_data).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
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

# --- Against peers -----------------------------------------------------------
# cpu_ms CMD...: best processor time (ms) of $runs runs; sets best_cpu_ms and
# best_wall_ms (wall of the same run). The output files of the timed runs are
# removed before each run, outside the timing: a run that replaces the file of
# the run before pays for dropping that file's cached pages (about 2 ms for the
# 11 MB of a 3-day visible run here), work that belongs to neither run and that
# would otherwise enter the 1 s - 10 s differences below with the earlier run's
# size.
have_perf=0
if command -v perf > /dev/null && perf stat -x, -e task-clock true > /dev/null 2>&1; then have_perf=1; fi
cpu_ms() {
  best_cpu_ms="" best_wall_ms=""
  local r c w stat=$work/perf_stat.txt
  for ((r = 0; r < runs; r++)); do
    local t0 t1
    rm -f "$work/o.txt" "$work/ours.txt" "$work/peer.txt"
    t0=$(date +%s%N)
    if ((have_perf)); then
      perf stat -x, -e task-clock -o "$stat" "$@" > /dev/null 2>&1 || true
      c=$(awk -F, '/task-clock/ {print $1; exit}' "$stat")
    else
      /usr/bin/time -f "%U %S" -o "$stat" "$@" > /dev/null 2>&1 || true
      c=$(awk '{print ($1 + $2) * 1000}' "$stat")
    fi
    t1=$(date +%s%N)
    w=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e6}')
    if [[ -z $best_cpu_ms ]] || awk -v x="$c" -v y="$best_cpu_ms" 'BEGIN {exit !(x < y)}'; then
      best_cpu_ms=$c best_wall_ms=$w
    fi
  done
}

echo
echo "against peers: processor time, best of $runs runs (perf task-clock: $have_perf); $(uptime | sed 's/.*load/load/')"
cpu_ms cat "$eph"
read_cpu=$best_cpu_ms read_wall=$best_wall_ms
cpu_ms "$observation" $start 1 "$start.00002" 108 30 20 16 10 30 10 "$eph" "$work/o.txt"
startup_cpu_ms=$best_cpu_ms startup_wall_ms=$best_wall_ms
printf "%-40s %10s %10s\n" "" "cpu_ms" "wall_ms"
printf "%-40s %10.1f %10.1f\n" "read the file (cat > /dev/null)" "$read_cpu" "$read_wall"
printf "%-40s %10.1f %10.1f   target <= 20 ms\n" "start-up (one epoch)" "$startup_cpu_ms" "$startup_wall_ms"

# Per epoch: the same span (so the same records read) at 1 s and at 10 s.
cpu_ms "$observation" $start 10 $((start + 30)) 108 30 20 16 89.9 0 0 "$eph" "$work/o.txt"
below10=$best_cpu_ms
cpu_ms "$observation" $start 1 $((start + 30)) 108 30 20 16 89.9 0 0 "$eph" "$work/o.txt"
below1=$best_cpu_ms
awk -v a="$below10" -v b="$below1" 'BEGIN {
  printf "%-40s %10.1f ns per epoch   target <= 20 ns\n", "below the horizon (30 d LEO, 1 s - 10 s)", (b - a) * 1e6 / (30 * 86400 * 0.9) }'

meo=$work/meo.txt
"$ephemeris_tool" --start $((start - 1)).95 --end $((start + 3)).05 --step 60 --altitude 20000 --inclination 55 \
  "$meo" > /dev/null
for type in 16 11 12; do
  cpu_ms "$observation" $start 10 $((start + 3)) 108 30 20 $type -90 0 0 "$meo" "$work/o.txt"
  v10=$best_cpu_ms
  cpu_ms "$observation" $start 1 $((start + 3)) 108 30 20 $type -90 0 0 "$meo" "$work/o.txt"
  v1=$best_cpu_ms
  visible=$(($(wc -l < "$work/o.txt") - 5))
  awk -v a="$v10" -v b="$v1" -v t="$type" -v n="$visible" 'BEGIN {
    printf "%-40s %10.1f ns per epoch   target <= 200 ns (%d of 259200 epochs visible)\n",
      "visible epoch, 20 000 km, type " t " (1 s - 10 s)", (b - a) * 1e6 / (3 * 86400 * 0.9), n }'
done

peer=$here/observation_numpy_peer.py
if /usr/bin/python3 -c "import numpy, erfa" 2> /dev/null; then
  cpu_ms "$observation" $start 1 $((start + 1)) 108 30 20 16 10 30 10 "$eph" "$work/ours.txt"
  ours_cpu=$best_cpu_ms ours_wall=$best_wall_ms
  rows_ours=$(($(wc -l < "$work/ours.txt") - 5))
  cpu_ms /usr/bin/python3 "$peer" $start $((start + 1)) 108 30 20 10 30 10 "$eph" "$work/peer.txt"
  peer_cpu=$best_cpu_ms peer_wall=$best_wall_ms
  # The job alone, as the peer times it (processor time inside the script).
  job_best=""
  for ((r = 0; r < runs; r++)); do
    j=$(PEER_CPU=1 /usr/bin/python3 "$peer" $start $((start + 1)) 108 30 20 10 30 10 "$eph" "$work/peer.txt" | awk '{print $1 * 1000}')
    if [[ -z $job_best ]] || awk -v x="$j" -v y="$job_best" 'BEGIN {exit !(x < y)}'; then job_best=$j; fi
  done
  rows_peer=$(wc -l < "$work/peer.txt")
  printf "%-40s %10.1f %10.1f   (%d rows)\n" "one-day job, observation" "$ours_cpu" "$ours_wall" "$rows_ours"
  printf "%-40s %10.1f %10.1f   (%d rows)\n" "one-day job, numpy+pyerfa process" "$peer_cpu" "$peer_wall" "$rows_peer"
  printf "%-40s %10.1f\n" "one-day job, numpy+pyerfa job alone" "$job_best"
  awk -v o="$ours_cpu" -v p="$peer_cpu" -v j="$job_best" 'BEGIN {
    printf "%-40s %10.1fx (whole process), %.1fx (job alone)   target >= 200x\n", "observation against the peer", p / o, j / o }'
else
  echo "numpy+pyerfa peer skipped: /usr/bin/python3 lacks numpy or erfa (Debian python3-numpy, python3-erfa)"
fi
