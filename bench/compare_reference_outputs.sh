#!/usr/bin/env bash
# Reference outputs of the observation program: every printed result (console
# transcript, exit status and data file) of a fixed set of runs, compared byte
# for byte between two builds. Run `make` with a build you trust, change the
# program, then run `check` with the new build: any difference is listed and
# the script exits 1.
#
# Usage: bench/compare_reference_outputs.sh make  REFDIR [build folder]
#        bench/compare_reference_outputs.sh check REFDIR [build folder]
# (default build folder: <repo>/build). The build must hold the programs
# `observation` and `example_ephemeris` and the data folder run/NAVLO/files
# (target navlo_data). REFDIR is best kept outside the repository. Set
# NAVLO_DATA_ROOT to a folder holding NAVLO/files to run both builds on the
# same data files (the default is the build's own run/NAVLO).
#
# The runs: observation types 11 to 17 on a 20 000 km orbit (60 s records) and
# on a 500 km, 97 deg orbit (10 s records), inside the EOP table's span
# (2017-01-01 .. 2022-11-29, MJD 57754 .. 59912), across its end and after it,
# with the Sun and Moon limits off and on, two observer sites, a fractional
# start and an odd step; and long 1 s runs (several hundred thousand epochs).
set -euo pipefail

mode=${1:-}
refdir=${2:-}
[[ ($mode == make || $mode == check) && -n $refdir ]] || {
  sed -n '8,12p' "$0" >&2
  exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${3:-$here/../build}" && pwd)
observation=$build/observation
ephemeris_tool=$build/example_ephemeris
for f in "$observation" "$ephemeris_tool"; do
  [[ -x $f ]] || { echo "missing $f: build the targets observation and navlo_data first" >&2; exit 2; }
done
data_root=$(cd "${NAVLO_DATA_ROOT:-$build/run}" && pwd)
[[ -d $data_root/NAVLO/files ]] || { echo "missing $data_root/NAVLO/files: build navlo_data first" >&2; exit 2; }

mkdir -p "$refdir"
refdir=$(cd "$refdir" && pwd)
# All runs use the same relative names, so that the transcripts (which echo
# the file names) do not depend on where the runs are made.
work=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$data_root/NAVLO" "$work/NAVLO"
mkdir -p "$work/eph"

# Satellite ephemerides: name, then the options of example_ephemeris.
ephemerides=(
  "meo   --start 60807.95 --end 60809.05 --step 60"
  "leo   --start 60807.95 --end 60810.05 --step 10 --altitude 500 --inclination 97 --raan 40"
  "leoin --start 58999.95 --end 59001.05 --step 10 --altitude 500 --inclination 97 --raan 200"
  "leoend --start 59911.45 --end 59912.55 --step 10 --altitude 700 --inclination 51.6"
)
for entry in "${ephemerides[@]}"; do
  read -r name options <<< "$entry"
  # shellcheck disable=SC2086
  "$ephemeris_tool" $options "$work/eph/$name.txt" > /dev/null
done

# Runs: case name, ephemeris, then the ten numeric arguments.
cases=()
for type in 11 12 13 14 15 16 17; do
  cases+=("meo_off_$type meo 60808 30 60809 108 30 20 $type 10 0 0")
  cases+=("meo_on_$type meo 60808 30 60809 108 30 20 $type 10 30 10")
  cases+=("in_on_$type leoin 59000 5 59001 -60.5 -33.2 1500 $type 0 20 5")
  cases+=("in_off_$type leoin 59000.3 7.3 59000.9 13.4 52.1 80 $type 5 0 0")
  cases+=("end_on_$type leoend 59911.5 3 59912.5 108 30 20 $type 10 30 10")
  cases+=("leo_on_$type leo 60808.25 10 60809.75 -120 65 300 $type 10 40 15")
done
cases+=("long_16 leo 60808 1 60810 108 30 20 16 10 30 10")
cases+=("long_12 leo 60808 1 60810 -60.5 -33.2 1500 12 0 0 0")
cases+=("long_17 leo 60808.1 0.5 60808.9 13.4 52.1 80 17 -5 20 0")
cases+=("long_11 leo 60808 2 60810 108 30 20 11 10 30 10")
cases+=("none_16 meo 60808 30 60809 108 30 20 16 89.9 0 0")

status=0
for entry in "${cases[@]}"; do
  read -r name eph args <<< "$entry"
  rm -f "$work/out.txt"
  set +e
  # shellcheck disable=SC2086
  (cd "$work" && "$observation" $args "eph/$eph.txt" out.txt > console.txt 2>&1)
  code=$?
  set -e
  echo "exit status $code" >> "$work/console.txt"
  [[ -f $work/out.txt ]] || echo "(no data file)" > "$work/out.txt"
  if [[ $mode == make ]]; then
    cp "$work/console.txt" "$refdir/$name.console"
    cp "$work/out.txt" "$refdir/$name.data"
    printf '%-14s %8d data lines\n' "$name" "$(wc -l < "$work/out.txt")"
  else
    for kind in console data; do
      src=$work/console.txt
      [[ $kind == data ]] && src=$work/out.txt
      if ! cmp -s "$src" "$refdir/$name.$kind"; then
        echo "DIFFERS: $name.$kind"
        cmp "$src" "$refdir/$name.$kind" | head -1 || true
        status=1
      fi
    done
  fi
done
if [[ $mode == check ]]; then
  if [[ $status == 0 ]]; then echo "all ${#cases[@]} runs identical"; else echo "some runs differ"; fi
fi
exit $status
