# Type stubs of the navlo package. Times: UTC MJD floats or numpy datetime64;
# positions km, velocities km/s, angles degrees; J2000 unless told otherwise.
import os
from typing import Iterable, NamedTuple, Sequence, overload

import numpy as np
import numpy.typing as npt

Times = npt.ArrayLike  # UTC MJDs (float), datetime64 values or ISO-8601 texts, one dimension
FloatArray = npt.NDArray[np.float64]

class NavloError(RuntimeError):
    """A stop of the library; the message holds the library's lines."""

class DataFolderError(NavloError):
    """The data folder is missing or lacks a required file."""

def set_data_folder(folder: str | os.PathLike[str]) -> None: ...
def data_folder() -> str: ...
def check_data_folder() -> None: ...

def to_mjd(times: Times) -> FloatArray: ...
def mjd_to_datetime64(mjd: npt.ArrayLike) -> npt.NDArray[np.datetime64]: ...  # datetime64[us]
def offset_seconds(mjd_utc: Times, scale: str) -> FloatArray:
    """Seconds of scale (UTC, TAI, TT, TDB, GPS, UT1) minus UTC; TDB - TT from the full Fairhead &
    Bretagnon (1990) series at the geocentre (the C++ programs keep a seven-term series)."""
def convert_time(mjd: Times, from_scale: str, to_scale: str) -> FloatArray:
    """MJDs of one scale in another (float MJDs resolve about 1 us); TDB from the full series."""
def iso_to_mjd(texts: str | Iterable[str]) -> FloatArray: ...
def mjd_to_iso(mjd: Times) -> list[str]: ...
def gps_week(mjd_utc: Times) -> tuple[npt.NDArray[np.int64], FloatArray]: ...

@overload
def convert_frame(mjd_utc: Times, position_km: npt.ArrayLike, velocity_km_s: None = ..., *, from_frame: str,
                  to_frame: str) -> FloatArray: ...
@overload
def convert_frame(mjd_utc: Times, position_km: npt.ArrayLike, velocity_km_s: npt.ArrayLike, *, from_frame: str,
                  to_frame: str) -> tuple[FloatArray, FloatArray]: ...

class Tle:
    """Two-line element set (SGP4 mean elements, TEME of its epoch)."""
    def __init__(self, line1: str, line2: str, name: str = "") -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def line1(self) -> str: ...
    @property
    def line2(self) -> str: ...
    @property
    def satnum(self) -> int: ...
    @property
    def epoch_mjd(self) -> float:
        """Epoch, UTC MJD."""
    @property
    def inclination_deg(self) -> float: ...
    @property
    def raan_deg(self) -> float: ...
    @property
    def eccentricity(self) -> float: ...
    @property
    def arg_perigee_deg(self) -> float: ...
    @property
    def mean_anomaly_deg(self) -> float: ...
    @property
    def mean_motion_rev_per_day(self) -> float: ...
    @property
    def bstar(self) -> float:
        """B*, 1/Earth radii."""

def read_tle_file(path: str) -> list[Tle]: ...
def read_element_sets(path: str) -> list[Tle]:
    """TLE (two/three lines, Alpha-5) or OMM (KVN, XML, JSON, CSV), told by content."""
@overload
def sgp4(tles: Tle, mjd_utc: Times, *, frame: str = ..., gravity: str = ...,
         with_errors: bool = ...) -> FloatArray:
    """(n, 6) states, km and km/s, TEME unless frame is given."""
@overload
def sgp4(tles: Sequence[Tle], mjd_utc: Times, *, frame: str = ..., gravity: str = ...,
         with_errors: bool = ...) -> FloatArray:
    """(objects, n, 6) states, km and km/s, TEME unless frame is given."""
def sgp4_minutes(tle: Tle, minutes: npt.ArrayLike, gravity: str = ...) -> tuple[FloatArray, npt.NDArray[np.int32]]: ...

class Station:
    """Ground observer: geodetic longitude/latitude (deg), height above the ellipsoid (m)."""
    def __init__(self, longitude_deg: float, latitude_deg: float, altitude_m: float = ..., name: str = ...) -> None: ...
    longitude_deg: float
    latitude_deg: float
    altitude_m: float
    name: str
    position_km: FloatArray  # Earth-fixed

class Satellite:
    """Satellite with a J2000 ephemeris store (four-point Lagrange interpolation)."""
    @staticmethod
    def from_states(mjd_utc: Times, states: npt.ArrayLike, name: str = ...) -> Satellite: ...
    @staticmethod
    def from_tle(tle: Tle, mjd_utc: Times) -> Satellite: ...
    @staticmethod
    def from_ephemeris_file(path: str, sp3_satellite: str = ...) -> Satellite:
        """Own ephemeris text, OEM (KVN/XML), SP3-c/d or CPF, told by content."""
    name: str
    mjd_utc: FloatArray
    def states(self, mjd_utc: Times) -> FloatArray: ...
    def write_ephemeris_file(self, path: str) -> None: ...
    def __len__(self) -> int: ...

def propagate(epoch_mjd_utc: float | np.datetime64, state: npt.ArrayLike, mjd_utc: Times, *,
              gravity_order: int = ..., tesseral: bool = ..., sun_gravity: bool = ..., moon_gravity: bool = ...,
              drag: bool = ..., srp: bool = ..., cd: float = ..., area_mass_drag: float = ...,
              reflectivity: float = ..., area_mass_srp: float = ..., f107: float = ..., ap: float = ...) -> FloatArray: ...

OBS_TYPES: dict[int, tuple[str, tuple[str, ...]]]

class Observations(NamedTuple):
    obs_type: int
    mjd_utc: FloatArray
    values: FloatArray  # (n, columns): degrees, km, km/s
    visible: npt.NDArray[np.bool_]
    columns: tuple[str, ...]

def observe(station: Station, satellite: Satellite | Tle, mjd_utc: Times, obs_type: int | str, *,
            min_elevation_deg: float = ..., sun_distance_deg: float = ..., moon_distance_deg: float = ...,
            sunlit_required: bool = ..., visible_only: bool = ...,
            effects: str | Sequence[str] | None = ...) -> Observations: ...

class Pass:
    satnum: int
    satellite: str
    station: str
    number: int
    rise_mjd: float
    culmination_mjd: float
    set_mjd: float
    max_elevation_deg: float
    culmination_azimuth_deg: float
    cut_at_start: bool
    cut_at_end: bool
    observable_mjd: list[tuple[float, float]]
    duration_s: float
    track: FloatArray  # rows (UTC MJD, azimuth deg, elevation deg, observable 0/1)
    eclipses_mjd: list[tuple[float, float]]  # parts in the Earth's cylindrical shadow
    brightest_magnitude: float  # NaN without the brightness model or nothing observable
    brightest_mjd: float

def predict_passes(station: Station, satellite: Satellite | Tle, start_mjd: float, end_mjd: float, *,
                   min_elevation_deg: float = ..., sun_distance_deg: float = ..., moon_distance_deg: float = ...,
                   sunlit_required: bool = ..., dark_sun_elevation_deg: float | None = ...,
                   standard_magnitude: float | None = ..., max_magnitude: float | None = ...,
                   step_s: float = ...) -> list[Pass]:
    """Passes; dark_sun_elevation_deg: Sun at or below it (deg) at the station; standard_magnitude
    (1000 km, 90 deg phase): brightness model; max_magnitude: only parts at or brighter than it."""
def catalogue_passes(elements_path: str | os.PathLike[str], station: Station, start_mjd: float, end_mjd: float, *,
                     objects: Iterable[int] | None = ..., min_elevation_deg: float = ...,
                     sun_distance_deg: float = ..., moon_distance_deg: float = ..., sunlit_required: bool = ...,
                     dark_sun_elevation_deg: float | None = ..., standard_magnitude: float | None = ...,
                     max_magnitude: float | None = ...) -> tuple[list[Pass], list[tuple[int, str, str]]]:
    """The passes program's catalogue mode: (passes in time order, (number, name, reason) failures)."""
def dark_intervals(station: Station, start_mjd: float, end_mjd: float,
                   sun_elevation_deg: float = ...) -> list[tuple[float, float]]: ...
def diffuse_sphere_magnitude(standard_magnitude: npt.ArrayLike, range_km: npt.ArrayLike,
                             phase_angle_deg: npt.ArrayLike) -> FloatArray: ...
def find_passes(tles: Iterable[Tle], stations: Station | Iterable[Station], start_mjd: float, end_mjd: float, *,
                min_elevation_deg: float = ..., sun_distance_deg: float = ..., moon_distance_deg: float = ...,
                sunlit_required: bool = ..., step_s: float = ..., return_failed: bool = ...) -> list[Pass]: ...
def passes_dataframe(passes: Iterable[Pass]) -> "pandas.DataFrame": ...

class OrbitFileStates:
    """States of an OEM segment, an SP3 satellite or a CPF prediction, in the file's frame and time system."""
    form: str  # "OEM", "SP3", "CPF"
    version: str
    originator: str
    object_name: str
    object_id: str
    interpolation: str
    interpolation_degree: int
    satellites: list[str]
    coordinate_system: str
    frame: str  # EME2000, GCRF, ICRF, ITRF, TEME, TOD, MOD
    time_system: str  # UTC, TAI, TT, GPS, TDB
    day: npt.NDArray[np.int64]  # whole MJD days, file time system
    seconds: FloatArray  # seconds of day
    mjd: FloatArray
    states: FloatArray  # (n, 6) km, km/s; velocities the file lacks derived from the positions
    def to_j2000(self) -> tuple[FloatArray, FloatArray]:
        """(UTC MJDs, J2000 states (n, 6))."""
    def __len__(self) -> int: ...

def read_oem(path: str | os.PathLike[str]) -> list[OrbitFileStates]: ...
def read_sp3(path: str | os.PathLike[str], satellite: str = ...) -> OrbitFileStates: ...
def read_cpf(path: str | os.PathLike[str]) -> OrbitFileStates: ...
def write_oem(path: str | os.PathLike[str], mjd: npt.ArrayLike, states: npt.ArrayLike, *, frame: str = ...,
              time_system: str = ..., object_name: str = ..., object_id: str = ..., originator: str = ...,
              creation_date: str = ..., comment: str = ..., interpolation_degree: int = ...,
              seconds: npt.ArrayLike | None = ...) -> None: ...

def read_ephemeris_file(path: str) -> tuple[FloatArray, FloatArray]: ...
def write_ephemeris_file(path: str, mjd_utc: Times, states: npt.ArrayLike) -> None: ...
def read_observation_file(path: str) -> Observations: ...
def write_observation_file(path: str, observations: Observations, *, visible_only: bool = ...) -> None: ...
def write_tdm(observation_file: str, tdm_file: str, station: str = ..., satellite: str = ...,
              originator: str = ..., creation_date: str = ...) -> int: ...
def run_orbit_determination(working_folder: str, files: Sequence[str] | None = ...) -> tuple[int, list[str]]: ...
