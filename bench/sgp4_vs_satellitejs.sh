#!/usr/bin/env bash
# Times the same catalogue work with npm's satellite.js (its JavaScript sgp4 and
# its WebAssembly bulk propagator) and with this project's SGP4 (bench/sgp4_bench:
# the scalar model, BM_Sgp4WholeCatalogueOneDayOfMinutes, and the batch in SIMD
# lanes on one and two threads, BM_Sgp4BatchWholeCatalogueOneDayOfMinutes) in one
# run, and prints every figure against its peer.
# Work: every object of the catalogue, element set read and model started, then
# 1440 one-minute steps. CPU time per propagation on one core; the two-thread
# figure is wall time against the one-thread wall time (on a loaded machine the
# wall times are noisy: repeat the run).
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

# Peak resident memory of each process (KiB), from /usr/bin/time.
rss="$(mktemp -d)"
trap 'rm -rf "$rss"' EXIT
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
js_json="$(/usr/bin/time -f %M -o "$rss/js" node "$here/satellitejs/catalogue_day.mjs" "$catalogue" 3)"
bulk_json="$(/usr/bin/time -f %M -o "$rss/bulk" node "$here/satellitejs/catalogue_day_bulk.mjs" "$catalogue" 3)"
ours_json="$(NAVLO_TLE_CATALOGUE="$catalogue" /usr/bin/time -f %M -o "$rss/ours" "$bench" \
             --benchmark_filter='WholeCatalogue' --benchmark_repetitions=3 --benchmark_format=json 2>/dev/null)"
echo "peak RSS: satellite.js $(cat "$rss/js") KiB, its bulk propagator $(cat "$rss/bulk") KiB, sgp4_bench $(cat "$rss/ours") KiB"

/usr/bin/python3 - "$js_json" "$bulk_json" "$ours_json" <<'PY'
import json, sys
js = json.loads(sys.argv[1])
bulk = json.loads(sys.argv[2])
ours = json.loads(sys.argv[3])

def ns_per_propagation(prefix, field):
    runs = [b for b in ours["benchmarks"] if b.get("run_type") == "iteration" and b["name"].startswith(prefix)]
    if not runs:
        return None
    # time per iteration / propagations per iteration; items_per_second is per real or CPU time
    rates = []
    for b in runs:
        propagations_per_iteration = b["items_per_second"] * (b["real_time"] if "real_time" in b["name"] else b["cpu_time"]) / 1e3
        rates.append(b[field] * 1e6 / propagations_per_iteration)  # ms -> ns
    return min(rates)

scalar = ns_per_propagation("BM_Sgp4WholeCatalogueOneDayOfMinutes", "cpu_time")
batch1 = ns_per_propagation("BM_Sgp4BatchWholeCatalogueOneDayOfMinutes/threads:1/kernel:2", "cpu_time") \
    or ns_per_propagation("BM_Sgp4BatchWholeCatalogueOneDayOfMinutes/threads:1", "cpu_time")
wall1 = ns_per_propagation("BM_Sgp4BatchWholeCatalogueOneDayOfMinutes/threads:1", "real_time")
wall2 = ns_per_propagation("BM_Sgp4BatchWholeCatalogueOneDayOfMinutes/threads:2", "real_time")
labels = {b.get("label") for b in ours["benchmarks"] if b["name"].startswith("BM_Sgp4Batch")}
js_ns = 1e9 / js["propagationsPerSecond"]
bulk_ns = 1e9 / bulk["propagationsPerSecond"]
print(f"objects: {js['objects']}, propagations per round: {js['propagations']}; CPU time per propagation, best of 3")
print(f"satellite.js sgp4 (JavaScript)      : {js_ns:8.1f} ns  ({1e3 / js_ns:6.2f} M/s)")
print(f"satellite.js bulk (WebAssembly)     : {bulk_ns:8.1f} ns  ({1e3 / bulk_ns:6.2f} M/s)")
print(f"navlo scalar SGP4                   : {scalar:8.1f} ns  ({1e3 / scalar:6.2f} M/s)"
      f"  {js_ns / scalar:5.2f}x satellite.js, {bulk_ns / scalar:5.2f}x its bulk propagator")
print(f"navlo batch SGP4, one core ({', '.join(sorted(l for l in labels if l))}): {batch1:8.1f} ns  ({1e3 / batch1:6.2f} M/s)"
      f"  {bulk_ns / batch1:5.2f}x the bulk propagator (target >= 10), {scalar / batch1:5.2f}x the scalar model;"
      f" target >= 30 M/s")
if wall1 and wall2:
    print(f"navlo batch SGP4, two threads       : {wall1 / wall2:5.2f}x one thread in wall time (target >= 1.8)")
PY
