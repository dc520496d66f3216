"""Azimuth, elevation and range of TLE satellites against Skyfield over a day, with the
same constants (SGP4 WGS-84, the station ellipsoid) and the same Earth orientation."""
import numpy as np
import pytest
from sgp4.api import WGS84, Satrec
from skyfield.api import EarthSatellite
from skyfield.toposlib import Geoid

import navlo

ARCSEC_DEG = 1.0 / 3600.0
STATION = dict(longitude_deg=108.0, latitude_deg=30.0, altitude_m=20.0)
# The station ellipsoid of the library: a = 6378136.3 m, 1/f = 298.256415.
NAVLO_GEOID = Geoid("navlo", 6378136.3, 298.256415)


@pytest.mark.parametrize("satnum", [25544, 900, 28654])  # a low, a polar and a sun-synchronous orbit
def test_azimuth_elevation_range_match_skyfield_over_a_day(active_catalogue, timescale, satnum):
    tle = next(t for t in active_catalogue if t.satnum == satnum)
    mjd = 59476.0 + np.arange(0, 1440, 0.5) / 1440.0
    station = navlo.Station(**STATION)
    observed = navlo.observe(station, tle, mjd, "radar", min_elevation_deg=-90.0, sunlit_required=False)
    azimuth, elevation, range_km = observed.values[:, :3].T

    satellite = EarthSatellite(tle.line1, tle.line2, tle.name, timescale)
    satellite.model = Satrec.twoline2rv(tle.line1, tle.line2, WGS84)
    site = NAVLO_GEOID.latlon(STATION["latitude_deg"], STATION["longitude_deg"], elevation_m=STATION["altitude_m"])
    days = np.floor(mjd)
    t = timescale.utc(1858, 11, 17.0 + days, 0, 0, (mjd - days) * 86400.0)
    alt, az, distance = (satellite - site).at(t).altaz()

    above = alt.degrees > -5.0  # the geometry that matters to an observer, and a margin
    assert above.sum() > 40
    d_az = (azimuth - az.degrees + 180.0) % 360.0 - 180.0
    d_az_on_sky = d_az * np.cos(np.radians(elevation))
    print(f"{satnum}: az {np.max(np.abs(d_az_on_sky[above])) * 3600:.3f}\" el {np.max(np.abs(elevation - alt.degrees)[above]) * 3600:.3f}\" range {np.max(np.abs(range_km - distance.km)[above]) * 1e3:.3f} m")
    assert np.max(np.abs(d_az_on_sky[above])) < ARCSEC_DEG
    assert np.max(np.abs(elevation - alt.degrees)[above]) < ARCSEC_DEG
    assert np.max(np.abs(range_km - distance.km)[above]) < 5e-3


def test_visibility_mask_follows_the_elevation_limit(active_catalogue, timescale):
    # The mask of a 10-degree limit (no Sun, Moon or shadow test) against Skyfield's elevations,
    # away from the limit by more than the agreement of the two (1 arcsec); visible_only keeps those rows.
    tle = next(t for t in active_catalogue if t.satnum == 25544)
    mjd = 59476.0 + np.arange(0, 1440, 0.5) / 1440.0
    station = navlo.Station(**STATION)
    observed = navlo.observe(station, tle, mjd, "azel", min_elevation_deg=10.0, sunlit_required=False)
    satellite = EarthSatellite(tle.line1, tle.line2, tle.name, timescale)
    satellite.model = Satrec.twoline2rv(tle.line1, tle.line2, WGS84)
    site = NAVLO_GEOID.latlon(STATION["latitude_deg"], STATION["longitude_deg"], elevation_m=STATION["altitude_m"])
    days = np.floor(mjd)
    alt, _, _ = (satellite - site).at(timescale.utc(1858, 11, 17.0 + days, 0, 0, (mjd - days) * 86400.0)).altaz()
    clear = np.abs(alt.degrees - 10.0) > 1e-3
    assert observed.visible.sum() > 20
    np.testing.assert_array_equal(observed.visible[clear], (alt.degrees >= 10.0)[clear])
    only = navlo.observe(station, tle, mjd, "azel", min_elevation_deg=10.0, sunlit_required=False, visible_only=True)
    np.testing.assert_array_equal(only.mjd_utc, mjd[observed.visible])
    np.testing.assert_array_equal(only.values, observed.values[observed.visible])
