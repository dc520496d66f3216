// Two-line element sets and SGP4 over arrays of times and whole catalogues.
#include <cmath>
#include <limits>

#include "bindings.hpp"
#include "diagnostics/call_chain.hpp"
#include "earth/standard_cells.hpp"
#include "formats/element_sets.hpp"
#include "frames.hpp"
#include "library_call.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/sgp4_batch.hpp"
#include "propagation/tle_catalogue.hpp"
#include "sgp4_batch.hpp"

namespace navlo::python {

namespace {

// Multiplies the element set's angle fields into the degrees the properties return.
constexpr double kDegrees = 57.29577951308232;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kTwoPi = 6.283185307179586;

// Undoes padded for the properties. Only trailing spaces are removed, and an empty or all-space
// text gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Pads with spaces to at least `length`; a longer text is kept whole, never cut.
std::string padded(std::string text, std::size_t length) {
    text.resize(std::max(text.size(), length), ' ');
    return text;
}

// The name is cut to kTleNameLength and padded to exactly that width. Each line loses its trailing
// newlines, CRs and spaces and is then padded to kTleLineLength, so the column-based parser can
// read every column of a short line. A parse fault becomes ValueError naming the element line and
// field text.
TYPE_TLE parseTle(const std::string& line1, const std::string& line2, const std::string& name) {
    TYPE_TLE entry;
    entry.name = padded(name.substr(0, kTleNameLength), kTleNameLength);
    std::string l1 = line1, l2 = line2;
    while (!l1.empty() && (l1.back() == '\n' || l1.back() == '\r' || l1.back() == ' ')) l1.pop_back();
    while (!l2.empty() && (l2.back() == '\n' || l2.back() == '\r' || l2.back() == ' ')) l2.pop_back();
    entry.line1 = padded(l1, kTleLineLength);
    entry.line2 = padded(l2, kTleLineLength);
    const std::optional<TleLineFault> fault = TLE_parse(entry);
    if (fault) throw py::value_error("element line " + std::to_string(fault->elementLine) + ": " + fault->text);
    return entry;
}

// Only exact lower-case names match, unlike the case-free time-scale and frame names.
Sgp4Gravity gravityNamed(const std::string& name) {
    if (name == "wgs72old") return Sgp4Gravity::wgs72old;
    if (name == "wgs72") return Sgp4Gravity::wgs72;
    if (name == "wgs84") return Sgp4Gravity::wgs84;
    throw py::value_error("unknown gravity constants '" + name + "': use wgs72old, wgs72 or wgs84");
}

}  // namespace

// Writes states as [satellite][time][6], at 6 × (s × nTimes + i), and the error codes at s ×
// nTimes + i when `errors` is not null. An empty frame means TEME output. Otherwise one conversion
// per time is built first and shared by every satellite.
void sgp4Catalogue(const std::vector<const TYPE_TLE*>& catalogue, const std::vector<double>& mjdUtc,
                   const std::string& frame, Sgp4Gravity gravity, double* states, std::int32_t* errors,
                   Sgp4Kernel kernel) {
    const std::size_t nTimes = mjdUtc.size();
    const bool teme = frame.empty();
    std::vector<FrameConversion> conversions;
    if (!teme) {
        const FrameId from = standardFrame(kFrameTEMEofDate), to = frameNamed(frame);
        conversions.reserve(nTimes);
        for (double t : mjdUtc) {
            const EpochRecord epoch = epochFromUtc(t);
            // Returns as soon as the library has an error pending, leaving the outputs unwritten;
            // the caller's run reports the pending error.
            if (errorPending()) return;
            conversions.push_back(convertFrame(epoch, from, to, true));
            if (errorPending()) return;
        }
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Every model started once, then each propagated over all the times by the
    // batch propagator (SIMD lanes over the times; the scalar model without them).
    std::vector<std::int32_t> initErrors(catalogue.size(), 0);
    // Failed initialisations are left out of `models`, so a set's batch position can differ from
    // its catalogue position. If set 1 fails, set 2 becomes model 1.
    std::vector<std::size_t> batchIndex(catalogue.size(), 0);
    std::vector<Sgp4Model> models;
    models.reserve(catalogue.size());
    for (std::size_t s = 0; s < catalogue.size(); ++s) {
        Sgp4Model model;
        // A non-zero code means the model is not added; that code is reported at every time of
        // this set.
        initErrors[s] = model.init(tleMeanElements(*catalogue[s]), gravity);
        if (initErrors[s] != 0) continue;
        batchIndex[s] = models.size();
        models.push_back(std::move(model));
    }
    // The batch takes the models, so `models` is not read after this line.
    const Sgp4Batch batch(std::move(models), kernel);
    // Scratch buffers sized by the number of times, reused for every satellite.
    std::vector<double> minutes(nTimes);
    std::vector<Sgp4State> propagated(nTimes);
    std::vector<std::int32_t> codes(nTimes);
    for (std::size_t s = 0; s < catalogue.size(); ++s) {
        const TYPE_TLE& entry = *catalogue[s];
        if (initErrors[s] == 0) {
            // Minutes count from each set's own epoch, so they are recomputed for every satellite.
            for (std::size_t i = 0; i < nTimes; ++i) minutes[i] = tleMinutesSinceEpoch(entry, mjdUtc[i]);
            batch.propagateTimes(batchIndex[s], minutes, propagated, codes);
        } else {
            // `propagated` still holds the previous satellite's states here, but they are never
            // read, because every code is non-zero and the row is filled with NaN.
            std::fill(codes.begin(), codes.end(), initErrors[s]);
        }
        for (std::size_t i = 0; i < nTimes; ++i) {
            double* out = states + 6 * (s * nTimes + i);
            const std::int32_t error = codes[i];
            const Sgp4State& state = propagated[i];
            // Codes are written for every time, successful or not.
            if (errors) errors[s * nTimes + i] = error;
            if (error != 0) {
                std::fill(out, out + 6, nan);
                continue;
            }
            if (teme) {
                std::copy(state.r.begin(), state.r.end(), out);
                std::copy(state.v.begin(), state.v.end(), out + 3);
                continue;
            }
            const FrameConversion& c = conversions[i];
            for (int k = 0; k < 3; ++k) {
                // matrix[k + 3j] multiplies r[j], so element (k, j) sits at index k + 3j. Velocity
                // is rateMatrix·r + matrix·v, which adds the frame-rotation term to the rotated
                // velocity.
                out[k] = c.matrix[k] * state.r[0] + c.matrix[k + 3] * state.r[1] + c.matrix[k + 6] * state.r[2];
                out[3 + k] = c.rateMatrix[k] * state.r[0] + c.rateMatrix[k + 3] * state.r[1] +
                             c.rateMatrix[k + 6] * state.r[2] + c.matrix[k] * state.v[0] +
                             c.matrix[k + 3] * state.v[1] + c.matrix[k + 6] * state.v[2];
            }
        }
    }
}

void bindTle(py::module_& m) {
    // The properties return trimmed texts, angles in degrees and mean motion in revolutions per
    // day.
    py::class_<TYPE_TLE>(m, "Tle", "A two-line element set (SGP4 mean elements, TEME of its epoch).")
        .def(py::init(&parseTle), py::arg("line1"), py::arg("line2"), py::arg("name") = "",
             "Element set of two element lines (69 columns each) and an optional name; ValueError names the "
             "faulty line and field.")
        .def_property_readonly("name", [](const TYPE_TLE& e) { return trimmed(e.name); })
        .def_property_readonly("line1", [](const TYPE_TLE& e) { return trimmed(e.line1); })
        .def_property_readonly("line2", [](const TYPE_TLE& e) { return trimmed(e.line2); })
        .def_property_readonly("satnum", [](const TYPE_TLE& e) { return e.satNum; }, "Catalogue number.")
        .def_property_readonly("epoch_mjd", [](const TYPE_TLE& e) { return tleEpochMjd(e); }, "Epoch, UTC MJD.")
        .def_property_readonly("inclination_deg", [](const TYPE_TLE& e) { return e.inclination * kDegrees; })
        .def_property_readonly("raan_deg", [](const TYPE_TLE& e) { return e.raan * kDegrees; },
                               "Right ascension of the ascending node, degrees (TEME).")
        .def_property_readonly("eccentricity", [](const TYPE_TLE& e) { return e.eccentricity; })
        .def_property_readonly("arg_perigee_deg", [](const TYPE_TLE& e) { return e.argPerigee * kDegrees; })
        .def_property_readonly("mean_anomaly_deg", [](const TYPE_TLE& e) { return e.meanAnomaly * kDegrees; })
        .def_property_readonly("mean_motion_rev_per_day",
                               [](const TYPE_TLE& e) { return e.meanMotion * kMinutesPerDay / kTwoPi; })
        .def_property_readonly("bstar", [](const TYPE_TLE& e) { return e.bStar; }, "B*, 1/Earth radii.")
        .def("__repr__",
             [](const TYPE_TLE& e) {
                 return "Tle(satnum=" + std::to_string(e.satNum) + ", name='" + trimmed(e.name) + "')";
             })
        .def(py::pickle(
            // Every field, so that sets read from OMM (without element lines) travel exactly.
            [](const TYPE_TLE& e) {
                // Twelve header fields, then a nested tuple of twelve orbit fields; the order must
                // match the indices read back below. eph is not in the tuple, so an unpickled set
                // holds a default-constructed eph.
                return py::make_tuple(e.name, e.line1, e.line2, e.satNum, e.designator, e.epochYear, e.epochDay,
                                      e.nDot, e.nDDot, e.bStar, e.ephType, e.elementNumber,
                                      py::make_tuple(e.inclination, e.raan, e.eccentricity, e.argPerigee,
                                                     e.meanAnomaly, e.meanMotion, e.revNumber, e.apogeeHeight,
                                                     e.perigeeHeight, e.semiMajorAxis, e.epochJD,
                                                     e.epochJDFraction));
            },
            [](const py::tuple& t) {
                // Reads the same positions written above; a wrong type raises pybind11's cast
                // error.
                TYPE_TLE e;
                e.name = t[0].cast<std::string>();
                e.line1 = t[1].cast<std::string>();
                e.line2 = t[2].cast<std::string>();
                e.satNum = t[3].cast<std::int32_t>();
                e.designator = t[4].cast<std::string>();
                e.epochYear = t[5].cast<std::int32_t>();
                e.epochDay = t[6].cast<double>();
                e.nDot = t[7].cast<double>();
                e.nDDot = t[8].cast<double>();
                e.bStar = t[9].cast<double>();
                e.ephType = t[10].cast<std::int32_t>();
                e.elementNumber = t[11].cast<std::int32_t>();
                const py::tuple o = t[12].cast<py::tuple>();
                e.inclination = o[0].cast<double>();
                e.raan = o[1].cast<double>();
                e.eccentricity = o[2].cast<double>();
                e.argPerigee = o[3].cast<double>();
                e.meanAnomaly = o[4].cast<double>();
                e.meanMotion = o[5].cast<double>();
                e.revNumber = o[6].cast<std::int32_t>();
                e.apogeeHeight = o[7].cast<double>();
                e.perigeeHeight = o[8].cast<double>();
                e.semiMajorAxis = o[9].cast<double>();
                e.epochJD = o[10].cast<double>();
                e.epochJDFraction = o[11].cast<double>();
                return e;
            }));

    m.def(
        "read_element_sets",
        [](const std::string& path) {
            // The path is made absolute before run, because run changes the working folder to the
            // private folder, where a relative path would point elsewhere.
            const std::string file = absolutePath(path);
            std::vector<TYPE_TLE> catalogue;
            run([&] {
                const std::vector<ElementSet> sets = readElementSets(file);
                catalogue.reserve(sets.size());
                for (const ElementSet& set : sets) {
                    catalogue.push_back(tleEntry(set));
                    // eph is emptied on every returned entry, as read_tle_file does.
                    catalogue.back().eph.clear();
                }
            });
            return catalogue;
        },
        py::arg("path"),
        "Every element set of a file in any published form, told by its content: two- or three-line "
        "element sets (Alpha-5 catalogue numbers too) or OMM in KVN, XML, JSON or CSV. Returns Tle objects "
        "(those of OMM records have no element lines and keep their epoch to the microsecond).");

    m.def(
        "read_tle_file",
        [](const std::string& path) {
            std::vector<TYPE_TLE> catalogue;
            // Made absolute before run for the same reason as in read_element_sets.
            const std::string file = absolutePath(path);
            run([&] { TLE_readFile(-1, catalogue, file); });
            for (TYPE_TLE& e : catalogue) e.eph.clear();
            return catalogue;
        },
        py::arg("path"), "Every object of a three-line catalogue file (name line, line 1, line 2).");

    m.def(
        "sgp4_minutes",
        [](const TYPE_TLE& tle, const py::handle& minutes, const std::string& gravity) {
            const Sgp4Gravity g = gravityNamed(gravity);
            // ensure gives a C-contiguous double array, converting if needed. On failure it is
            // null with a Python error set, which is cleared so that only the ValueError is
            // raised.
            DoubleArray t = DoubleArray::ensure(minutes);
            if (!t || t.ndim() != 1) {
                PyErr_Clear();
                throw py::value_error("minutes: expected a one-dimensional array of minutes since the epoch");
            }
            const auto n = t.shape(0);
            py::array_t<double> states = newArray({n, 6});
            py::array_t<std::int32_t> errors(n);
            const double* tm = t.data();
            double* out = states.mutable_data();
            std::int32_t* err = errors.mutable_data();
            const Sgp4Elements elements = tleMeanElements(tle);
            run([&] {
                Sgp4Model model;
                const std::int32_t initError = model.init(elements, g);
                std::vector<Sgp4State> propagated(static_cast<std::size_t>(n));
                if (initError == 0) {
                    // The batch propagator, its SIMD lanes over the times.
                    const Sgp4Batch batch({model});
                    batch.propagateTimes(0, std::span<const double>(tm, static_cast<std::size_t>(n)), propagated,
                                         std::span<std::int32_t>(err, static_cast<std::size_t>(n)));
                } else {
                    // Initialisation failed, so every time gets that code and NaN states below.
                    std::fill(err, err + n, initError);
                }
                for (py::ssize_t i = 0; i < n; ++i) {
                    const Sgp4State& s = propagated[static_cast<std::size_t>(i)];
                    for (int k = 0; k < 3; ++k) {
                        // NaN wherever the code is non-zero; otherwise the propagated TEME
                        // position and velocity.
                        out[6 * i + k] = err[i] ? std::nan("") : s.r[k];
                        out[6 * i + 3 + k] = err[i] ? std::nan("") : s.v[k];
                    }
                }
            });
            return py::make_tuple(states, errors);
        },
        py::arg("tle"), py::arg("minutes"), py::arg("gravity") = "wgs84",
        "SGP4 states (TEME of date; km, km/s; shape (n, 6)) at minutes since the element set's epoch, and "
        "the model's error code of each (0 ok, 1-6 the model's failures; the state is then NaN). Computed by "
        "the batch propagator (AVX-512 or AVX2 lanes where the processor has them), which agrees with the "
        "scalar model to rounding (below 1e-9 km).");

    m.def(
        "_sgp4",
        [](const py::object& tles, const py::handle& mjdUtc, const std::string& frame, const std::string& gravity,
           bool withErrors, const std::string& kernelName) -> py::object {
            // The kernel is for benchmarks: "best" (the widest this processor runs) or "scalar".
            if (kernelName != "best" && kernelName != "scalar")
                throw py::value_error("kernel must be 'best' or 'scalar'");
            const Sgp4Kernel kernel = kernelName == "scalar" ? Sgp4Kernel::scalar : bestSgp4Kernel();
            const Sgp4Gravity g = gravityNamed(gravity);
            std::string target = frame;
            // "TEME" and "TEMEOFDATE" in any case clear the target, so sgp4Catalogue skips
            // conversion. Any other name is checked here with frameNamed, so a bad frame raises
            // ValueError before the lock; the text as given is passed on.
            for (char& c : target) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (target == "TEME" || target == "TEMEOFDATE") target.clear();
            else frameNamed(frame);
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            std::vector<const TYPE_TLE*> catalogue;
            // Pointers into the Python-owned Tle objects, which `tles` keeps alive for the call; a
            // non-Tle item raises a cast error.
            for (const py::handle& item : tles) catalogue.push_back(&item.cast<const TYPE_TLE&>());
            const auto nSat = static_cast<py::ssize_t>(catalogue.size());
            const auto nTimes = static_cast<py::ssize_t>(times.size());
            // Shape (nSat, nTimes, 6) matches the row-major index arithmetic of sgp4Catalogue.
            py::array_t<double> states = newArray({nSat, nTimes, 6});
            py::array_t<std::int32_t> errors(std::vector<py::ssize_t>{nSat, nTimes});
            double* out = states.mutable_data();
            std::int32_t* err = errors.mutable_data();
            run([&] { sgp4Catalogue(catalogue, times, target, g, out, err, kernel); });
            if (withErrors) return py::make_tuple(states, errors);
            return states;
        },
        py::arg("tles"), py::arg("mjd_utc"), py::arg("frame"), py::arg("gravity"), py::arg("with_errors"),
        py::arg("kernel") = "best");
}

}  // namespace navlo::python
