"""SGP4 against python-sgp4: the verification set state by state, and whole-catalogue calls."""
import numpy as np
import pytest
from sgp4.api import WGS72, WGS84, Satrec, SatrecArray

import navlo


def verification_cases(path):
    """(line1, line2, start, stop, step minutes) of each case; line 2 carries the span after column 69."""
    lines = [line.rstrip("\n") for line in open(path) if line.strip() and not line.startswith("#")]
    cases = []
    for first, second in zip(lines[0::2], lines[1::2]):
        start, stop, step = (float(x) for x in second[69:].split()[:3])
        cases.append((first[:69], second[:69], start, stop, step))
    return cases


def test_verification_set_matches_python_sgp4(shared_data):
    cases = verification_cases(shared_data / "sgp4" / "SGP4-VER.TLE")
    assert len(cases) == 33
    worst_position = worst_velocity = 0.0
    compared = errored = 0
    for line1, line2, start, stop, step in cases:
        minutes = np.arange(start, stop + step / 2, step) if step else np.array([start])
        minutes = np.union1d(minutes, [stop])
        reference = Satrec.twoline2rv(line1, line2, WGS72)
        states, errors = navlo.sgp4_minutes(navlo.Tle(line1, line2), minutes, gravity="wgs72")
        for k, tsince in enumerate(minutes):
            code, r, v = reference.sgp4_tsince(tsince)
            if code != 0:
                # The model stops where python-sgp4 stops, with the same reason.
                assert errors[k] == code, (reference.satnum, tsince)
                errored += 1
                break
            assert errors[k] == 0, (reference.satnum, tsince, errors[k])
            position_error = np.max(np.abs(states[k, :3] - r))
            if abs(tsince) > 1e6:
                # Years of 720-minute resonance steps (case 20413 at 3.5 years) add up rounding:
                # 2.6e-8 km measured, 5e-12 of the radius.
                assert position_error < 5e-8, (reference.satnum, tsince, position_error)
                continue
            worst_position = max(worst_position, position_error)
            worst_velocity = max(worst_velocity, np.max(np.abs(states[k, 3:] - v)))
            compared += 1
    assert compared > 500 and errored >= 3
    assert worst_position < 1e-8, worst_position
    assert worst_velocity < 1e-11, worst_velocity


def test_catalogue_call_matches_python_sgp4_array(active_catalogue):
    # Every object of the active catalogue at a few binary-exact instants (MJD and JD alike).
    tles = active_catalogue
    mjd = 59476.0 + np.array([0.0, 0.25, 0.5, 1.0])
    states, errors = navlo.sgp4(tles, mjd, gravity="wgs84", with_errors=True)
    assert states.shape == (len(tles), 4, 6) and errors.shape == (len(tles), 4)
    reference = SatrecArray([Satrec.twoline2rv(t.line1, t.line2, WGS84) for t in tles])
    codes, r, v = reference.sgp4(np.full(4, 2400000.5) + np.floor(mjd), mjd - np.floor(mjd))
    np.testing.assert_array_equal(errors, codes)
    ok = codes == 0
    assert np.isnan(states[~ok]).all()
    # 2.0e-8 km measured at these instants for five objects (the same with the scalar model as with
    # the batch propagator the call uses); the verification set, through the same propagator, stays within 1e-8 km.
    assert np.max(np.abs(states[ok][:, :3] - r[ok])) < 3e-8
    assert np.max(np.abs(states[ok][:, 3:] - v[ok])) < 1e-10


def test_states_in_j2000_are_the_teme_states_rotated(active_catalogue):
    # The J2000 option rotates the same states: radius and speed are kept, the direction is not.
    tles = active_catalogue[:50]
    mjd = 59476.0 + np.arange(3) / 8.0
    teme = navlo.sgp4(tles, mjd)
    j2000 = navlo.sgp4(tles, mjd, frame="J2000")
    np.testing.assert_allclose(np.linalg.norm(j2000[..., :3], axis=-1), np.linalg.norm(teme[..., :3], axis=-1),
                               rtol=1e-13)
    expected = navlo.convert_frame(np.tile(mjd, len(tles)), teme[..., :3].reshape(-1, 3),
                                   from_frame="TEME", to_frame="J2000").reshape(len(tles), 3, 3)
    np.testing.assert_allclose(j2000[..., :3], expected, atol=1e-9)
    assert np.min(np.linalg.norm(j2000[..., :3] - teme[..., :3], axis=-1)) > 1.0


def test_element_set_fields_and_faults():
    line1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753"
    line2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"
    tle = navlo.Tle(line1, line2, "VANGUARD 1")
    assert (tle.satnum, tle.name) == (5, "VANGUARD 1")
    assert tle.inclination_deg == pytest.approx(34.2682) and tle.eccentricity == pytest.approx(0.1859667)
    assert tle.mean_motion_rev_per_day == pytest.approx(10.82419157)
    # Epoch 2000 day 179.78495062: MJD 51543 + 179.78495062.
    assert tle.epoch_mjd == pytest.approx(51543.0 + 179.78495062, abs=1e-9)
    for bad_line1, bad_line2, where in [
        (line1.replace("1 00005U", "3 00005U"), line2, "element line 1"),
        (line1, line2.replace("34.2682", "34.2x82"), "element line 2"),
        (line1, line2.replace("2 00005", "2 00006"), "element line"),
    ]:
        with pytest.raises(ValueError, match=where):
            navlo.Tle(bad_line1, bad_line2)
