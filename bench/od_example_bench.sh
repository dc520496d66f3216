#!/bin/sh
# Times the whole orbit-determination example (scenario observations, then
# the estimation from perturbed elements), RUNS times (default 3).
#   bench/od_example_bench.sh [BUILD_FOLDER]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/w"
ln -s "$build/run/NAVLO" "$work/w/NAVLO"
cd "$work/w"
scenario="$root/examples/scenario"
"$build/scenario" "$scenario/object_satelliteScenario.txt" "$scenario/object_satellites.txt" \
    "$scenario/object_stations.txt" "$scenario/object_accesses.txt" > /dev/null
i=0
while [ $i -lt "$runs" ]; do
    start=$(date +%s.%N)
    "$build/orbit_determination" "$scenario/object_satelliteScenario.txt" "$root/examples/od/object_satellites.txt" \
        "$scenario/object_stations.txt" "$scenario/object_accesses.txt" "$root/examples/od/OD_settings.txt" > od.log
    end=$(date +%s.%N)
    iterations=$(grep -c "o_o iteration" od.log)
    echo "orbit_determination example: $(echo "$end - $start" | bc) s wall, $((iterations - 1)) iterations"
    i=$((i + 1))
done
