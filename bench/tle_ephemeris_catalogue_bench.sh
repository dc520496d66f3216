#!/usr/bin/env bash
# Times tle_ephemeris with NORAD "all" over the whole active catalogue of the
# shared data: one ephemeris file per object, one day from each object's
# epoch at STEP seconds (default 60 s: 1441 records per object), J2000. The
# same objects are run from the three-line TLE file and from the OMM CSV, JSON
# and XML files, so the figures compare the forms in the same run; a TEME run
# of the TLE file shows what the J2000 conversion costs. Reports per run the
# wall time, the processor time (user + system, which a busy machine inflates
# less), the objects and records written and the records per second of
# processor time. The TLE file is run on one thread and on two (--threads),
# with the speed-up and a check that both write the same files.
#
# Usage: bench/tle_ephemeris_catalogue_bench.sh [build folder] [step seconds]
#        (default: <repo>/build, 60)
# Needs the program tle_ephemeris, the data folder run/NAVLO/files (target
# navlo_data) and ../shared/data/{tle,omm}.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
step=${2:-60}
program=$build/tle_ephemeris
data=$(cd "$here/../.." && pwd)/shared/data
[[ -x $program ]] || { echo "missing $program: build the target tle_ephemeris first" >&2; exit 1; }
[[ -d $build/run/NAVLO/files ]] || { echo "missing $build/run/NAVLO/files: build navlo_data first" >&2; exit 1; }
[[ -f $data/omm/active.csv && -f $data/tle/active.txt ]] || { echo "missing $data/{tle,omm}" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build/run/NAVLO" "$work/NAVLO"
cd "$work"

run() {  # label, catalogue, extra options
  local label=$1 catalogue=$2
  shift 2
  rm -rf out
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$program" "$catalogue" all 0 1 "$step" out "$@" > console.txt ||
    { tail -5 console.txt >&2; }
  read -r wall user system rss < time.txt
  local files records
  files=$(find out -name '*.txt' | wc -l)
  records=$(cat out/*.txt | wc -l)
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$system" -v f="$files" -v r="$records" -v m="$rss" 'BEGIN {
    cpu = u + s
    printf "%-22s wall %7.2f s  cpu %7.2f s  peak RSS %7d KiB  %5d files  %9d records  %9.0f records/s cpu\n", l, w, cpu, m, f, r, r / cpu
  }'
}

echo "tle_ephemeris all, one day at ${step} s per object ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
run "TLE, 1 thread" "$data/tle/active.txt" --threads 1
wallOne=$wall
mv out out-1
run "TLE, 2 threads" "$data/tle/active.txt" --threads 2
wallTwo=$wall
if diff -rq out-1 out > /dev/null; then same="the same"; else same="DIFFERENT"; fi
awk -v a="$wallOne" -v b="$wallTwo" -v same="$same" 'BEGIN {printf "two threads against one: %.2fx the speed (wall); files %s\n", a / b, same}'
rm -rf out-1
run "OMM CSV" "$data/omm/active.csv"
run "OMM JSON" "$data/omm/active.json"
run "OMM XML" "$data/omm/active.xml"
run "TLE, TEME of date" "$data/tle/active.txt" --frame teme
