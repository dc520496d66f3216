#!/usr/bin/env python3
"""Passes of a whole catalogue over several stations, spread over a Dask cluster.

The catalogue is cut into chunks; each task runs navlo.find_passes on one chunk
for every station (one compiled call), and the passes come back sorted by
catalogue number, station and rise, as one process would give them.

    examples/python/catalogue_passes_dask.py                        # local cluster, 2 workers
    examples/python/catalogue_passes_dask.py --scheduler tcp://host:8786
    examples/python/catalogue_passes_dask.py --limit 200 --hours 6 --csv passes.csv

Workers need navlo installed (scripts/setup.sh) and its data folder
(NAVLO_DATA_DIR or the installed copy).
"""
import argparse
import os
from pathlib import Path

import navlo

REPOSITORY = Path(__file__).resolve().parents[2]
DEFAULT_CATALOGUE = REPOSITORY.parent / "shared" / "data" / "tle" / "active.txt"
# (name, longitude deg, latitude deg, altitude m)
DEFAULT_STATIONS = [("Xian", 108.9, 34.3, 400.0), ("Kashi", 76.0, 39.5, 1300.0), ("Sanya", 109.5, 18.3, 20.0)]


def distributed_passes(client, tles, stations, start_mjd, end_mjd, chunk_size=50, **limits):
    """The passes of navlo.find_passes(tles, stations, start_mjd, end_mjd, **limits), computed in
    chunks of chunk_size objects on the workers of `client`."""
    chunks = [tles[i:i + chunk_size] for i in range(0, len(tles), chunk_size)]
    futures = client.map(navlo.find_passes, chunks, stations=stations, start_mjd=start_mjd, end_mjd=end_mjd,
                         pure=False, **limits)
    passes = [p for chunk in client.gather(futures) for p in chunk]
    passes.sort(key=lambda p: (p.satnum, p.station, p.rise_mjd))
    return passes


def start_client(scheduler=None, workers=2):
    """A client of the scheduler at `scheduler`, or of a new local cluster of `workers` processes."""
    from dask.distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler), None
    # Local workers inherit the environment: they use this process's data folder.
    os.environ.setdefault("NAVLO_DATA_DIR", navlo.data_folder())
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    return Client(cluster), cluster


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scheduler", help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="workers of the local cluster (default 2)")
    parser.add_argument("--catalogue", default=str(DEFAULT_CATALOGUE), help="three-line element catalogue")
    parser.add_argument("--limit", type=int, default=300, help="first N objects of the catalogue (0: all)")
    parser.add_argument("--start", type=float, default=59476.0, help="start of the span, UTC MJD")
    parser.add_argument("--hours", type=float, default=24.0, help="length of the span, hours")
    parser.add_argument("--min-elevation", type=float, default=10.0, help="minimum elevation, degrees")
    parser.add_argument("--csv", help="write the passes to this CSV file (needs pandas)")
    args = parser.parse_args()

    tles = navlo.read_tle_file(args.catalogue)
    if args.limit:
        tles = tles[:args.limit]
    stations = [navlo.Station(lon, lat, alt, name) for name, lon, lat, alt in DEFAULT_STATIONS]
    client, cluster = start_client(args.scheduler, args.workers)
    try:
        passes = distributed_passes(client, tles, stations, args.start, args.start + args.hours / 24.0,
                                    min_elevation_deg=args.min_elevation, sunlit_required=False)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print(f"{len(passes)} passes of {len(tles)} objects over {len(stations)} stations")
    for p in passes[:10]:
        print(f"  {p.satnum:6d} {p.satellite:24s} {p.station:6s} rise {navlo.mjd_to_iso(p.rise_mjd)[0]} "
              f"max {p.max_elevation_deg:5.1f} deg")
    if args.csv:
        navlo.passes_dataframe(passes).to_csv(args.csv, index=False)
        print(f"Pass table: {args.csv}")


if __name__ == "__main__":
    main()
