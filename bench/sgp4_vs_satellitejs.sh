#!/usr/bin/env bash
# Times the same catalogue work with npm's satellite.js and with this project's
# SGP4 (bench/sgp4_bench, BM_Sgp4WholeCatalogueOneDayOfMinutes) in one run and
# prints the ratio of the CPU time per propagation (ours / satellite.js).
# Work: every object of the catalogue, element set read and model started, then
# 1440 one-minute steps; one core each.
#
# Usage: bench/sgp4_vs_satellitejs.sh [BUILD_FOLDER] [CATALOGUE]
#   BUILD_FOLDER  build folder holding bench/sgp4_bench (default: build)
#   CATALOGUE     three-line catalogue (default: ../shared/data/tle/active.txt)
# Needs node and npm; installs satellite.js into bench/satellitejs/node_modules
# (git-ignored) when it is missing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build}"
catalogue="${2:-$root/../shared/data/tle/active.txt}"
bench="$build/bench/sgp4_bench"

[ -x "$bench" ] || { echo "missing $bench: build the target sgp4_bench first" >&2; exit 1; }
[ -f "$catalogue" ] || { echo "missing catalogue $catalogue" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are needed" >&2; exit 1; }

if [ ! -d "$here/satellitejs/node_modules/satellite.js" ]; then
  echo "Installing satellite.js into bench/satellitejs/node_modules ..."
  (cd "$here/satellitejs" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi

js_json="$(node "$here/satellitejs/catalogue_day.mjs" "$catalogue" 3)"
ours_json="$(NAVLO_TLE_CATALOGUE="$catalogue" "$bench" --benchmark_filter=WholeCatalogue \
             --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null)"

python3 - "$js_json" "$ours_json" <<'PY'
import json, sys
js = json.loads(sys.argv[1])
ours = json.loads(sys.argv[2])
rates = [b["items_per_second"] for b in ours["benchmarks"] if b.get("aggregate_name") in ("mean", "median")]
ours_rate = max(rates) if rates else ours["benchmarks"][0]["items_per_second"]
js_rate = js["propagationsPerSecond"]
ratio = js_rate / ours_rate
print(f"objects: {js['objects']}, propagations per round: {js['propagations']}")
print(f"satellite.js : {1e9 / js_rate:8.1f} ns per propagation ({js_rate / 1e6:.2f} M/s, CPU time)")
print(f"navlo SGP4   : {1e9 / ours_rate:8.1f} ns per propagation ({ours_rate / 1e6:.2f} M/s, CPU time)")
print(f"ratio (ours / satellite.js time per propagation): {ratio:.3f}  (target: at most 0.5)")
PY
