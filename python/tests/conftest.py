"""Shared fixtures of the navlo tests: the reference data beside the project and
the EOP table of the data folder, read here independently of the library."""
import os
from pathlib import Path

import numpy as np
import pytest

import navlo

SHARED_DATA = Path(os.environ.get("NAVLO_SHARED_DATA_DIR", Path(__file__).resolve().parents[2] / ".." / "shared" / "data"))


@pytest.fixture(scope="session")
def shared_data():
    if not SHARED_DATA.is_dir():
        pytest.skip(f"reference data folder {SHARED_DATA} is absent")
    return SHARED_DATA


@pytest.fixture(scope="session")
def active_catalogue(shared_data):
    return navlo.read_tle_file(str(shared_data / "tle" / "active.txt"))


@pytest.fixture(scope="session")
def eop_table():
    """(MJD, x arcsec, y arcsec, UT1-UTC s) rows of the data folder's EOP file."""
    rows = []
    with open(Path(navlo.data_folder()) / "EOP20170101_20230426.txt") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 7 and fields[0].isdigit() and len(fields[0]) == 4:
                rows.append([float(fields[3]), float(fields[4]), float(fields[5]), float(fields[6])])
    return np.array(rows)


def eop_at(eop_table, mjd_utc):
    """Pole coordinates (arcsec) and UT1-UTC (s) interpolated linearly between the daily values."""
    return tuple(np.interp(mjd_utc, eop_table[:, 0], eop_table[:, k]) for k in (1, 2, 3))


@pytest.fixture(scope="session")
def timescale(eop_table):
    """A Skyfield timescale with the data folder's UT1-UTC and polar motion (the same EOP as the library)."""
    from skyfield.api import load

    builtin = load.timescale(builtin=True)
    mjd, x, y, dut1 = eop_table.T
    tai_minus_utc = navlo.offset_seconds(mjd, "TAI")
    tt_jd = mjd + 2400000.5 + (tai_minus_utc + 32.184) / 86400.0
    ts = type(builtin)((tt_jd, tai_minus_utc + 32.184 - dut1), builtin.leap_dates, builtin.leap_offsets)
    ts.polar_motion_table = (tt_jd, x, y)
    return ts
