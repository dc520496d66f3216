"""The numerical propagator against analytic motion, and the project's files read back."""
import numpy as np
import pytest

import navlo

GM = 398600.4415     # km^3/s^2, the library's
RE = 6378.1363       # km
J2 = 1.0826e-3       # of the gravity field to degree 2 (C20 = -4.8417e-4, unnormalised)


def kepler_state(r0, v0, dt):
    """Two-body state after dt seconds (elliptic orbit): Kepler's equation and the f and g functions."""
    r0, v0 = np.asarray(r0), np.asarray(v0)
    r = np.linalg.norm(r0)
    a = 1.0 / (2.0 / r - (v0 @ v0) / GM)
    n = np.sqrt(GM / a**3)
    e_cos, e_sin = 1.0 - r / a, (r0 @ v0) / np.sqrt(GM * a)
    e = np.hypot(e_cos, e_sin)
    anomaly0 = np.arctan2(e_sin, e_cos)
    mean = anomaly0 - e * np.sin(anomaly0) + n * dt
    anomaly = mean
    for _ in range(50):
        anomaly -= (anomaly - e * np.sin(anomaly) - mean) / (1.0 - e * np.cos(anomaly))
    de = anomaly - anomaly0
    f = 1.0 - a / r * (1.0 - np.cos(de))
    g = dt - (de - np.sin(de)) / n
    r1 = f * r0 + g * v0
    rn = np.linalg.norm(r1)
    fdot = -np.sqrt(GM * a) / (rn * r) * np.sin(de)
    gdot = 1.0 - a / rn * (1.0 - np.cos(de))
    return np.concatenate([r1, fdot * r0 + gdot * v0])


STATE = np.array([7000.0, 0.0, 0.0, 0.0, 7.5 / np.sqrt(2), 7.5 / np.sqrt(2)])


def test_point_mass_motion_is_keplerian():
    times = 59476.0 + np.linspace(0.05, 1.0, 20)
    states = navlo.propagate(59476.0, STATE, times, gravity_order=0)
    expected = np.array([kepler_state(STATE[:3], STATE[3:], (t - 59476.0) * 86400.0) for t in times])
    assert np.max(np.abs(states[:, :3] - expected[:, :3])) < 1e-5
    assert np.max(np.abs(states[:, 3:] - expected[:, 3:])) < 1e-8


def test_j2_turns_the_node_at_the_analytic_rate():
    # Secular node rate -3/2 n J2 (R/p)^2 cos i, taken here with the osculating a of the start
    # (a few km off the mean a): 0.5 % measured; a missing or doubled term is far off.
    times = 59476.0 + np.array([0.0, 10.0])
    states = navlo.propagate(59476.0, STATE, times, gravity_order=2)
    nodes = []
    for s in states:
        h = np.cross(s[:3], s[3:])
        nodes.append(np.arctan2(h[0], -h[1]))
    r, v2 = np.linalg.norm(STATE[:3]), STATE[3:] @ STATE[3:]
    a = 1.0 / (2.0 / r - v2 / GM)
    h = np.cross(STATE[:3], STATE[3:])
    e = np.linalg.norm(np.cross(STATE[3:], h) / GM - STATE[:3] / r)
    inclination = np.arccos(h[2] / np.linalg.norm(h))
    rate = -1.5 * np.sqrt(GM / a**3) * J2 * (RE / (a * (1 - e * e)))**2 * np.cos(inclination)
    drift = (nodes[1] - nodes[0] + np.pi) % (2 * np.pi) - np.pi
    assert drift == pytest.approx(rate * 10 * 86400.0, rel=1e-2)


def test_observation_and_ephemeris_files_read_back(tmp_path, active_catalogue):
    tle = next(t for t in active_catalogue if t.satnum == 25544)
    times = 59476.0 + np.arange(1440) / 1440.0
    station = navlo.Station(108.0, 30.0, 20.0)
    observed = navlo.observe(station, tle, times, "radar", min_elevation_deg=5.0, sunlit_required=False)
    path = tmp_path / "radar.txt"
    navlo.write_observation_file(path, observed)
    back = navlo.read_observation_file(path)
    kept = observed.visible
    assert back.obs_type == 12 and len(back.mjd_utc) == kept.sum() > 10
    # The file's fields: seconds to 1 ms, angles to 1e-5 deg, km to 1e-3, km/s to 1e-6.
    assert np.max(np.abs(back.mjd_utc - times[kept])) * 86400.0 < 1e-3
    assert (np.abs(back.values - observed.values[kept]) <= [6e-6, 6e-6, 6e-4, 6e-7]).all()

    tdm = tmp_path / "radar.tdm"
    lines = navlo.write_tdm(str(path), str(tdm), station="XIAN", satellite="ISS", creation_date="2021-09-20T00:00:00")
    text = tdm.read_text()
    assert lines == kept.sum()
    keywords = ("ANGLE_1", "ANGLE_2", "RANGE", "DOPPLER_INSTANTANEOUS")
    assert sum(line.split(" ")[0] in keywords for line in text.splitlines()) == 4 * kept.sum()
    ranges = [float(line.split()[-1]) for line in text.splitlines() if line.startswith("RANGE ")]
    np.testing.assert_allclose(ranges, back.values[:, 2], atol=1e-9)

    ephemeris = tmp_path / "eph.txt"
    states = navlo.sgp4(tle, times, frame="J2000")
    navlo.write_ephemeris_file(ephemeris, times, states)
    mjd, read_states = navlo.read_ephemeris_file(ephemeris)
    assert np.max(np.abs(mjd - times)) * 86400.0 < 1e-5
    np.testing.assert_allclose(read_states, states, atol=1e-6, rtol=0)
