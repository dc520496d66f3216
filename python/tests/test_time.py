"""Time scales against ERFA: leap seconds, TT, GPS time and TDB, ISO texts."""
import warnings

import erfa
import numpy as np
import pytest

import navlo

from conftest import eop_at

# UTC instants around leap seconds and across the years the data folder covers.
UTC_DATES = [
    (1999, 1, 1, 0.0), (2008, 12, 31, 0.999), (2009, 1, 1, 0.0), (2012, 6, 30, 0.9999),
    (2012, 7, 1, 0.0), (2015, 6, 30, 0.5), (2015, 7, 1, 1e-6), (2016, 12, 31, 0.99999),
    (2017, 1, 1, 0.0), (2021, 9, 17, 0.37), (2025, 5, 13, 0.25),
]


def erfa_mjd(year, month, day, fraction):
    jd1, jd2 = erfa.cal2jd(year, month, day)
    return jd2 + fraction


@pytest.mark.parametrize("year,month,day,fraction", UTC_DATES)
def test_offsets_from_utc_match_erfa_within_a_nanosecond(year, month, day, fraction):
    mjd = erfa_mjd(year, month, day, fraction)
    tai_minus_utc = erfa.dat(year, month, day, fraction)
    expected = {"TAI": tai_minus_utc, "TT": tai_minus_utc + 32.184, "GPS": tai_minus_utc - 19.0, "UTC": 0.0}
    for scale, seconds in expected.items():
        got = navlo.offset_seconds([mjd], scale)[0]
        assert abs(got - seconds) < 1e-9, (scale, got, seconds)


LEAP_DAYS = {(2008, 12, 31), (2012, 6, 30), (2015, 6, 30), (2016, 12, 31)}


def test_converted_mjds_agree_with_erfa_two_part_dates():
    # utctai/taitt with two-part dates keep nanoseconds; a float MJD resolves ~1.3 us near MJD 60000.
    # Days that end in a leap second are left out: ERFA spreads their fraction over 86401 s,
    # a float MJD counts 86400 s of the day.
    mjd = np.array([erfa_mjd(*d) for d in UTC_DATES if d[:3] not in LEAP_DAYS])
    tai1, tai2 = erfa.utctai(2400000.5, mjd)
    tt1, tt2 = erfa.taitt(tai1, tai2)
    got = navlo.convert_time(mjd, "UTC", "TT")
    assert np.max(np.abs(((got - (tt1 - 2400000.5)) - tt2) * 86400.0)) < 2e-6
    back = navlo.convert_time(got, "TT", "UTC")
    assert np.max(np.abs(back - mjd) * 86400.0) < 2e-6


def test_tdb_offsets_match_erfa_within_a_nanosecond():
    # TDB - UTC and TDB - TT as offsets in seconds (a float MJD cannot resolve 1 ns absolute near
    # MJD 60000, an offset can): ERFA's utctai/taitt and its full dtdb series at the geocentre,
    # across 1972-2100, leap days included, and around a leap second.
    mjd = np.concatenate([np.linspace(41317.0, 88069.0, 997), [57203.99999, 57204.0, 57204.00001]])
    tt_minus_utc = navlo.offset_seconds(mjd, "TT")
    tdb_minus_utc = navlo.offset_seconds(mjd, "TDB")
    tdb_minus_tt = np.array([erfa.dtdb(2400000.5, m + dt / 86400.0, 0.0, 0.0, 0.0, 0.0)
                             for m, dt in zip(mjd, tt_minus_utc)])
    with warnings.catch_warnings():  # ERFA calls years past the present "dubious" for leap seconds
        warnings.simplefilter("ignore", erfa.ErfaWarning)
        tai_minus_utc = np.array([erfa.dat(*erfa.jd2cal(2400000.5, m)) for m in mjd])
    assert np.max(np.abs(tdb_minus_utc - tt_minus_utc - tdb_minus_tt)) < 1e-9
    assert np.max(np.abs(tdb_minus_utc - (tai_minus_utc + 32.184 + tdb_minus_tt))) < 1e-9
    assert np.max(np.abs(tdb_minus_tt)) > 1.6e-3  # the series was really sampled over its annual swing


def test_tdb_mjds_agree_with_erfa_two_part_dates():
    # UTC -> TDB as float MJDs against ERFA's two-part TDB (utctai, taitt, then TT + dtdb):
    # equal within the float resolution (~1.3 us near MJD 60000), and back to UTC the same.
    mjd = np.array([erfa_mjd(*d) for d in UTC_DATES if d[:3] not in LEAP_DAYS])
    tai1, tai2 = erfa.utctai(2400000.5, mjd)
    tt1, tt2 = erfa.taitt(tai1, tai2)
    dtdb = np.array([erfa.dtdb(a, b, 0.0, 0.0, 0.0, 0.0) for a, b in zip(tt1, tt2)])
    got = navlo.convert_time(mjd, "UTC", "TDB")
    assert np.max(np.abs(((got - (tt1 - 2400000.5)) - tt2) * 86400.0 - dtdb)) < 2e-6
    back = navlo.convert_time(got, "TDB", "UTC")
    assert np.max(np.abs(back - mjd) * 86400.0) < 2e-6


def test_ut1_follows_the_data_folder_eop(eop_table):
    mjd = np.array([57754.0, 58000.25, 59475.6, 59900.9])
    _, _, dut1 = eop_at(eop_table, mjd)
    assert np.max(np.abs(navlo.offset_seconds(mjd, "UT1") - dut1)) < 1e-9


def test_iso_texts_and_gps_weeks_against_erfa():
    texts = ["2015-06-29T23:59:59.500Z", "2021-09-17T08:54:13.362", "2025-05-13", "2024-060"]
    expected = [erfa.dtf2d("UTC", 2015, 6, 29, 23, 59, 59.5), erfa.dtf2d("UTC", 2021, 9, 17, 8, 54, 13.362),
                erfa.dtf2d("UTC", 2025, 5, 13, 0, 0, 0.0), erfa.dtf2d("UTC", 2024, 2, 29, 0, 0, 0.0)]
    mjd = navlo.iso_to_mjd(texts)
    for got, (jd1, jd2) in zip(mjd, expected):
        assert abs((got - (jd1 - 2400000.5 + jd2)) * 86400.0) < 2e-6
    assert navlo.mjd_to_iso(mjd[:2]) == ["2015-06-29T23:59:59.500Z", "2021-09-17T08:54:13.362Z"]
    # GPS week and seconds: GPS = TAI - 19 s, counted from 1980-01-06.
    week, sow = navlo.gps_week(mjd[1:3])
    for w, s, text_mjd in zip(week, sow, mjd[1:3]):
        gps_seconds = (text_mjd - 44244.0) * 86400.0 + erfa.dat(*erfa.jd2cal(2400000.5, text_mjd)[:3], 0.0) - 19.0
        assert w == int(gps_seconds // 604800) and abs(s - gps_seconds % 604800) < 1e-5


def test_datetime64_times_equal_their_mjds():
    stamps = np.array(["2021-09-17T08:54:13.362336", "2025-05-13T06:00:00"], dtype="datetime64[us]")
    mjd = navlo.to_mjd(stamps)
    expected = [erfa.dtf2d("UTC", 2021, 9, 17, 8, 54, 13.362336), erfa.dtf2d("UTC", 2025, 5, 13, 6, 0, 0.0)]
    for got, (jd1, jd2) in zip(mjd, expected):
        assert abs((got - (jd1 - 2400000.5 + jd2)) * 86400.0) < 2e-6
    np.testing.assert_array_equal(navlo.offset_seconds(stamps, "TT"), navlo.offset_seconds(mjd, "TT"))
    # ISO texts are times too, wherever times are taken.
    np.testing.assert_array_equal(navlo.to_mjd(["2025-05-13T06:00:00Z"]), navlo.iso_to_mjd("2025-05-13T06:00:00"))
    with pytest.raises(ValueError, match="not an ISO-8601 date"):
        navlo.to_mjd(["yesterday"])
