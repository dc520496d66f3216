#!/usr/bin/env python3
"""Simulated tracking with noise, then a batch orbit determination from a wrong first guess.

1. The true orbit: a low orbit propagated numerically (8x8 gravity field) over a day.
2. Noisy observations: right ascension and declination from one station (1 arcsec noise),
   range and range rate from another (10 m, 1 cm/s), at their visible epochs.
3. The estimation: the orbit-determination run of the library, started from elements 3 km
   higher and 0.02 degrees ahead (4 km off), with the observation files written here.
4. The estimated orbit against the truth.

    examples/python/noisy_orbit_determination.py [WORK_FOLDER]
"""
import sys
import tempfile
from pathlib import Path

import numpy as np

import navlo

GM = 398600.4415  # km^3/s^2
EPOCH = 59476.0   # 2021-09-19 00:00 UTC
TRUE_ELEMENTS = (6878.1363, 0.0010, 97.4, 30.0, 89.0, 1.0)    # a km, e, i, RAAN, omega, M deg
FIRST_GUESS = (6881.1363, 0.0010, 97.42, 30.02, 89.0, 1.02)
FORCE_MODEL = "8 1 0 0 0 0 0 0 0"  # gravity order, tesseral on, no third bodies, SRP or drag
STATIONS = [(1, "Beijing", 116.3, 40.0, 50.0), (2, "Kashi", 76.0, 39.5, 1300.0)]


def kepler_to_state(a, e, i, raan, argp, mean_anomaly):
    i, raan, argp, m = np.radians([i, raan, argp, mean_anomaly])
    eccentric = m
    for _ in range(30):
        eccentric = eccentric - (eccentric - e * np.sin(eccentric) - m) / (1 - e * np.cos(eccentric))
    p = np.array([a * (np.cos(eccentric) - e), a * np.sqrt(1 - e * e) * np.sin(eccentric), 0.0])
    r = a * (1 - e * np.cos(eccentric))
    q = np.sqrt(GM * a) / r * np.array([-np.sin(eccentric), np.sqrt(1 - e * e) * np.cos(eccentric), 0.0])
    rotation = (rz(-raan) @ rx(-i) @ rz(-argp))
    return np.concatenate([rotation @ p, rotation @ q])


def rx(angle):
    c, s = np.cos(angle), np.sin(angle)
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])


def rz(angle):
    c, s = np.cos(angle), np.sin(angle)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


work = Path(sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="navlo-od-"))
(work / "files" / "output" / "obsData").mkdir(parents=True, exist_ok=True)

# %% 1. The truth.
times = EPOCH + np.arange(1441) * 60.0 / 86400.0
truth = navlo.propagate(EPOCH, kepler_to_state(*TRUE_ELEMENTS), times, gravity_order=8, tesseral=True)
satellite = navlo.Satellite.from_states(times, truth, "LEO-1")

# %% 2. Noisy observations at the visible epochs.
rng = np.random.default_rng(2021)
stations = {number: navlo.Station(lon, lat, alt, name) for number, name, lon, lat, alt in STATIONS}
radec = navlo.observe(stations[1], satellite, times[:-1], "radec", min_elevation_deg=10.0, sunlit_required=False)
ranging = navlo.observe(stations[2], satellite, times[:-1], "range_rate", min_elevation_deg=10.0,
                        sunlit_required=False)
radec = radec._replace(values=radec.values + rng.normal(0.0, 1.0 / 3600.0, radec.values.shape))
ranging = ranging._replace(values=ranging.values + rng.normal(0.0, [0.010, 1e-5], ranging.values.shape))
navlo.write_observation_file(work / "files/output/obsData/radec_Beijing.txt", radec)
navlo.write_observation_file(work / "files/output/obsData/range_Kashi.txt", ranging)
print(f"observations: {radec.visible.sum()} RA/Dec, {ranging.visible.sum()} range/range rate")

# %% 3. The estimation from the first guess.
(work / "scenario.txt").write_text(f"{EPOCH:.0f} 0.0\n60.0\n1440\n3\nPython example: one day at 60 s\n")
(work / "satellites.txt").write_text(
    "1\n1\nLEO-1\nMJD\n%.0f 0.0\nKepler\n%s\n0.0 0.02 2.2 0.02 15 130\n%s\n"
    % (EPOCH, " ".join(str(x) for x in FIRST_GUESS), FORCE_MODEL))
(work / "stations.txt").write_text("2\n" + "".join(f"{n}\n{name}\n{lon} {lat} {alt}\n"
                                                  for n, name, lon, lat, alt in STATIONS))
(work / "accesses.txt").write_text("2\n1 11 102 101 1 1\n2 17 102 101 1 2\n")  # number, type, from/to kinds, from/to indices
(work / "od_settings.txt").write_text(f"""sat_num = 1
sat_NO = 1
station_num = 2
station_NO = 1 2
access_num = 2
access_NO = 1 2
keyDrag = 0
keySRP = 0
method = batch
eph_ts = {EPOCH:.0f} 0.0
eph_step = 60.0
eph_nStep = 1440
obsDataFN_1_1 = files/output/obsData/radec_Beijing.txt
obsDataFN_2_1 = files/output/obsData/range_Kashi.txt
errStd_nsg1 = 5.0 0.05 0.05 0.001 0.001 0.5
errStd_amrDrag = 0.0
errStd_amrSRP = 0.0
""")
status, lines = navlo.run_orbit_determination(
    work, ["scenario.txt", "satellites.txt", "stations.txt", "accesses.txt", "od_settings.txt"])
print("\n".join(lines[-6:]))

# %% 4. The estimate against the truth.
estimate_times, estimate = navlo.read_ephemeris_file(work / "files/output/eph/sat_cartesian_LEO-1.txt")
difference = np.linalg.norm(estimate[:, :3] - truth[:len(estimate), :3], axis=1)
print(f"status {status}; first guess off by {np.linalg.norm(kepler_to_state(*FIRST_GUESS)[:3] - truth[0, :3]):.1f} km; "
      f"estimate within {difference.max() * 1000:.1f} m of the truth over the day")
print(f"work folder: {work}")
