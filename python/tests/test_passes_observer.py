"""The observer's pass options (darkness, brightness, the catalogue mode) against an independent
geometry: Skyfield's SGP4 satellite and station (same EOP, same ellipsoid) and ERFA's Sun."""
from pathlib import Path

import erfa
import numpy as np
import pytest
from sgp4.api import WGS84, Satrec
from skyfield.api import EarthSatellite
from skyfield.toposlib import Geoid

import navlo

ROOT = Path(__file__).resolve().parents[2]
CATALOGUE = ROOT / "examples" / "tle_ephemeris" / "catalogue.txt"
SITE = dict(longitude_deg=-77.0, latitude_deg=39.0, altitude_m=50.0)
START, END = 59474.0, 59477.0  # 2021-09-17 .. 2021-09-20 UTC
NAVLO_GEOID = Geoid("navlo", 6378136.3, 298.256415)
EARTH_RADIUS_KM = 6378.1363
AU_KM = 149597870.7


def iss():
    return next(t for t in navlo.read_tle_file(str(CATALOGUE)) if t.satnum == 25544)


class Sky:
    """Satellite, station and Sun in GCRS (km) at UTC MJDs: Skyfield and ERFA, not the package."""

    def __init__(self, tle, timescale):
        self.ts = timescale
        self.satellite = EarthSatellite(tle.line1, tle.line2, tle.name, timescale)
        self.satellite.model = Satrec.twoline2rv(tle.line1, tle.line2, WGS84)
        lat, lon, h = SITE["latitude_deg"], SITE["longitude_deg"], SITE["altitude_m"]
        self.site = NAVLO_GEOID.latlon(lat, lon, elevation_m=h)
        self.site_above = NAVLO_GEOID.latlon(lat, lon, elevation_m=h + 1000.0)

    def at(self, mjd):
        mjd = np.atleast_1d(mjd)
        days = np.floor(mjd)
        t = self.ts.utc(1858, 11, 17.0 + days, 0, 0, (mjd - days) * 86400.0)
        satellite = self.satellite.at(t).position.km.T
        station = self.site.at(t).position.km.T
        up = self.site_above.at(t).position.km.T - station
        up /= np.linalg.norm(up, axis=1)[:, None]
        sun = np.array([-erfa.epv00(2400000.5, tt)[0][0] * AU_KM for tt in t.tt - 2400000.5])
        return satellite, station, up, sun

    def geometry(self, mjd):
        """Elevation of the satellite and of the Sun (deg), shadow margin (km), range (km), phase angle (rad)."""
        satellite, station, up, sun = self.at(mjd)
        look = satellite - station
        rng = np.linalg.norm(look, axis=1)
        elevation = np.degrees(np.arcsin(np.sum(look * up, axis=1) / rng))
        sun_topo = sun - station
        sun_elevation = np.degrees(np.arcsin(np.sum(sun_topo * up, axis=1) / np.linalg.norm(sun_topo, axis=1)))
        sun_dir = sun / np.linalg.norm(sun, axis=1)[:, None]
        along = np.sum(satellite * sun_dir, axis=1)
        off_axis = np.linalg.norm(satellite - along[:, None] * sun_dir, axis=1)
        shadow = np.where(along >= 0.0, np.inf, off_axis - EARTH_RADIUS_KM)  # cylindrical shadow
        to_sun, to_observer = sun - satellite, station - satellite
        cosine = np.sum(to_sun * to_observer, axis=1) / (np.linalg.norm(to_sun, axis=1) * rng)
        return elevation, sun_elevation, shadow, rng, np.arccos(np.clip(cosine, -1.0, 1.0))


def magnitude(standard, rng, phase):
    return standard + 5.0 * np.log10(rng / 1000.0) - 2.5 * np.log10(np.sin(phase) + (np.pi - phase) * np.cos(phase))


def inside(intervals, mjd):
    return np.array([any(a <= t <= b for a, b in intervals) for t in mjd])


@pytest.fixture(scope="module")
def sky(timescale):
    return Sky(iss(), timescale)


def test_dark_sunlit_parts_agree_with_skyfield_and_erfa(sky):
    station = navlo.Station(**SITE, name="DC")
    passes = navlo.predict_passes(station, iss(), START, END, dark_sun_elevation_deg=-6.0)
    lit = navlo.predict_passes(station, iss(), START, END)
    observable = [part for p in passes for part in p.observable_mjd]
    assert len(lit) == len(passes) == 16
    # Darkness only takes away: the evening passes of 23:27 and 22:40 UTC, sunlit in a bright sky, go.
    evening = [p for p in lit if navlo.mjd_to_iso(p.rise_mjd)[0][11:16] in ("23:27", "22:40")]
    assert len(evening) == 2 and all(p.observable_mjd for p in evening)
    assert sum(bool(p.observable_mjd) for p in passes) == sum(bool(p.observable_mjd) for p in lit) - 2
    # Every 20 s over the three days: an instant clear of every limit by a margin (0.02 deg,
    # 2 km of shadow) is inside an observable part exactly when it passes all tests.
    mjd = np.arange(START, END, 20.0 / 86400.0)
    elevation, sun_elevation, shadow, _, _ = sky.geometry(mjd)
    clear = (np.abs(elevation - 10.0) > 0.02) & (np.abs(sun_elevation + 6.0) > 0.02) & (np.abs(shadow) > 2.0)
    expected = (elevation >= 10.0) & (sun_elevation <= -6.0) & (shadow > 0.0)
    assert expected[clear].sum() > 30  # some 15 minutes observable, sampled every 20 s
    np.testing.assert_array_equal(inside(observable, mjd[clear]), expected[clear])
    # The darkness edges: the Sun at -6 deg (0.01 deg covers the apparent-direction aberration).
    dark = navlo.dark_intervals(station, START, END, -6.0)
    assert len(dark) == 4  # from the start to dawn, two nights, dusk to the end
    edges = np.array([t for part in dark for t in part if START < t < END])
    assert np.max(np.abs(sky.geometry(edges)[1] + 6.0)) < 0.01


def test_brightest_magnitudes_and_the_magnitude_limit(sky):
    station = navlo.Station(**SITE)
    passes = navlo.predict_passes(station, iss(), START, END, standard_magnitude=-1.3)
    limited = navlo.predict_passes(station, iss(), START, END, standard_magnitude=-1.3, max_magnitude=-2.0)
    assert sum(np.isfinite(p.brightest_magnitude) for p in passes) >= 5
    for p, q in zip(passes, limited):
        if not p.observable_mjd:
            assert np.isnan(p.brightest_magnitude) and np.isnan(p.brightest_mjd)
            continue
        mjd = np.concatenate([np.arange(a, b, 1.0 / 86400.0) for a, b in p.observable_mjd])
        _, _, _, rng, phase = sky.geometry(mjd)
        m = magnitude(-1.3, rng, phase)
        assert abs(p.brightest_magnitude - m.min()) < 0.01, (p, p.brightest_magnitude, m.min())
        assert abs(p.brightest_mjd - mjd[np.argmin(m)]) * 86400.0 < 5.0
        # The limit keeps the parts at or brighter than -2.0, away from its crossings.
        clear = np.abs(m + 2.0) > 0.01
        np.testing.assert_array_equal(inside(q.observable_mjd, mjd[clear]), (m <= -2.0)[clear])


def test_diffuse_sphere_magnitude_analytic_cases():
    # Half lit at 1000 km: the standard magnitude; full phase: -2.5 log10(pi) brighter;
    # ten times the range: 5 magnitudes fainter; back-lit: never seen. Arrays broadcast.
    got = navlo.diffuse_sphere_magnitude(-1.3, [1000.0, 1000.0, 10000.0, 500.0], [90.0, 0.0, 90.0, 180.0])
    np.testing.assert_allclose(got[:3], [-1.3, -1.3 - 2.5 * np.log10(np.pi), 3.7], atol=1e-12)
    assert np.isinf(got[3]) and got[3] > 0
    assert navlo.diffuse_sphere_magnitude([[0.0], [1.0]], [1000.0, 2000.0], 90.0).shape == (2, 2)


def test_catalogue_mode_matches_each_object_and_skyfield(tmp_path, timescale):
    station = navlo.Station(**SITE)
    passes, failures = navlo.catalogue_passes(CATALOGUE, station, START, START + 1.0, objects=[25544, 33591, 99999],
                                              sunlit_required=False, standard_magnitude=0.0)
    assert failures[0][0] == 99999 and len(failures) == 1, failures
    assert {p.satnum for p in passes} == {25544, 33591}
    assert [p.number for p in passes] == list(range(1, len(passes) + 1))
    assert all(a.rise_mjd <= b.rise_mjd for a, b in zip(passes, passes[1:]))
    tles = {t.satnum: t for t in navlo.read_tle_file(str(CATALOGUE))}
    for satnum in (25544, 33591):
        mine = [p for p in passes if p.satnum == satnum]
        alone = navlo.predict_passes(station, tles[satnum], START, START + 1.0, sunlit_required=False)
        assert len(mine) == len(alone) and mine[0].satellite == tles[satnum].name.strip()
        # Rise and set at the 10-degree limit, and the culmination, in Skyfield's geometry.
        sky = Sky(tles[satnum], timescale)
        for p, q in zip(mine, alone):
            assert abs(p.rise_mjd - q.rise_mjd) * 86400.0 < 1e-3
            edges = [t for t, cut in ((p.rise_mjd, p.cut_at_start), (p.set_mjd, p.cut_at_end)) if not cut]
            assert np.max(np.abs(sky.geometry(np.array(edges))[0] - 10.0)) < 1e-3
            assert abs(sky.geometry(np.array([p.culmination_mjd]))[0][0] - p.max_elevation_deg) < 1e-3


def test_observer_limits_refuse_bad_values():
    station = navlo.Station(**SITE)
    for kwargs, words in [(dict(max_magnitude=3.0), "needs standard_magnitude"),
                          (dict(dark_sun_elevation_deg=-120.0), "dark_sun_elevation_deg"),
                          (dict(standard_magnitude=float("inf")), "standard_magnitude")]:
        with pytest.raises(ValueError, match=words):
            navlo.predict_passes(station, iss(), START, START + 0.1, **kwargs)
    with pytest.raises(ValueError, match="objects"):
        navlo.catalogue_passes(CATALOGUE, station, START, START + 0.1, objects=[0])
    with pytest.raises(navlo.NavloError, match="no_such_file"):
        navlo.catalogue_passes(ROOT / "no_such_file.txt", station, START, START + 0.1)
