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
