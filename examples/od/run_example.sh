#!/bin/sh
# Fits LEO-1 of the example scenario from perturbed initial elements.
#   examples/od/run_example.sh [BUILD_FOLDER] [WORK_FOLDER]
# BUILD_FOLDER holds the programs and run/NAVLO (default: build); the work
# folder (default: a fresh temporary folder) receives files/output/.
# With NOISE=1 Gaussian noise of 0.32" (angles), 10 m (range) and 12.4 mm/s
# (range rate), the same 1.57e-6 in canonical units, is added to the
# observation files first (tools/add_noise/add_noise.py). With STEP_CONTROL=pi
# the scenario and the fit use the propagator's fast mode (settings line
# "step_control = pi", docs/performance.md).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/examples/example_common.sh"
scenario_files="$root/examples/scenario/object_satelliteScenario.txt"
od_settings="$here/OD_settings.txt"
if [ -n "${STEP_CONTROL:-}" ]; then
    { cat "$scenario_files"; echo "step_control = $STEP_CONTROL"; } > scenario_settings.txt
    { cat "$od_settings"; echo "step_control = $STEP_CONTROL"; } > OD_settings.txt
    scenario_files="$work/scenario_settings.txt"
    od_settings="$work/OD_settings.txt"
fi
# 1. observations of the true orbits
"$build/scenario" "$scenario_files" "$root/examples/scenario/object_satellites.txt" \
    "$root/examples/scenario/object_stations.txt" "$root/examples/scenario/object_accesses.txt" > scenario.log
cp files/output/eph/sat_cartesian_LEO-1.txt truth_LEO-1.txt
if [ "${NOISE:-0}" = 1 ]; then
    obs=files/output/obsData
    python3 "$root/tools/add_noise/add_noise.py" --type 11 --seed 11 --angle-arcsec 0.32 \
        $obs/access_LEO-1_Beijing.txt $obs/noisy.txt && mv $obs/noisy.txt $obs/access_LEO-1_Beijing.txt
    python3 "$root/tools/add_noise/add_noise.py" --type 17 --seed 17 --distance-m 10 --velocity-mm-s 12.4 \
        $obs/access_LEO-1_MEO-1.txt $obs/noisy.txt && mv $obs/noisy.txt $obs/access_LEO-1_MEO-1.txt
fi
# 2. the estimation from the perturbed elements
"$build/orbit_determination" "$scenario_files" "$here/object_satellites.txt" \
    "$root/examples/scenario/object_stations.txt" "$root/examples/scenario/object_accesses.txt" \
    "$od_settings" | tee orbit_determination.log
# 3. the final orbit against the truth
print_largest_position_difference truth_LEO-1.txt files/output/eph/sat_cartesian_LEO-1.txt
echo " work folder: $work"
