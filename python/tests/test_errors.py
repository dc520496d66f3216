"""Bad arguments and library stops raise Python exceptions with the library's message; the
interpreter goes on, and the library's console lines stay off standard output."""
import numpy as np
import pytest

import navlo

T = 59476.0 + np.arange(10) / 1440.0


@pytest.fixture(scope="module")
def tle(active_catalogue):
    return active_catalogue[0]


@pytest.fixture(scope="module")
def station():
    return navlo.Station(108.0, 30.0, 20.0)


BAD_CALLS = [
    ("position of two columns", lambda tle, st: navlo.convert_frame(T, np.zeros((10, 2)), from_frame="J2000",
                                                                   to_frame="TEME"), ValueError, r"shape \(n, 3\)"),
    ("rows unlike the times", lambda tle, st: navlo.convert_frame(T, np.ones((3, 3)), from_frame="J2000",
                                                                  to_frame="TEME"), ValueError, "3 rows for 10 times"),
    ("times of two dimensions", lambda tle, st: navlo.sgp4(tle, T.reshape(2, 5)), ValueError, "one-dimensional"),
    ("NaN time", lambda tle, st: navlo.sgp4(tle, np.append(T, np.nan)), ValueError, "time 10 is not a finite"),
    ("NaT time", lambda tle, st: navlo.offset_seconds(np.array(["NaT"], dtype="datetime64[s]"), "TT"),
     ValueError, "NaT"),
    ("unknown observation type name", lambda tle, st: navlo.observe(st, tle, T, "doppler"), ValueError,
     "unknown observation type 'doppler'"),
    ("unknown observation type code", lambda tle, st: navlo.observe(st, tle, T, 18), ValueError,
     "unknown observation type 18"),
    ("unknown frame", lambda tle, st: navlo.convert_frame(T, np.ones((10, 3)), from_frame="ECI", to_frame="TEME"),
     ValueError, "unknown frame 'ECI'"),
    ("unknown time scale", lambda tle, st: navlo.offset_seconds(T, "TCG"), ValueError, "unknown time scale"),
    ("latitude beyond the pole", lambda tle, st: navlo.Station(0.0, 91.0), ValueError, "latitude_deg"),
    ("too few ephemeris epochs", lambda tle, st: navlo.Satellite.from_tle(tle, T[:3]), ValueError,
     "at least four epochs"),
    ("epoch outside the ephemeris", lambda tle, st: navlo.observe(st, navlo.Satellite.from_tle(tle, T), T + 1.0,
                                                                  "azel"), navlo.NavloError,
     "ephemeris is not been prepared"),
    ("missing catalogue file", lambda tle, st: navlo.read_tle_file("/nonexistent/catalogue.txt"), navlo.NavloError,
     "/nonexistent/catalogue.txt"),
    ("frames of routes that do not meet", lambda tle, st: navlo.convert_frame(T, np.ones((10, 3)), from_frame="TEME",
                                                                              to_frame="GCRF"), navlo.NavloError,
     "3019"),
]


@pytest.mark.parametrize("name,call,error,message", BAD_CALLS, ids=[case[0] for case in BAD_CALLS])
def test_bad_arguments_raise_with_the_message_and_the_interpreter_goes_on(name, call, error, message, tle, station,
                                                                          capfd):
    with pytest.raises(error, match=message):
        call(tle, station)
    # The library is usable again at once, and wrote nothing to the process's standard output.
    assert navlo.observe(station, tle, T, "azel").values.shape == (10, 2)
    assert capfd.readouterr().out == ""


def test_missing_data_folder_raises_and_a_good_one_restores(tmp_path, station, tle):
    good = navlo.data_folder()
    (tmp_path / "leap.txt").write_text("")
    try:
        for folder, message in [(tmp_path / "absent", "does not exist"), (tmp_path, "lacks the file Nutation.dat")]:
            navlo.set_data_folder(folder)
            with pytest.raises(navlo.DataFolderError, match=message):
                navlo.offset_seconds(T, "TT")
            assert issubclass(navlo.DataFolderError, navlo.NavloError)
    finally:
        navlo.set_data_folder(good)
    assert navlo.offset_seconds(T[:1], "TT")[0] == 69.184


def test_a_faulty_data_file_stops_with_the_library_lines(tmp_path):
    # A data folder whose EOP file repeats a day: the library's stop names the file and line.
    good = navlo.data_folder()
    import shutil
    folder = tmp_path / "files"
    shutil.copytree(good, folder, symlinks=True)
    eop = folder / "EOP20170101_20230426.txt"
    lines = eop.read_text().splitlines(keepends=True)
    first_data = next(i for i, line in enumerate(lines) if line.startswith("2017"))
    lines.insert(first_data + 1, lines[first_data])
    eop.write_text("".join(lines))
    try:
        navlo.set_data_folder(folder)
        with pytest.raises(navlo.NavloError, match="EOP20170101_20230426.txt") as caught:
            navlo.offset_seconds([59476.0], "UT1")
        assert "line" in str(caught.value)
    finally:
        navlo.set_data_folder(good)
    assert navlo.offset_seconds([57755.0], "UT1")[0] == pytest.approx(0.5901980, abs=1e-9)


def test_unknown_measurement_effect_raises_with_the_option_named(tle, station):
    with pytest.raises(ValueError, match="--doppler"):
        navlo.observe(station, tle, T, "range", effects="--doppler")
    with pytest.raises(ValueError, match="effects"):
        navlo.observe(station, tle, T, "range", effects=["--noise", "range=-1"])
