#!/bin/sh
# Simulates realistic tracking of LEO-1 of the example scenario (noisy,
# light-time delayed, refracted optical and radar observations with a radar
# range bias, set on the access lines of object_accesses.txt) and fits it
# with the same measurement models, estimating the range bias.
#   examples/measurements/run_example.sh [BUILD_FOLDER] [WORK_FOLDER]
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/examples/example_common.sh"
scenario_files="$root/examples/scenario/object_satelliteScenario.txt"
stations="$root/examples/scenario/object_stations.txt"
# 1. realistic observations of the true orbit
"$build/scenario" "$scenario_files" "$root/examples/scenario/object_satellites.txt" "$stations" \
    "$here/object_accesses.txt" > scenario.log
grep "Measurement effects" scenario.log
cp files/output/eph/sat_cartesian_LEO-1.txt truth_LEO-1.txt
# 2. the fit from perturbed elements (examples/od/object_satellites.txt)
"$build/orbit_determination" "$scenario_files" "$root/examples/od/object_satellites.txt" "$stations" \
    "$here/object_accesses.txt" "$here/OD_settings.txt" > orbit_determination.log
grep "rms (all" orbit_determination.log | tail -1
grep -A1 "variance of unit weight" orbit_determination.log | tr -s ' \n' ' '; echo
grep "range bias" orbit_determination.log
# 3. the final orbit against the truth
print_largest_position_difference truth_LEO-1.txt files/output/eph/sat_cartesian_LEO-1.txt
echo " work folder: $work"
