#!/usr/bin/env bash
# Reference outputs of the other programs: the README examples of scenario,
# orbit_determination, tle_ephemeris, passes and obs_to_tdm (console
# transcript, exit status and every file written), compared byte for byte
# between two builds, as bench/compare_reference_outputs.sh does for
# observation. Run `make` with a build you trust, change the programs, then
# `check` with the new build: any difference is listed and the script exits 1.
#
# Usage: bench/compare_program_outputs.sh make  REFDIR [build folder]
#        bench/compare_program_outputs.sh check REFDIR [build folder]
# (default build folder: <repo>/build, which must hold the programs,
# example_ephemeris and run/NAVLO/files).
set -euo pipefail

mode=${1:-}
refdir=${2:-}
[[ ($mode == make || $mode == check) && -n $refdir ]] || {
  sed -n '9,12p' "$0" >&2
  exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${3:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$build/run/NAVLO" NAVLO

# run NAME COMMAND...: console (stdout and stderr) and exit status of one run.
run() {
  local name=$1
  shift
  local status=0
  "$@" >"$work/out/$name.console" 2>&1 || status=$?
  echo "$status" >"$work/out/$name.status"
}
mkdir -p out
examples=$root/examples
"$build/example_ephemeris" satEph.txt >/dev/null

run scenario "$build/scenario" "$examples/scenario/object_satelliteScenario.txt" \
  "$examples/scenario/object_satellites.txt" "$examples/scenario/object_stations.txt" \
  "$examples/scenario/object_accesses.txt"
run orbit_determination "$build/orbit_determination" "$examples/scenario/object_satelliteScenario.txt" \
  "$examples/od/object_satellites.txt" "$examples/scenario/object_stations.txt" \
  "$examples/scenario/object_accesses.txt" "$examples/od/OD_settings.txt"
run passes "$build/passes" 60808 60809 108 30 20 10 60 45 ./satEph.txt --svg passes.svg --csv passes.csv
"$build/observation" 60808 30 60809 108 30 20 16 10 0 0 ./satEph.txt ./obsData.txt >/dev/null
run obs_to_tdm "$build/obs_to_tdm" ./obsData.txt ./obsData.tdm --station STATION1 --satellite SAT1
run tle_iss "$build/tle_ephemeris" "$examples/tle_ephemeris/catalogue.txt" 25544 0 1 30 iss_eph.txt
run tle_gps "$build/tle_ephemeris" "$examples/tle_ephemeris/catalogue.txt" 24876 59474.2 59475.2 60 gps_eph.txt
run tle_teme "$build/tle_ephemeris" "$examples/tle_ephemeris/catalogue.txt" 25544 0 0.2 60 iss_teme.txt --frame teme
run passes_bad "$build/passes" 60808 60809 108 95 20 10 60 45 ./satEph.txt
run tle_missing "$build/tle_ephemeris" "$examples/tle_ephemeris/catalogue.txt" 11111 0 1 30 none.txt

# Every file written (the runs' outputs), the inputs and links left out.
find . -type f ! -name satEph.txt ! -path './out/*' ! -path './NAVLO/*' | sort | while read -r f; do
  mkdir -p "out/files/$(dirname "$f")"
  cp "$f" "out/files/$f"
done
# The creation date of a TDM is the run's wall-clock time.
find out/files -name '*.tdm' -exec sed -i 's/^CREATION_DATE = .*/CREATION_DATE = (run time)/' {} +

if [[ $mode == make ]]; then
  rm -rf "$refdir"
  mkdir -p "$refdir"
  cp -r out/. "$refdir/"
  echo "reference outputs written to $refdir"
else
  if diff -r "$refdir" out >"$work/diff.txt"; then
    echo "program outputs identical to $refdir"
  else
    diff -rq "$refdir" out || true
    echo "program outputs differ from $refdir"
    exit 1
  fi
fi
