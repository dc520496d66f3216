#!/usr/bin/env python3
"""Cost per item of the Python module's array calls against the C++ programs doing the
same work, on large arrays, in the same run; and one call over the whole active
catalogue x 1440 times.

    /usr/bin/python3 bench/python_array_calls.py [BUILD_FOLDER]

Pairs (each figure against its peer):
  SGP4 states in J2000 of one object at 1 s over a day: tle_ephemeris program (which
    also writes its file) against navlo.sgp4(tle, times, frame="J2000");
  radar observations of the example satellite at 1 s over a day: the observation
    program (writing its file) against navlo.observe(..., visible_only=True), which
    gives the same rows;
  SGP4 of the whole active catalogue x 1440 times in TEME: navlo.sgp4(catalogue, times)
    (the batch propagator) against the same call on the scalar model.
The program times are wall times of a whole run less the run's start-up (a run of one
record); the module's the best of three calls.
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

repo = Path(__file__).resolve().parents[1]
build = Path(sys.argv[1] if len(sys.argv) > 1 else repo / "build").resolve()
sys.path.insert(0, str(build / "python"))
import navlo  # noqa: E402

run_folder = build / "run"
catalogue = repo.parent / "shared" / "data" / "tle" / "active.txt"


def wall(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def best_of(call, repeat=3):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def report(name, items, program_seconds, module_seconds):
    program, module = program_seconds / items * 1e9, module_seconds / items * 1e9
    print(f"{name:44s} {items:9d} items  program {program:8.1f} ns/item  module {module:8.1f} ns/item  "
          f"ratio {module / program:5.2f}")


with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    os.symlink(run_folder / "NAVLO", work / "NAVLO")
    tles = navlo.read_tle_file(str(catalogue))
    tle = next(t for t in tles if t.satnum == 25544)
    start, end = 59476.0, 59477.0

    # SGP4 over a day at 1 s.
    items = 86401
    one = wall([build / "tle_ephemeris", catalogue, "25544", str(start), str(start), "1", "one.txt"], work)
    day = wall([build / "tle_ephemeris", catalogue, "25544", str(start), str(end), "1", "day.txt"], work)
    times = start + np.arange(items) / 86400.0
    module = best_of(lambda: navlo.sgp4(tle, times, frame="J2000"))
    report("SGP4, one object, J2000", items, max(day - one, 1e-9), module)

    # Radar observations of the example satellite over a day at 1 s.
    subprocess.run([build / "example_ephemeris", "satEph.txt"], cwd=work, check=True, stdout=subprocess.DEVNULL)
    args = ["108", "30", "20", "12", "10", "0", "0", "satEph.txt"]
    one = wall([build / "observation", "60808", "1", "60808.00002", *args, "obs1.txt"], work)
    day = wall([build / "observation", "60808", "1", "60809", *args, "obsday.txt"], work)
    satellite = navlo.Satellite.from_ephemeris_file(str(work / "satEph.txt"))
    station = navlo.Station(108, 30, 20)
    times = 60808.0 + np.arange(86400) / 86400.0
    module = best_of(lambda: navlo.observe(station, satellite, times, "radar", min_elevation_deg=10.0,
                                           sunlit_required=True, visible_only=True))
    rows = len(navlo.observe(station, satellite, times, "radar", visible_only=True).mjd_utc)
    report(f"observations type 12 ({rows} visible)", 86400, max(day - one, 1e-9), module)

    # The whole catalogue x 1440 times in one call (TEME): the batch propagator the call uses
    # against the scalar model over the same objects and times (python-sgp4 is no peer here:
    # Debian's build has no compiled accelerator, its array call is pure Python).
    times = start + np.arange(1440) / 1440.0
    seconds = best_of(lambda: navlo.sgp4(tles, times), repeat=2)
    states = navlo.sgp4(tles, times)
    scalar = best_of(lambda: navlo._navlo._sgp4(tles, times, "TEME", "wgs84", False, kernel="scalar"), repeat=2)
    count = states.shape[0] * states.shape[1]
    print(f"catalogue x 1440 times: one call, array {states.shape} {states.dtype}, {seconds:.2f} s "
          f"({seconds / count * 1e9:.0f} ns per state), "
          f"{np.isnan(states[..., 0]).any(axis=1).sum()} objects with model failures")
    print(f"{'SGP4 catalogue x 1440 (TEME), batch/scalar':44s} {count:9d} items  scalar  "
          f"{scalar / count * 1e9:8.1f} ns/item  batch  {seconds / count * 1e9:8.1f} ns/item  ratio {seconds / scalar:5.2f}")
