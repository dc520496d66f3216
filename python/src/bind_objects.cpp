// Ground stations, satellites with their ephemeris store, and the numerical
// propagator.
#include <cmath>
#include <cstdio>

#include "bindings.hpp"
#include "formats/ephemeris_input.hpp"
#include "diagnostics/call_chain.hpp"
#include "library_call.hpp"
#include "numeric/canonical_units.hpp"
#include "objects.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "sgp4_batch.hpp"
#include "time/time_value.hpp"

namespace navlo::python {

namespace {

// Only trailing spaces are removed. Text that is empty or all spaces gives "", and "ISS   " gives
// "ISS".
std::string trimmed(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// isfinite rejects NaN and infinity for each value. Unpickling also goes through here, so a
// restored station faces the same limits.
TYPE_STATION makeStation(double longitude, double latitude, double altitude, const std::string& name) {
    if (!std::isfinite(longitude) || std::abs(longitude) > 360.0)
        throw py::value_error("longitude_deg must be a number of degrees from -360 to 360");
    if (!std::isfinite(latitude) || std::abs(latitude) > 90.0)
        throw py::value_error("latitude_deg must be a number of degrees from -90 to 90");
    if (!std::isfinite(altitude) || altitude < -1.0e6 || altitude > 1.0e9)
        throw py::value_error("altitude_m must be a number of metres from -1e6 to 1e9");
    TYPE_STATION station;
    // Every station built here gets number 1.
    station.station_init({.number = 1, .name = name, .longitude = longitude, .latitude = latitude,
                          .altitude = altitude});
    return station;
}

// Rows of (day, seconds, canonical cartesian state) from UTC MJDs and states in km, km/s.
std::vector<double> storeRows(const std::vector<double>& mjdUtc, const std::vector<double>& statesKm) {
    // Eight doubles per epoch: day, seconds, then the six canonical values, with epoch i starting
    // at 8i.
    std::vector<double> rows(mjdUtc.size() * 8);
    for (std::size_t i = 0; i < mjdUtc.size(); ++i) {
        const TYPE_T t = mjd2t(mjdUtc[i]);
        rows[8 * i] = t.day;
        rows[8 * i + 1] = t.sec;
        State6 s;
        std::copy(statesKm.begin() + 6 * i, statesKm.begin() + 6 * i + 6, s.begin());
        // Each km and km/s state is converted with cartToCanonical before it is stored.
        const State6 c = cartToCanonical(s);
        std::copy(c.begin(), c.end(), rows.begin() + 8 * i + 2);
    }
    return rows;
}

void checkStoreTimes(const std::vector<double>& mjdUtc) {
    // Fewer than four epochs are refused, the count four-point Lagrange interpolation needs. The
    // negated comparison below also rejects NaN epochs and equal neighbours.
    if (mjdUtc.size() < 4) throw ArgumentError("a satellite's ephemeris needs at least four epochs");
    for (std::size_t i = 1; i < mjdUtc.size(); ++i)
        if (!(mjdUtc[i] > mjdUtc[i - 1]))
            throw ArgumentError("the ephemeris epochs must increase strictly (epoch " + std::to_string(i) + ")");
}

}  // namespace

// The times are checked first. The satellite starts at the first epoch with a zero state, and its
// store is then filled with Cartesian rows and its element type set to match.
TYPE_SATELLITE satelliteFromStates(const std::vector<double>& mjdUtc, const std::vector<double>& statesKm,
                                   const std::string& name) {
    checkStoreTimes(mjdUtc);
    TYPE_SATELLITE sat;
    sat.sat_init(mjd2t(mjdUtc.front()), State6{}, {.number = 1, .name = name});
    sat.setEph(kEleCartesian, static_cast<std::int32_t>(mjdUtc.size()), storeRows(mjdUtc, statesKm));
    sat.eleType = kEleCartesian;
    return sat;
}

TYPE_SATELLITE satelliteFromTle(const TYPE_TLE& tle, const std::vector<double>& mjdUtc) {
    checkStoreTimes(mjdUtc);
    std::vector<double> states(6 * mjdUtc.size());
    std::vector<std::int32_t> errors(mjdUtc.size());
    // One element set is run at every epoch in J2000 with WGS-84 constants. Each epoch's error
    // code lands in errors.
    sgp4Catalogue({&tle}, mjdUtc, "J2000", Sgp4Gravity::wgs84, states.data(), errors.data());
    // A pending library error returns an empty satellite and leaves the error pending.
    if (errorPending()) return {};
    for (std::size_t i = 0; i < errors.size(); ++i) {
        // The first epoch with a nonzero SGP4 code raises, naming the object, the MJD and the
        // code's text.
        if (errors[i] != 0)
            throw LibraryError("SGP4 of object " + std::to_string(tle.satNum) + " fails at MJD " +
                               std::to_string(mjdUtc[i]) + ": " + std::string(sgp4ErrorText(errors[i])));
    }
    // The element set's name is trimmed of trailing spaces, and the number 1 set by
    // satelliteFromStates is replaced with the catalogue number.
    TYPE_SATELLITE sat = satelliteFromStates(mjdUtc, states, trimmed(tle.name));
    sat.number = tle.satNum;
    return sat;
}

void bindObjects(py::module_& m) {
    py::class_<TYPE_STATION>(m, "Station", "A ground observer fixed on the Earth (geodetic coordinates).")
        .def(py::init(&makeStation), py::arg("longitude_deg"), py::arg("latitude_deg"), py::arg("altitude_m") = 0.0,
             py::arg("name") = "station",
             "Observer at geodetic longitude (degrees, east positive), latitude (degrees) and height above the "
             "ellipsoid (metres; a = 6378136.3 m, 1/f = 298.256415).")
        .def_property_readonly("longitude_deg", [](const TYPE_STATION& s) { return s.longitude; })
        .def_property_readonly("latitude_deg", [](const TYPE_STATION& s) { return s.latitude; })
        .def_property_readonly("altitude_m", [](const TYPE_STATION& s) { return s.altitude; })
        .def_property_readonly("name", [](const TYPE_STATION& s) { return trimmed(s.name); })
        .def_property_readonly(
            "position_km",
            [](const TYPE_STATION& s) {
                py::array_t<double> out = newArray({3});
                // posECEF is multiplied by kDU to give km.
                for (int k = 0; k < 3; ++k) out.mutable_data()[k] = s.posECEF[k] * kDU;
                return out;
            },
            "Earth-fixed position, km.")
        .def("__repr__",
             [](const TYPE_STATION& s) {
                 return "Station(longitude_deg=" + std::to_string(s.longitude) + ", latitude_deg=" +
                        std::to_string(s.latitude) + ", altitude_m=" + std::to_string(s.altitude) + ", name='" +
                        trimmed(s.name) + "')";
             })
        .def(py::pickle(
            [](const TYPE_STATION& s) { return py::make_tuple(s.longitude, s.latitude, s.altitude, trimmed(s.name)); },
            [](const py::tuple& t) {
                return makeStation(t[0].cast<double>(), t[1].cast<double>(), t[2].cast<double>(),
                                   t[3].cast<std::string>());
            }));

    py::class_<TYPE_SATELLITE>(m, "Satellite",
                               "A satellite with an ephemeris store (J2000, interpolated with four-point Lagrange).")
        .def_static(
            "from_states",
            [](const py::handle& mjdUtc, const py::handle& states, const std::string& name) {
                const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
                const std::vector<double> s = vectorRows(states, "states", 6, times.size());
                TYPE_SATELLITE sat;
                run([&] { sat = satelliteFromStates(times, s, name); });
                return sat;
            },
            py::arg("mjd_utc"), py::arg("states"), py::arg("name") = "sat",
            "Satellite from J2000 states (km, km/s; shape (n, 6), n >= 4) at strictly increasing UTC MJDs.")
        .def_static(
            "from_tle",
            [](const TYPE_TLE& tle, const py::handle& mjdUtc) {
                const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
                TYPE_SATELLITE sat;
                run([&] { sat = satelliteFromTle(tle, times); });
                return sat;
            },
            py::arg("tle"), py::arg("mjd_utc"),
            "Satellite whose store holds the element set's SGP4 states (WGS-84 constants) in J2000 at the UTC "
            "MJDs given: observations at those very epochs take the states exactly.")
        .def_static(
            "from_ephemeris_file",
            [](const std::string& path, const std::string& sp3Satellite) {
                const std::string file = absolutePath(path);
                TYPE_SATELLITE sat;
                run([&] {
                    // The satellite is initialised with a default time, a zero state and the name
                    // "sat" before the file's ephemeris is loaded into it.
                    sat.sat_init(TYPE_T{}, State6{}, {.number = 1, .name = "sat"});
                    loadSatelliteEphemeris(sat, file, {.sp3Satellite = sp3Satellite});
                });
                return sat;
            },
            py::arg("path"), py::arg("sp3_satellite") = "",
            "Satellite of an ephemeris file in any form the programs take, told by its content: the project's "
            "own (MJD day, seconds of day UTC, J2000 km and km/s), CCSDS OEM (KVN or XML), SP3-c/d (the "
            "satellite `sp3_satellite`, '' the first) or ILRS CPF; stored as J2000 states at UTC epochs.")
        .def_property_readonly("name", [](const TYPE_SATELLITE& s) { return trimmed(s.name); })
        .def_property_readonly(
            "mjd_utc",
            [](const TYPE_SATELLITE& s) {
                py::array_t<double> out = newArray({static_cast<py::ssize_t>(s.ephemeris.size())});
                for (std::size_t i = 0; i < s.ephemeris.size(); ++i)
                    out.mutable_data()[i] = s.ephemeris[i].t.day + s.ephemeris[i].t.sec / 86400.0;
                return out;
            },
            "Epochs of the store, UTC MJD.")
        .def(
            "states",
            [](const TYPE_SATELLITE& sat, const py::handle& mjdUtc) {
                const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
                py::array_t<double> out = newArray({static_cast<py::ssize_t>(times.size()), 6});
                double* o = out.mutable_data();
                run([&] {
                    for (std::size_t i = 0; i < times.size(); ++i) {
                        // Each epoch is interpolated and converted to km and km/s. A pending error
                        // stops the loop at that epoch.
                        const State6 c = cartToExternal(sat.getCartesianPV(mjd2t(times[i])));
                        if (errorPending()) return;
                        std::copy(c.begin(), c.end(), o + 6 * i);
                    }
                });
                return out;
            },
            py::arg("mjd_utc"), "J2000 states (km, km/s; shape (n, 6)) interpolated at UTC MJDs inside the store.")
        .def(
            "write_ephemeris_file",
            [](const TYPE_SATELLITE& sat, const std::string& path) {
                const std::string file = absolutePath(path);
                run([&] {
                    // The ephemeris file the satellite reader takes: day, seconds of day (UTC),
                    // J2000 km and km/s, every number with the digits that give back its double.
                    std::FILE* out = std::fopen(file.c_str(), "w");
                    if (!out) throw LibraryError("cannot open the ephemeris file " + file + " for writing");
                    bool ok = true;
                    for (const TYPE_EPHEMERIS& record : sat.ephemeris) {
                        // A Cartesian store writes its records' states directly. Any other element
                        // type is evaluated with getCartesianPV at the record's epoch.
                        const State6 c = cartToExternal(sat.eleType == kEleCartesian ? record.state
                                                                                     : sat.getCartesianPV(record.t));
                        // %.17g keeps every double recoverable when read back. Once a write fails,
                        // ok is false and the short-circuit skips the remaining writes.
                        ok = ok && std::fprintf(out, "%.0f %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", record.t.day,
                                                record.t.sec, c[0], c[1], c[2], c[3], c[4], c[5]) > 0;
                    }
                    // fclose comes first in the expression, so the file is always closed, even
                    // after a failed write.
                    ok = std::fclose(out) == 0 && ok;
                    if (!ok) throw LibraryError("cannot write the ephemeris file " + file);
                });
            },
            py::arg("path"), "Writes the store as an ephemeris file (MJD day, seconds of day UTC, J2000 km, km/s).")
        .def("__len__", [](const TYPE_SATELLITE& s) { return s.ephemeris.size(); })
        .def("__repr__", [](const TYPE_SATELLITE& s) {
            return "Satellite(name='" + trimmed(s.name) + "', records=" + std::to_string(s.ephemeris.size()) + ")";
        });

    m.def(
        "propagate",
        [](double epochMjdUtc, const py::handle& state, const py::handle& mjdUtc, std::int32_t gravityOrder,
           bool tesseral, bool sunGravity, bool moonGravity, bool drag, bool srp, double cd, double areaMassDrag,
           double reflectivity, double areaMassSrp, double f107, double ap) {
            // The epoch, the state's shape and the gravity order are checked before any library
            // work.
            if (!std::isfinite(epochMjdUtc)) throw py::value_error("epoch_mjd_utc is not a finite number");
            const std::vector<double> s = vectorRows(state, "state", 6, 1);
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            if (gravityOrder < 0 || gravityOrder > 180) throw py::value_error("gravity_order must lie in 0..180");
            py::array_t<double> out = newArray({static_cast<py::ssize_t>(times.size()), 6});
            double* o = out.mutable_data();
            run([&] {
                TYPE_SATELLITE sat;
                // Switch positions: 0 tesseral, 1 Moon, 3 Sun, 5 SRP, 6 drag. Positions 2, 4 and 7
                // stay zero, and each bool becomes 0 or 1.
                const std::array<std::int32_t, 8> switches{tesseral, moonGravity, 0, sunGravity, 0, srp, drag, 0};
                sat.sat_init(mjd2t(epochMjdUtc), State6{7000.0, 0.001, 50.0, 0.0, 0.0, 0.0},
                             {.number = 1, .name = "sat", .eleType = kEleCartesian, .Cd = cd,
                              .areaMassDrag = areaMassDrag, .F107 = f107, .Ap = ap, .reflectivity = reflectivity,
                              .areaMassSRP = areaMassSrp, .gravityOrder = gravityOrder, .switches = switches});
                State6 initial;
                std::copy(s.begin(), s.end(), initial.begin());
                // The caller's state, converted to canonical units, replaces the state given to
                // sat_init.
                sat.state = cartToCanonical(initial);
                std::vector<TYPE_T> epochs;
                epochs.reserve(times.size());
                for (double t : times) epochs.push_back(mjd2t(t));
                // The orbit is integrated to every requested epoch in the order given.
                sat.generateEphemerisNumerical(epochs);
                if (errorPending()) return;
                // Only as many rows are copied as both the requested epochs and the records
                // produced allow.
                for (std::size_t i = 0; i < times.size() && i < sat.ephemeris.size(); ++i) {
                    const State6 c = cartToExternal(sat.ephemeris[i].state);
                    std::copy(c.begin(), c.end(), o + 6 * i);
                }
            });
            return out;
        },
        py::arg("epoch_mjd_utc"), py::arg("state"), py::arg("mjd_utc"), py::kw_only(), py::arg("gravity_order") = 2,
        py::arg("tesseral") = false, py::arg("sun_gravity") = false, py::arg("moon_gravity") = false,
        py::arg("drag") = false, py::arg("srp") = false, py::arg("cd") = 2.2, py::arg("area_mass_drag") = 0.02,
        py::arg("reflectivity") = 0.0, py::arg("area_mass_srp") = 0.02, py::arg("f107") = 130.0,
        py::arg("ap") = 15.0,
        "Numerical propagation (Runge-Kutta 8(7)) of a J2000 state (km, km/s) at epoch_mjd_utc to the UTC MJDs "
        "given, in order; returns J2000 states, km and km/s, shape (n, 6).\n\n"
        "Force model: the gravity field to degree and order `gravity_order` (zonal terms only unless "
        "`tesseral`), Sun and Moon point masses, atmospheric drag (coefficient `cd`, area-to-mass ratio "
        "m^2/kg, solar flux F10.7 and Ap index) and solar radiation pressure (`reflectivity` = coefficient - "
        "1, area-to-mass ratio m^2/kg). An orbit falling within 100 km of the surface gives zero states.");
}

}  // namespace navlo::python
