"""OEM, SP3 and CPF files: round trips through the writers (the package's OEM writer, and SP3 and
CPF texts written here by hand from an analytic orbit), time systems against ERFA, and faults
raising NavloError with the reader's message."""
import erfa
import numpy as np
import pytest

import navlo

MU = 398600.4418  # km^3/s^2; only the analytic orbit's own consistency depends on it


def circular_orbit(mjd, radius_km=26560.0, inclination_deg=55.0, raan_deg=40.0):
    """Positions and velocities (km, km/s) of a circular orbit at MJDs (any inertial frame)."""
    n = np.sqrt(MU / radius_km ** 3)
    u = n * (np.asarray(mjd) - mjd[0]) * 86400.0
    i, o = np.radians(inclination_deg), np.radians(raan_deg)
    p = np.array([np.cos(o), np.sin(o), 0.0])
    q = np.array([-np.sin(o) * np.cos(i), np.cos(o) * np.cos(i), np.sin(i)])
    r = radius_km * (np.cos(u)[:, None] * p + np.sin(u)[:, None] * q)
    v = radius_km * n * (-np.sin(u)[:, None] * p + np.cos(u)[:, None] * q)
    return np.hstack([r, v])


def tai_minus_utc(mjd):
    return np.array([erfa.dat(*erfa.jd2cal(2400000.5, m)) for m in np.atleast_1d(mjd)])


# Epoch offsets of each time system from UTC (s), from ERFA; TDB - TT of the library's OEM
# reader is its seven-term series (within 2e-5 s of ERFA's full series, allowed for here).
OFFSETS = {
    "UTC": (lambda m: 0.0 * m, 1e-6),
    "TAI": (lambda m: tai_minus_utc(m), 1e-6),
    "TT": (lambda m: tai_minus_utc(m) + 32.184, 1e-6),
    "GPS": (lambda m: tai_minus_utc(m) - 19.0, 1e-6),
    "TDB": (lambda m: tai_minus_utc(m) + 32.184 + np.array([erfa.dtdb(2400000.5, x, 0, 0, 0, 0) for x in m]), 2e-5),
}


@pytest.mark.parametrize("time_system", sorted(OFFSETS))
def test_oem_round_trip_in_every_time_system(tmp_path, time_system):
    utc = 59001.0 + np.arange(12) * 300.0 / 86400.0
    states = circular_orbit(utc)
    offset, tolerance = OFFSETS[time_system]
    epochs = utc + offset(utc) / 86400.0
    day = np.floor(epochs)
    seconds = (utc - day) * 86400.0 + offset(utc)  # kept as two parts: nanoseconds survive
    path = tmp_path / f"orbit_{time_system}.oem"
    navlo.write_oem(path, day, states, seconds=seconds, time_system=time_system, object_name="TEST SAT",
                    object_id="2020-001A", interpolation_degree=5, creation_date="2025-01-01T00:00:00")
    (segment,) = navlo.read_oem(path)
    assert (segment.form, segment.object_name, segment.object_id, segment.frame, segment.time_system) == (
        "OEM", "TEST SAT", "2020-001A", "EME2000", time_system)
    assert (segment.interpolation, segment.interpolation_degree, len(segment)) == ("LAGRANGE", 5, 12)
    np.testing.assert_array_equal(segment.day, day.astype(np.int64))
    assert np.max(np.abs(segment.seconds - seconds)) < 1e-9  # nine decimals of the second
    np.testing.assert_array_equal(segment.states, states)  # the digits that give back each double
    back_utc, j2000 = segment.to_j2000()
    assert np.max(np.abs(back_utc - utc)) * 86400.0 < tolerance
    np.testing.assert_array_equal(j2000, states)


def test_oem_frames_read_back_into_j2000(tmp_path):
    # States written in the Earth-fixed frame (converted with the package) come back into J2000
    # through the reader's own route; GCRF differs from EME2000 by the frame bias, 23 mas at most.
    utc = 59001.0 + np.arange(8) * 600.0 / 86400.0
    states = circular_orbit(utc, radius_km=7000.0)
    itrf_r, itrf_v = navlo.convert_frame(utc, states[:, :3], states[:, 3:], from_frame="J2000", to_frame="WGS84")
    navlo.write_oem(tmp_path / "itrf.oem", utc, np.hstack([itrf_r, itrf_v]), frame="ITRF2014")
    navlo.write_oem(tmp_path / "gcrf.oem", utc, states, frame="gcrf")
    (itrf,), (gcrf,) = navlo.read_oem(tmp_path / "itrf.oem"), navlo.read_oem(tmp_path / "gcrf.oem")
    assert (itrf.frame, gcrf.frame) == ("ITRF", "GCRF")
    assert np.max(np.abs(itrf.to_j2000()[1][:, :3] - states[:, :3])) < 1e-6
    assert np.max(np.abs(itrf.to_j2000()[1][:, 3:] - states[:, 3:])) < 1e-9
    bias_km = np.linalg.norm(gcrf.to_j2000()[1][:, :3] - states[:, :3], axis=1)
    assert np.all(bias_km > 1e-4) and np.all(bias_km < 7000.0 * np.radians(0.025 / 3600.0))


def analytic_sp3_text(mjd0, count, step_s, coordinate_system, with_velocity):
    """An SP3-d text of two satellites on circular orbits, every `step_s`, GPS time."""
    utc = mjd0 + np.arange(count) * step_s / 86400.0
    orbits = {"G07": circular_orbit(utc), "G12": circular_orbit(utc, raan_deg=160.0)}
    y, mo, d, f = erfa.jd2cal(2400000.5, mjd0)
    lines = [f"#d{'V' if with_velocity else 'P'}{y:4d} {mo:2d} {d:2d}  0  0  0.00000000 {count:7d} ORBIT "
             f"{coordinate_system:5s} FIT  TEST",
             f"## 2108      0.00000000 {step_s:14.8f} {int(mjd0):5d} 0.0000000000000",
             "+    2   G07G12" + "  0" * 15]
    lines += ["+        " + "  0" * 17] * 4 + ["++       " + "  0" * 17] * 5
    lines += ["%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc",
              "%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc",
              "%f  1.2500000  1.025000000  0.00000000000  0.000000000000000",
              "%f  0.0000000  0.000000000  0.00000000000  0.000000000000000",
              "%i    0    0    0    0      0      0      0      0         0",
              "%i    0    0    0    0      0      0      0      0         0",
              "/* written by the package tests"]
    for k, t in enumerate(utc):
        seconds = (t - mjd0) * 86400.0
        lines.append(f"*  {y:4d} {mo:2d} {d:2d} {int(seconds // 3600):2d} {int(seconds % 3600 // 60):2d} "
                     f"{seconds % 60:11.8f}")
        for name, states in orbits.items():
            r, v = states[k, :3], states[k, 3:] * 1e4  # velocities in dm/s
            lines.append(f"P{name}{r[0]:14.6f}{r[1]:14.6f}{r[2]:14.6f}{12.5:14.6f}")
            if with_velocity:
                lines.append(f"V{name}{v[0]:14.6f}{v[1]:14.6f}{v[2]:14.6f}{0.0:14.6f}")
    lines.append("EOF")
    return "\n".join(lines) + "\n", utc, orbits


@pytest.mark.parametrize("with_velocity", [True, False])
def test_sp3_reads_back_the_analytic_orbit(tmp_path, with_velocity):
    text, utc, orbits = analytic_sp3_text(59001.0, 40, 900.0, "J2000", with_velocity)
    (tmp_path / "orbit.sp3").write_text(text)
    orbit = navlo.read_sp3(tmp_path / "orbit.sp3", "G12")
    assert (orbit.form, orbit.version, orbit.object_name, orbit.satellites) == ("SP3", "d", "G12", ["G07", "G12"])
    assert (orbit.coordinate_system, orbit.frame, orbit.time_system) == ("J2000", "EME2000", "GPS")
    assert len(orbit) == 40
    assert np.max(np.abs(orbit.mjd - utc)) * 86400.0 < 1e-6  # the epochs as written, GPS time
    assert np.max(np.abs(orbit.states[:, :3] - orbits["G12"][:, :3])) < 6e-7  # six decimals of km
    # Velocities: as written (dm/s, six decimals), or derived from the positions by the reader.
    tolerance = 1e-10 if with_velocity else 1e-6
    assert np.max(np.abs(orbit.states[:, 3:] - orbits["G12"][:, 3:])) < tolerance
    # Through to the satellite store: J2000 at UTC (GPS - UTC from ERFA), interpolated between records.
    satellite = navlo.Satellite.from_ephemeris_file(str(tmp_path / "orbit.sp3"), sp3_satellite="G07")
    gps_minus_utc = tai_minus_utc(utc[:1])[0] - 19.0
    t = utc[5:30] + 450.0 / 86400.0 - gps_minus_utc / 86400.0  # midway between records, UTC
    expected = circular_orbit(np.concatenate([utc[:1], utc[5:30] + 450.0 / 86400.0]))[1:]
    assert np.max(np.abs(satellite.states(t)[:, :3] - expected[:, :3])) < 2e-6


def test_cpf_reads_back_the_analytic_orbit(tmp_path):
    utc = 59001.0 + np.arange(30) * 120.0 / 86400.0
    states = circular_orbit(utc, radius_km=12270.0, inclination_deg=109.8)
    lines = ["H1 CPF  2  TST 2020 05 30 12  5151 01 testsat",
             "H2  7603901 1155  8820 2020 06 01 00 00 00 2020 06 01 00 58 00   120 1  2 0 0 1",
             "H9"]
    for t, s in zip(utc, states):
        day = int(np.floor(t))
        lines.append(f"10 0 {day} {(t - day) * 86400.0:13.6f}  0 {s[0] * 1e3:17.3f} {s[1] * 1e3:17.3f} {s[2] * 1e3:17.3f}")
    lines.append("99")
    (tmp_path / "pred.cpf").write_text("\n".join(lines) + "\n")
    prediction = navlo.read_cpf(tmp_path / "pred.cpf")
    assert (prediction.form, prediction.version, prediction.object_name) == ("CPF", "2", "testsat")
    assert (prediction.frame, prediction.time_system, len(prediction)) == ("EME2000", "UTC", 30)
    assert np.max(np.abs(prediction.mjd - utc)) * 86400.0 < 1e-6
    assert np.max(np.abs(prediction.states[:, :3] - states[:, :3])) < 6e-7  # millimetres written
    assert np.max(np.abs(prediction.states[:, 3:] - states[:, 3:])) < 1e-6  # derived from the positions


@pytest.mark.parametrize("reader,text,expected", [
    (navlo.read_oem, "CCSDS_OEM_VERS = 2.0\nCREATION_DATE = 2025-01-01T00:00:00\nORIGINATOR = X\nMETA_START\n"
     "OBJECT_NAME = A\nOBJECT_ID = B\nCENTER_NAME = EARTH\nREF_FRAME = NOWHERE\nTIME_SYSTEM = UTC\n"
     "START_TIME = 2020-06-01T00:00:00\nSTOP_TIME = 2020-06-01T00:10:00\nMETA_STOP\n", ["line 8", "REF_FRAME"]),
    (navlo.read_cpf, "H1 CPF  2  TST 2020 05 30 12  5151 01 testsat\nH9\n99\n", ["H2"]),
    (lambda p: navlo.read_sp3(p, "G30"), None, ["G30"]),
])
def test_faulty_files_raise_navlo_error_with_the_readers_message(tmp_path, reader, text, expected):
    path = tmp_path / "faulty.txt"
    path.write_text(text if text is not None else analytic_sp3_text(59001.0, 4, 900.0, "IGS14", False)[0])
    with pytest.raises(navlo.NavloError) as caught:
        reader(path)
    message = str(caught.value)
    assert "faulty.txt" in message, message
    for word in expected:
        assert word in message, message
    # The interpreter and the library go on.
    navlo.write_oem(tmp_path / "ok.oem", [59001.0, 59001.01], circular_orbit(np.array([59001.0, 59001.01])))
    assert len(navlo.read_oem(tmp_path / "ok.oem")[0]) == 2


def test_write_oem_refuses_bad_arguments(tmp_path):
    states = circular_orbit(np.array([59001.0, 59001.01]))
    for kwargs, words in [(dict(frame="B1950"), "unknown OEM frame"), (dict(time_system="UT1"), "unknown OEM time system"),
                          (dict(interpolation_degree=0), "interpolation_degree")]:
        with pytest.raises(ValueError, match=words):
            navlo.write_oem(tmp_path / "x.oem", [59001.0, 59001.01], states, **kwargs)
    with pytest.raises(ValueError, match="epochs must increase"):
        navlo.write_oem(tmp_path / "x.oem", [59001.01, 59001.0], states)
    with pytest.raises(ValueError, match="states"):
        navlo.write_oem(tmp_path / "x.oem", [59001.0, 59001.01], states[:, :3])
