#!/usr/bin/python3
"""Peer of the observation program's one-day job in vectorised numpy + pyerfa.

The same computation as `observation ts 1 te lon lat alt 16 minEle sun moon eph out`
(optical azimuth and elevation, every second): the ephemeris text read, the
satellite interpolated at every epoch (four-record Lagrange), the J2000 -> ITRF
rotation (ERFA's IAU 1976/1980 precession-nutation, GMST 1982 plus the equation
of the equinoxes, polar motion taken as zero), azimuth and elevation at the
site, the elevation limit, the Sun and Moon distance limits (ERFA epv00 and
moon98), the satellite in sunlight (cylindrical shadow), and the visible rows
written. Every step is one array operation over all epochs, as a numpy user
would write it.

Usage: observation_numpy_peer.py ts te lon lat alt minEle sunDeg moonDeg eph out
Prints the time of the whole job in seconds (reading included, interpreter
start-up and imports excluded: wall time, or processor time when the
environment variable PEER_CPU is set) and the number of rows written.
"""
import os
import sys
import time

import erfa
import numpy as np


def main():
    ts, te, lon, lat, alt, min_ele, sun_deg, moon_deg = map(float, sys.argv[1:9])
    eph_name, out_name = sys.argv[9], sys.argv[10]
    clock = time.process_time if os.environ.get("PEER_CPU") else time.perf_counter
    start = clock()

    with open(eph_name, "rb") as f:
        table = np.fromstring(f.read().decode(), sep=" ").reshape(-1, 8)
    rec_mjd = table[:, 0] + table[:, 1] / 86400.0
    rec_pos = table[:, 2:5]

    n = int((te - ts) * 86400.0 / 1.0)
    mjd = ts + np.arange(n) / 86400.0
    # Four-record Lagrange interpolation on equally spaced records.
    h = rec_mjd[1] - rec_mjd[0]
    o = np.clip(np.floor((mjd - rec_mjd[0]) / h).astype(np.int64), 1, len(rec_mjd) - 3)
    u = (mjd - rec_mjd[o]) / h
    w = np.stack([-u * (u - 1) * (u - 2) / 6, (u + 1) * (u - 1) * (u - 2) / 2,
                  -(u + 1) * u * (u - 2) / 2, (u + 1) * u * (u - 1) / 6], axis=1)
    sat = sum(w[:, k:k + 1] * rec_pos[o - 1 + k] for k in range(4))  # km, J2000

    # J2000 -> ITRF: W R3(GAST) N P with ERFA's 1976/1980 models (UT1 = UTC,
    # no polar motion: the epochs lie beyond the Earth-orientation table).
    jd1 = np.full(n, 2400000.5)
    tt = mjd + 69.184 / 86400.0
    npm = erfa.pnm80(jd1, tt)
    gast = erfa.gmst82(jd1, mjd) + erfa.eqeq94(jd1, tt)
    c, s = np.cos(gast), np.sin(gast)
    r = np.einsum("nij,nj->ni", npm, sat)
    itrf = np.stack([c * r[:, 0] + s * r[:, 1], -s * r[:, 0] + c * r[:, 1], r[:, 2]], axis=1)

    site = erfa.gd2gc(1, np.radians(lon), np.radians(lat), alt) / 1000.0  # km
    sl, cl, sp, cp = np.sin(np.radians(lon)), np.cos(np.radians(lon)), np.sin(np.radians(lat)), np.cos(np.radians(lat))
    d = itrf - site
    north = -sp * cl * d[:, 0] - sp * sl * d[:, 1] + cp * d[:, 2]
    east = -sl * d[:, 0] + cl * d[:, 1]
    up = cp * cl * d[:, 0] + cp * sl * d[:, 1] + sp * d[:, 2]
    elevation = np.arcsin(up / np.linalg.norm(d, axis=1))
    azimuth = np.mod(np.arctan2(east, north), 2 * np.pi)
    keep = elevation >= np.radians(min_ele)

    # Sun and Moon (geocentric, J2000 axes) at the kept epochs; the station's
    # inertial position from the transposed rotation.
    idx = np.nonzero(keep)[0]
    earth_helio, _ = erfa.epv00(jd1[idx], tt[idx])
    sun = -earth_helio["p"] * 149597870.7
    moon = erfa.moon98(jd1[idx], tt[idx])["p"] * 149597870.7
    ci, si = c[idx], s[idx]
    site_tod = np.stack([ci * site[0] - si * site[1], si * site[0] + ci * site[1], np.full(len(idx), site[2])], axis=1)
    station = np.einsum("nji,nj->ni", npm[idx], site_tod)
    to_sat = sat[idx] - station
    def angle_from(body):
        v = body - station
        return np.arccos(np.sum(to_sat * v, axis=1) / (np.linalg.norm(to_sat, axis=1) * np.linalg.norm(v, axis=1)))
    ok = (angle_from(sun) > np.radians(sun_deg)) & (angle_from(moon) > np.radians(moon_deg))
    sun_dir = sun / np.linalg.norm(sun, axis=1)[:, None]
    along = np.sum(sat[idx] * sun_dir, axis=1)
    across = np.linalg.norm(sat[idx] - along[:, None] * sun_dir, axis=1)
    ok &= (along > 0) | (across > 6378.1363)
    rows = idx[ok]

    day = np.floor(mjd[rows])
    sec = (mjd[rows] - day) * 86400.0
    np.savetxt(out_name, np.column_stack([day, sec, np.degrees(azimuth[rows]), np.degrees(elevation[rows])]),
               fmt=["%7.0f", "%12.3f", "%12.5f", "%12.5f"])
    elapsed = clock() - start
    print(f"{elapsed:.4f} {len(rows)}")


if __name__ == "__main__":
    main()
