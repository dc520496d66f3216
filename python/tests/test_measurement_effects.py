"""Measurement effects through the binding: light time against the geometry it stands for,
and reproducible Gaussian noise of the stated size."""
import numpy as np
import pytest

import navlo

C_KM_S = 299792.458
TIMES = 59476.0 + np.arange(0, 1440) / 1440.0


@pytest.fixture(scope="module")
def setting(active_catalogue):
    tle = next(t for t in active_catalogue if t.satnum == 25544)
    grid = 59475.99 + np.arange(0, 2940) / 2880.0
    return navlo.Station(108.0, 30.0, 20.0), navlo.Satellite.from_tle(tle, grid)


def test_light_time_range_is_the_distance_to_the_emission_position(setting):
    station, satellite = setting
    limits = dict(min_elevation_deg=10.0, sunlit_required=False)
    observed = navlo.observe(station, satellite, TIMES, "range", effects="--light-time", **limits)
    t = observed.mjd_utc[observed.visible]
    site = navlo.convert_frame(t, np.tile(station.position_km, (len(t), 1)), from_frame="WGS84", to_frame="J2000")
    delay = np.zeros(len(t))
    for _ in range(4):  # the light leaves the satellite `delay` seconds before it is received
        emitted = satellite.states(t - delay / 86400.0)[:, :3]
        distance = np.linalg.norm(emitted - site, axis=1)
        delay = distance / C_KM_S
    assert observed.visible.sum() > 10
    assert np.max(np.abs(observed.values[observed.visible, 0] - distance)) < 2e-3
    geometric = navlo.observe(station, satellite, TIMES, "range", **limits)
    assert np.max(np.abs(geometric.values[observed.visible, 0] - distance)) > 0.02  # the effect is there


def test_noise_has_the_stated_sigma_and_follows_the_seed(setting):
    station, satellite = setting
    limits = dict(min_elevation_deg=-90.0, sunlit_required=False)
    clean = navlo.observe(station, satellite, TIMES, "range", **limits).values[:, 0]
    noisy = [navlo.observe(station, satellite, TIMES, "range", effects=f"--noise range=10 --seed {seed}",
                           **limits).values[:, 0] for seed in (3, 3, 4)]
    errors_m = (noisy[0] - clean) * 1000.0
    assert abs(np.std(errors_m) - 10.0) < 1.0 and abs(np.mean(errors_m)) < 1.5
    np.testing.assert_array_equal(noisy[0], noisy[1])
    assert not np.allclose(noisy[0], noisy[2])
