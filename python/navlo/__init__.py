"""navlo: satellite tracking computations over numpy arrays.

Times are UTC Modified Julian Dates (floats) or numpy datetime64 values;
positions are km, velocities km/s, angles degrees. Inertial states are in
J2000 (EME2000) unless a function says otherwise; SGP4 gives TEME of date.

The library reads its tables (leap seconds, Earth orientation, nutation,
planetary ephemeris, gravity field) from a data folder: the one given to
set_data_folder(), else $NAVLO_DATA_DIR, else NAVLO/files in the working
folder at import, else the copy installed with the package, else the build's.
Errors of the library raise NavloError (DataFolderError for the data folder)
carrying the library's message; bad arguments raise ValueError. Warnings and
notes of the library go to the logger "navlo".
"""
from __future__ import annotations

import os
from collections import namedtuple
from pathlib import Path

import numpy as np

from . import _navlo
from ._navlo import (
    DataFolderError,
    NavloError,
    OrbitFileStates,
    Pass,
    Satellite,
    Station,
    Tle,
    check_data_folder,
    dark_intervals as _dark_intervals,
    data_folder,
    diffuse_sphere_magnitude,
    propagate as _propagate,
    read_cpf as _read_cpf,
    read_oem as _read_oem,
    read_sp3 as _read_sp3,
    read_element_sets,
    read_tle_file,
    sgp4_minutes,
    write_tdm,
)

__all__ = [
    "NavloError", "DataFolderError", "set_data_folder", "data_folder", "check_data_folder",
    "to_mjd", "offset_seconds", "convert_time", "iso_to_mjd", "mjd_to_iso", "gps_week",
    "convert_frame", "Tle", "read_tle_file", "read_element_sets", "sgp4", "sgp4_minutes", "Station", "Satellite",
    "propagate", "OBS_TYPES", "Observations", "observe", "Pass", "predict_passes", "find_passes",
    "catalogue_passes", "dark_intervals", "diffuse_sphere_magnitude",
    "passes_dataframe", "OrbitFileStates", "read_oem", "write_oem", "read_sp3", "read_cpf", "read_ephemeris_file", "write_ephemeris_file", "read_observation_file",
    "write_observation_file", "write_tdm", "run_orbit_determination",
]

_MJD_UNIX_EPOCH = 40587.0


def set_data_folder(folder) -> None:
    """Use `folder` (leap.txt, Nutation.dat, the EOP file, JPLEPH_DE440, ...) as the data folder."""
    _navlo.set_data_folder(os.fspath(folder))


def _default_data_folder() -> str:
    from_environment = os.environ.get("NAVLO_DATA_DIR")
    if from_environment:
        return from_environment
    here = Path.cwd() / "NAVLO" / "files"
    if here.is_dir():
        return str(here)
    installed = Path(__file__).resolve().parent / "data" / "files"
    if installed.is_dir():
        return str(installed)
    try:
        from ._build_paths import BUILD_DATA_FOLDER
    except ImportError:  # an installed copy without data
        return str(installed)
    return BUILD_DATA_FOLDER


set_data_folder(_default_data_folder())


def to_mjd(times) -> np.ndarray:
    """UTC MJDs (float64, one dimension) of MJD numbers, datetime64 values or ISO-8601 texts (read as UTC)."""
    array = np.asarray(times)
    if np.issubdtype(array.dtype, np.datetime64):
        if np.isnat(array).any():
            raise ValueError("times: NaT is not a time")
        nanoseconds = array.astype("datetime64[ns]").astype(np.int64)
        whole_days = nanoseconds // 86_400_000_000_000
        rest = nanoseconds - whole_days * 86_400_000_000_000
        return np.atleast_1d(_MJD_UNIX_EPOCH + whole_days + rest / 86_400e9).astype(np.float64)
    if array.dtype.kind in "US":
        return iso_to_mjd([str(text) for text in np.atleast_1d(array)])
    if array.dtype == object or array.dtype.kind == "b":
        raise ValueError(f"times: expected MJD numbers or datetime64 values, got {array.dtype}")
    return np.atleast_1d(array.astype(np.float64))


def mjd_to_datetime64(mjd) -> np.ndarray:
    """datetime64[us] values of UTC MJDs (a float MJD resolves about a microsecond)."""
    mjd = np.atleast_1d(np.asarray(mjd, dtype=np.float64))
    days = np.floor(mjd)
    microseconds = np.rint((mjd - days) * 86_400e6).astype(np.int64)
    return ((days - _MJD_UNIX_EPOCH).astype(np.int64) * 86_400_000_000 + microseconds).astype("datetime64[us]")


def offset_seconds(mjd_utc, scale: str) -> np.ndarray:
    """Seconds of `scale` (UTC, TAI, TT, TDB, GPS, UT1) minus UTC at UTC times (exact for TAI, TT, GPS).

    TDB - TT is the full Fairhead & Bretagnon (1990) series at the geocentre (787 terms and the
    JPL-mass corrections, as ERFA's dtdb); the C++ programs keep their seven-term series, which
    differs from it by up to about 14 microseconds.
    """
    return _navlo.offset_seconds(to_mjd(mjd_utc), scale)


def convert_time(mjd, from_scale: str, to_scale: str) -> np.ndarray:
    """MJDs of one time scale in another (UTC, TAI, TT, TDB, GPS, UT1); float MJDs resolve about 1 us.

    TDB uses the full Fairhead & Bretagnon series at the geocentre (see offset_seconds); for
    nanoseconds use offset_seconds, whose differences keep them.
    """
    return _navlo.convert_time(to_mjd(mjd), from_scale, to_scale)


def iso_to_mjd(texts) -> np.ndarray:
    """UTC MJDs of ISO-8601 texts ('2025-05-20T12:00:00Z', '2025-05-20', '2025-140', ...)."""
    if isinstance(texts, str):
        texts = [texts]
    return _navlo.iso_to_mjd(list(texts))


def mjd_to_iso(mjd) -> list:
    """ISO-8601 texts 'YYYY-MM-DDThh:mm:ss.sssZ' of UTC MJDs (millisecond rounding)."""
    return _navlo.mjd_to_iso(to_mjd(mjd))


def gps_week(mjd_utc):
    """(GPS week numbers, seconds of week) of UTC times."""
    return _navlo.gps_week(to_mjd(mjd_utc))


def convert_frame(mjd_utc, position_km, velocity_km_s=None, *, from_frame: str, to_frame: str):
    """Positions (km, (n, 3)) [and velocities, km/s] at UTC times from one frame to another.

    Frames: J2000 (EME2000), MOD, TOD, TEME, PEF, WGS84 (Earth-fixed) of the IAU 1976/1980
    route; GCRF and ITRF of the IAU 2000 route (converted only into each other). Returns the
    positions, or (positions, velocities) when velocities are given; velocities include the
    rotation of the frames.
    """
    return _navlo.convert_frame(to_mjd(mjd_utc), position_km, velocity_km_s, from_frame, to_frame)


def sgp4(tles, mjd_utc, *, frame: str = "TEME", gravity: str = "wgs84", with_errors: bool = False):
    """SGP4 states (km, km/s) of one element set, shape (n, 6), or of a catalogue, shape (objects, n, 6).

    `frame` is TEME (of date; the model's own) or any frame of convert_frame; `gravity` the
    model's constants (wgs72old, wgs72, wgs84). States the model cannot give are NaN; with
    `with_errors` the model's error codes (0 ok) come back as well, same shape without the 6.
    One call covers the whole catalogue in the compiled code, by the batch propagator (AVX-512 or
    AVX2 lanes where the processor has them; the same as the scalar model to below 1e-9 km).
    """
    single = isinstance(tles, Tle)
    catalogue = [tles] if single else list(tles)
    for item in catalogue:
        if not isinstance(item, Tle):
            raise ValueError(f"tles: expected Tle objects, got {type(item).__name__}")
    result = _navlo._sgp4(catalogue, to_mjd(mjd_utc), frame, gravity, with_errors)
    if single:
        return (result[0][0], result[1][0]) if with_errors else result[0]
    return result


def propagate(epoch_mjd_utc, state, mjd_utc, **force_model) -> np.ndarray:
    """Numerical propagation of a J2000 state (km, km/s) to UTC times; J2000 states (n, 6).

    Force-model keywords: gravity_order (2), tesseral, sun_gravity, moon_gravity, drag, srp
    (False), cd (2.2), area_mass_drag (0.02 m^2/kg), reflectivity (0.0), area_mass_srp
    (0.02 m^2/kg), f107 (130), ap (15).
    """
    epoch = float(to_mjd(epoch_mjd_utc)[0])
    return _propagate(epoch, state, to_mjd(mjd_utc), **force_model)


OBS_TYPES = {
    11: ("radec", ("ra_deg", "dec_deg")),
    12: ("radar", ("azimuth_deg", "elevation_deg", "range_km", "range_rate_km_s")),
    13: ("range", ("range_km",)),
    14: ("gnss_pv", ("x_km", "y_km", "z_km", "vx_km_s", "vy_km_s", "vz_km_s")),
    15: ("gnss_pos", ("x_km", "y_km", "z_km")),
    16: ("azel", ("azimuth_deg", "elevation_deg")),
    17: ("range_rate", ("range_km", "range_rate_km_s")),
}
_OBS_CODES = {name: code for code, (name, _) in OBS_TYPES.items()}

Observations = namedtuple("Observations", "obs_type mjd_utc values visible columns")
Observations.__doc__ = """Observations at every requested epoch.

obs_type: the type code (11..17); mjd_utc: the epochs; values: (n, columns) in degrees, km
and km/s (right ascension and declination J2000; azimuth from north towards east in the
station's horizon; range rate positive when the distance grows; types 14/15 the satellite's
J2000 state); visible: whether each epoch passes the visibility tests; columns: the names."""


def _obs_code(obs_type) -> int:
    if isinstance(obs_type, str):
        code = _OBS_CODES.get(obs_type.lower())
        if code is None:
            raise ValueError(f"unknown observation type '{obs_type}': use one of {sorted(_OBS_CODES)} or 11..17")
        return code
    if isinstance(obs_type, (bool, np.bool_)) or not isinstance(obs_type, (int, np.integer)):
        raise ValueError(f"observation type: expected a name or an integer 11..17, got {obs_type!r}")
    if int(obs_type) not in OBS_TYPES:
        raise ValueError(f"unknown observation type {obs_type}: use 11..17")
    return int(obs_type)


def observe(station: Station, satellite, mjd_utc, obs_type, *, min_elevation_deg: float = 10.0,
            sun_distance_deg: float = 0.0, moon_distance_deg: float = 0.0,
            sunlit_required: bool = True, visible_only: bool = False, effects=None) -> Observations:
    """Observations of `satellite` (a Satellite, or a Tle taken at exactly these epochs) from `station`.

    Geometric (no light time, aberration or refraction). An epoch is visible when the
    satellite stands at or above min_elevation_deg, at least the Sun and Moon distances
    (degrees, 0: no test) away from them as seen from the station, and, with
    sunlit_required, outside the Earth's cylindrical shadow. Types 14 and 15 are always visible.
    With visible_only only the visible epochs come back (as the observation program writes them;
    the other epochs' values are then not computed, which is faster).

    `effects`: the measurement effects as the observation program's options, a text or a list of
    words, e.g. "--light-time --aberration --refraction --weather 1013.25,15,0.5" or
    ["--troposphere", "--noise", "angles=1,range=10,rate=5", "--seed", "7"] (noise sigmas: angles
    arcsec, range m, rate mm/s). Visible rows are then what the program writes, noise included.
    """
    code = _obs_code(obs_type)
    times = to_mjd(mjd_utc)
    if isinstance(satellite, Tle):
        satellite = Satellite.from_tle(satellite, times)
    epochs, values, visible = _navlo._observe(station, satellite, times, code, min_elevation_deg, sun_distance_deg,
                                              moon_distance_deg, sunlit_required, visible_only,
                                              _effect_words(effects))
    return Observations(code, epochs, values, visible, OBS_TYPES[code][1])


def _effect_words(effects) -> list:
    if effects is None:
        return []
    if isinstance(effects, str):
        return effects.split()
    return [str(word) for word in effects]


def _grid(start: float, end: float, step_s: float) -> np.ndarray:
    count = int(np.ceil((end - start) * 86400.0 / step_s)) + 5
    return start + (np.arange(count) - 2.0) * (step_s / 86400.0)


def _optional(value) -> float:
    return float("nan") if value is None else float(value)


def predict_passes(station: Station, satellite, start_mjd, end_mjd, *, min_elevation_deg: float = 10.0,
                   sun_distance_deg: float = 0.0, moon_distance_deg: float = 0.0,
                   sunlit_required: bool = True, dark_sun_elevation_deg=None, standard_magnitude=None,
                   max_magnitude=None, step_s: float = 30.0) -> list:
    """Every pass of `satellite` (a Satellite covering the span, or a Tle) over `station` in the span.

    Rise and set are the crossings of min_elevation_deg; `observable_mjd` lists the parts that
    pass every visibility test of observe(). A Tle is sampled every step_s seconds (SGP4, J2000)
    and interpolated.

    Observer's limits (as the passes program's --dark, --magnitude and --max-magnitude):
    dark_sun_elevation_deg keeps only the parts where the Sun's centre stands at or below it at
    the station (-6 civil, -12 nautical, -18 astronomical); standard_magnitude (at 1000 km and
    90 deg phase) switches on the diffuse-sphere brightness model, giving each pass its
    brightest_magnitude; max_magnitude keeps only the parts at or brighter than it.
    """
    start, end = float(to_mjd(start_mjd)[0]), float(to_mjd(end_mjd)[0])
    if isinstance(satellite, Tle):
        satellite = Satellite.from_tle(satellite, _grid(start, end, step_s))
    return _navlo._predict_passes(station, satellite, start, end, min_elevation_deg, sun_distance_deg,
                                  moon_distance_deg, sunlit_required, _optional(dark_sun_elevation_deg),
                                  _optional(standard_magnitude), _optional(max_magnitude))


def catalogue_passes(elements_path, station: Station, start_mjd, end_mjd, *, objects=None,
                     min_elevation_deg: float = 10.0, sun_distance_deg: float = 0.0,
                     moon_distance_deg: float = 0.0, sunlit_required: bool = True, dark_sun_elevation_deg=None,
                     standard_magnitude=None, max_magnitude=None):
    """Passes of every object of an element-set file over one station: (passes, failures).

    The passes program's catalogue mode: the file may hold element lines (Alpha-5 numbers too)
    or OMM in any form; `objects` limits the run to these catalogue numbers. Each object is
    propagated with SGP4 (WGS-84) every 30 s and its passes predicted as predict_passes does, with
    the same observer's limits. Passes come in time order, numbered from 1, each naming its
    object (satnum, satellite); failures lists (number, name, reason) of the objects that could
    not be predicted or were asked for and are absent.
    """
    start, end = float(to_mjd(start_mjd)[0]), float(to_mjd(end_mjd)[0])
    numbers = [] if objects is None else [int(n) for n in np.atleast_1d(objects)]
    passes, failures = _navlo._catalogue_passes(os.fspath(elements_path), numbers, station, start, end,
                                                min_elevation_deg, sun_distance_deg, moon_distance_deg,
                                                sunlit_required, _optional(dark_sun_elevation_deg),
                                                _optional(standard_magnitude), _optional(max_magnitude))
    return passes, list(failures)


def dark_intervals(station: Station, start_mjd, end_mjd, sun_elevation_deg: float = -6.0) -> list:
    """Parts (begin, end; UTC MJDs) of the span with the Sun's centre at or below sun_elevation_deg at the station."""
    start, end = float(to_mjd(start_mjd)[0]), float(to_mjd(end_mjd)[0])
    return _dark_intervals(station, start, end, sun_elevation_deg)


def find_passes(tles, stations, start_mjd, end_mjd, *, min_elevation_deg: float = 10.0,
                sun_distance_deg: float = 0.0, moon_distance_deg: float = 0.0, sunlit_required: bool = True,
                step_s: float = 30.0, return_failed: bool = False):
    """Passes of every element set over every station in the span, in one compiled call.

    Each object is sampled every step_s seconds with SGP4 (J2000); objects the model cannot
    propagate over the span are left out (their catalogue numbers come back as well with
    return_failed). Passes are sorted by catalogue number, station and rise.
    """
    tles = list(tles)
    stations = [stations] if isinstance(stations, Station) else list(stations)
    start, end = float(to_mjd(start_mjd)[0]), float(to_mjd(end_mjd)[0])
    passes, failed = _navlo._find_passes(tles, stations, start, end, step_s, min_elevation_deg,
                                         sun_distance_deg, moon_distance_deg, sunlit_required)
    passes.sort(key=lambda p: (p.satnum, p.station, p.rise_mjd))
    return (passes, failed) if return_failed else passes


def passes_dataframe(passes):
    """The passes as a pandas DataFrame (one row per pass, times as datetime64 UTC)."""
    import pandas as pd

    rows = [{
        "satnum": p.satnum, "satellite": p.satellite, "station": p.station, "number": p.number,
        "rise": p.rise_mjd, "culmination": p.culmination_mjd, "set": p.set_mjd,
        "duration_s": p.duration_s, "max_elevation_deg": p.max_elevation_deg,
        "culmination_azimuth_deg": p.culmination_azimuth_deg,
        "observable_s": sum((b - a) * 86400.0 for a, b in p.observable_mjd),
        "cut_at_start": p.cut_at_start, "cut_at_end": p.cut_at_end,
        "brightest_magnitude": p.brightest_magnitude,
    } for p in passes]
    frame = pd.DataFrame(rows, columns=["satnum", "satellite", "station", "number", "rise", "culmination", "set",
                                        "duration_s", "max_elevation_deg", "culmination_azimuth_deg",
                                        "observable_s", "cut_at_start", "cut_at_end", "brightest_magnitude"])
    for column in ("rise", "culmination", "set"):
        frame[column] = mjd_to_datetime64(frame[column].to_numpy(dtype=float)) if len(frame) else frame[column]
    return frame


def read_oem(path) -> list:
    """The segments of a CCSDS OEM file (KVN or XML) as OrbitFileStates, in their own frames and time systems."""
    return _read_oem(os.fspath(path))


def read_sp3(path, satellite: str = "") -> OrbitFileStates:
    """The states of one satellite ('G05'; '' the first listed) of an SP3-c/SP3-d file (km, km/s)."""
    return _read_sp3(os.fspath(path), satellite)


def read_cpf(path) -> OrbitFileStates:
    """The prediction of an ILRS CPF file, version 1 or 2 (UTC epochs; km, km/s in its frame)."""
    return _read_cpf(os.fspath(path))


def write_oem(path, mjd, states, *, frame: str = "EME2000", time_system: str = "UTC", object_name: str = "SATELLITE",
              object_id: str = "UNKNOWN", originator: str = "NAVLO", creation_date: str = "", comment: str = "",
              interpolation_degree: int = 7, seconds=None) -> None:
    """Writes states (km, km/s; (n, 6)) as a CCSDS OEM in KVN, one segment.

    `mjd` are the epochs in `time_system` (UTC, TAI, TT, GPS, TDB) as MJD floats, or whole MJD
    days with `seconds` the seconds of day (exact to the nanosecond the file keeps); `frame` is
    EME2000, GCRF, ICRF, ITRF, TEME, TOD or MOD; interpolation LAGRANGE of interpolation_degree.
    creation_date '' means now. The file is written whole or not at all.
    """
    if isinstance(mjd, np.ndarray) and np.issubdtype(mjd.dtype, np.datetime64):
        mjd = to_mjd(mjd)
    epochs = np.atleast_1d(np.asarray(mjd, dtype=np.float64))
    if seconds is None:
        day = np.floor(epochs)
        seconds = (epochs - day) * 86400.0
    else:
        day = epochs
    _navlo._write_oem(os.fspath(path), day, np.atleast_1d(np.asarray(seconds, dtype=np.float64)), states, frame,
                      time_system, object_name, object_id, originator, creation_date, comment,
                      int(interpolation_degree))


def read_ephemeris_file(path):
    """(UTC MJDs, J2000 states (n, 6) in km and km/s) of an ephemeris file."""
    return _navlo.read_ephemeris_file(os.fspath(path))


def write_ephemeris_file(path, mjd_utc, states) -> None:
    """Writes J2000 states (km, km/s; (n, 6), n >= 4, increasing times) as an ephemeris file."""
    Satellite.from_states(to_mjd(mjd_utc), states).write_ephemeris_file(os.fspath(path))


def read_observation_file(path) -> Observations:
    """The observations of an observation data file (every row visible)."""
    code, times, values = _navlo._read_observation_file(os.fspath(path))
    return Observations(code, times, values, np.ones(len(times), dtype=bool), OBS_TYPES[code][1])


def write_observation_file(path, observations: Observations, *, visible_only: bool = True) -> None:
    """Writes observations as an observation data file (the visible epochs only, unless told otherwise)."""
    keep = observations.visible if visible_only else np.ones(len(observations.mjd_utc), dtype=bool)
    _navlo._write_observation_file(os.fspath(path), _obs_code(observations.obs_type),
                                   np.asarray(observations.mjd_utc)[keep], np.asarray(observations.values)[keep])


def run_orbit_determination(working_folder, files=None):
    """Runs an orbit determination in `working_folder`, as the orbit_determination program does.

    `files` is None (the files under files/input/) or the five names SCENARIO, SATELLITES,
    STATIONS, ACCESSES, OD_SETTINGS (relative to the working folder). The data folder is
    linked in as NAVLO/files when the working folder has none. Returns (status, console lines);
    the estimated orbits and the log are written under files/output/.
    """
    folder = Path(working_folder).resolve()
    link = folder / "NAVLO" / "files"
    if not link.exists():
        check_data_folder()
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(Path(data_folder()), target_is_directory=True)
    (folder / "files" / "output" / "eph").mkdir(parents=True, exist_ok=True)
    names = [] if files is None else [os.fspath(name) for name in files]
    if names and len(names) != 5:
        raise ValueError("files: give none or the five files SCENARIO SATELLITES STATIONS ACCESSES OD_SETTINGS")
    status, lines = _navlo._run_orbit_determination(str(folder), names)
    return status, lines
