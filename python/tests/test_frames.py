"""Frame conversions against ERFA's matrices, and velocities against differenced positions."""
import erfa
import numpy as np
import pytest

import navlo

from conftest import eop_at

ARCSEC = np.pi / 648000.0
# Inside the data folder's EOP file, and after its end (the pole and UT1-UTC are then zero).
EPOCHS_UTC = [58849.25, 59475.6, 60808.0]
VECTORS = np.array([[7000.0, 0.0, 0.0], [0.0, 7000.0, 0.0], [0.0, 0.0, 7000.0], [-3000.0, 5000.0, 2000.0]])


def two_part(mjd_utc, seconds):
    return 2400000.5, mjd_utc + seconds / 86400.0


def erfa_matrix(frame, mjd_utc, eop_table):
    xp, yp, dut1 = (0.0, 0.0, 0.0) if mjd_utc > eop_table[-1, 0] else eop_at(eop_table, mjd_utc)
    tt = two_part(mjd_utc, navlo.offset_seconds([mjd_utc], "TT")[0])
    ut1 = two_part(mjd_utc, dut1)
    if frame == "MOD":
        return erfa.pmat76(*tt)
    if frame == "TOD":
        return erfa.pnm80(*tt)
    if frame == "TEME":
        # TEME: the true equator with the mean equinox, turned from true of date by the
        # equation of the equinoxes in its 1982 form, dpsi cos(eps0) (as SGP4 users take it).
        dpsi, _ = erfa.nut80(*tt)
        return erfa.rz(dpsi * np.cos(erfa.obl80(*tt)), erfa.pnm80(*tt))
    if frame == "WGS84":
        dpsi, deps = erfa.nut80(*tt)
        rpom = erfa.pom00(xp * ARCSEC, yp * ARCSEC, 0.0)
        gst = erfa.gmst82(*ut1) + erfa.eqeq94(*tt)
        return rpom @ erfa.rz(gst, erfa.pnm80(*tt))
    if frame == "ITRF":
        return erfa.c2t00b(*tt, *ut1, xp * ARCSEC, yp * ARCSEC)
    raise AssertionError(frame)


# (from, to, worst angle in radians): the J2000 -> WGS84 chain keeps the twenty largest
# nutation terms (documented within 2e-7 rad); the others follow the full models.
CASES = [
    ("J2000", "MOD", 1e-12),
    ("J2000", "TOD", 1e-11),
    ("J2000", "TEME", 1e-9),  # 0.13 mas from the 1982 equation of the equinoxes
    ("J2000", "WGS84", 2e-7),
    # Equinox-based IAU 2000B against ERFA's CIO-based form: 0.1 mas apart.
    ("GCRF", "ITRF", 1e-9),
]


@pytest.mark.parametrize("mjd_utc", EPOCHS_UTC)
@pytest.mark.parametrize("source,target,tolerance", CASES)
def test_positions_match_erfa_rotations(source, target, tolerance, mjd_utc, eop_table):
    matrix = erfa_matrix(target, mjd_utc, eop_table)
    times = np.full(len(VECTORS), mjd_utc)
    got = navlo.convert_frame(times, VECTORS, from_frame=source, to_frame=target)
    expected = VECTORS @ matrix.T
    assert np.max(np.abs(got - expected)) / 7000.0 < tolerance
    back = navlo.convert_frame(times, got, from_frame=target, to_frame=source)
    assert np.max(np.abs(back - VECTORS)) < 1e-9


@pytest.mark.parametrize("source,target", [("TEME", "WGS84"), ("J2000", "WGS84"), ("GCRF", "ITRF"), ("TEME", "J2000")])
def test_velocities_carry_the_frame_rotation(source, target):
    # A point moving uniformly in the source frame: its target-frame velocity is the time
    # derivative of its target-frame position (central difference over +-1 s).
    r0 = np.array([6000.0, -2500.0, 3000.0])
    v0 = np.array([1.5, 6.0, -3.0])
    t0 = 59475.6
    dt = 1.0
    times = t0 + np.array([-dt, dt]) / 86400.0
    ends = navlo.convert_frame(times, np.array([r0 - v0 * dt, r0 + v0 * dt]), from_frame=source, to_frame=target)
    _, v = navlo.convert_frame([t0], r0, v0, from_frame=source, to_frame=target)
    numeric = (ends[1] - ends[0]) / (2 * dt)
    assert np.max(np.abs(v[0] - numeric)) < 2e-6


def test_routes_that_do_not_meet_raise_the_library_error():
    with pytest.raises(navlo.NavloError, match="3019"):
        navlo.convert_frame([59475.0], [7000.0, 0.0, 0.0], from_frame="J2000", to_frame="ITRF")
