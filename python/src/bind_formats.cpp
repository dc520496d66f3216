// Exchange-format orbit files: CCSDS OEM (read KVN and XML, write KVN), SP3-c/d
// and ILRS CPF predictions, as arrays of epochs and states.
#include <cctype>
#include <cmath>
#include <limits>

#include "bindings.hpp"
#include "formats/cpf.hpp"
#include "formats/oem.hpp"
#include "formats/sp3.hpp"
#include "library_call.hpp"

namespace navlo::python {

namespace {

// One run of states of a file, with what its header says about them.
struct OrbitFileStates {
    // Each reader below sets one of these three strings.
    std::string form;  // "OEM", "SP3", "CPF"
    std::string version;
    std::string originator;      // OEM
    std::string objectName;      // OEM OBJECT_NAME, SP3 satellite, CPF target
    std::string objectId;        // OEM OBJECT_ID
    std::string interpolation;   // OEM, "" when not given
    // -1 means not given. Only read_oem copies a value in.
    std::int32_t interpolationDegree = -1;
    std::vector<std::string> satellites;  // SP3: every satellite of the header
    std::string coordinateSystem;         // SP3
    // It holds the frame, the time system and the samples. Every array property and to_j2000 below
    // are computed from it on each access.
    OrbitSegment segment;
};

// The text is taken by value and upper-cased in place. The cast to unsigned char keeps
// std::toupper defined for negative char values.
std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The samples are packed row-major into an (n, 6) array, position then velocity, so sample 2 fills
// offsets 12 to 17.
py::array_t<double> statesArray(const OrbitSegment& segment) {
    const auto n = static_cast<py::ssize_t>(segment.samples.size());
    py::array_t<double> out = newArray({n, 6});
    double* o = out.mutable_data();
    for (const OrbitSample& s : segment.samples) {
        std::copy(s.positionKm.begin(), s.positionKm.end(), o);
        std::copy(s.velocityKmPerS.begin(), s.velocityKmPerS.end(), o + 3);
        // The output pointer moves one row per sample, so row order follows sample order.
        o += 6;
    }
    return out;
}

}  // namespace

// Registers the OrbitFileStates class and the read_oem, read_sp3, read_cpf and _write_oem
// functions on m.
void bindFormats(py::module_& m) {
    py::class_<OrbitFileStates>(m, "OrbitFileStates",
                                "States of an exchange-format orbit file (one OEM segment, one SP3 satellite, "
                                "one CPF prediction) in the file's own frame and time system.")
        .def_readonly("form", &OrbitFileStates::form, "'OEM', 'SP3' or 'CPF'.")
        .def_readonly("version", &OrbitFileStates::version)
        .def_readonly("originator", &OrbitFileStates::originator, "OEM ORIGINATOR ('' otherwise).")
        .def_readonly("object_name", &OrbitFileStates::objectName,
                      "OEM OBJECT_NAME, the SP3 satellite ('G05') or the CPF target name.")
        .def_readonly("object_id", &OrbitFileStates::objectId, "OEM OBJECT_ID ('' otherwise).")
        .def_readonly("interpolation", &OrbitFileStates::interpolation, "OEM INTERPOLATION ('' when not given).")
        .def_readonly("interpolation_degree", &OrbitFileStates::interpolationDegree,
                      "OEM INTERPOLATION_DEGREE (-1 when not given).")
        .def_readonly("satellites", &OrbitFileStates::satellites, "SP3: every satellite of the header.")
        .def_readonly("coordinate_system", &OrbitFileStates::coordinateSystem, "SP3: the header's coordinate system.")
        .def_property_readonly("frame", [](const OrbitFileStates& f) { return orbitFrameName(f.segment.frame); },
                               "Frame of the states: EME2000, GCRF, ICRF, ITRF, TEME, TOD or MOD.")
        .def_property_readonly("time_system",
                               [](const OrbitFileStates& f) { return orbitTimeSystemName(f.segment.timeSystem); },
                               "Time system of the epochs: UTC, TAI, TT, GPS or TDB.")
        .def_property_readonly(
            "day",
            [](const OrbitFileStates& f) {
                // The day array is built as int64 directly, not with newArray, since days are
                // whole numbers.
                py::array_t<std::int64_t> out(static_cast<py::ssize_t>(f.segment.samples.size()));
                for (std::size_t i = 0; i < f.segment.samples.size(); ++i)
                    out.mutable_data()[i] = f.segment.samples[i].epoch.day;
                return out;
            },
            "Whole MJD day of each epoch, in the file's time system (with `seconds`: the exact epoch).")
        .def_property_readonly(
            "seconds",
            [](const OrbitFileStates& f) {
                // Seconds are kept apart from the day so that the pair gives the exact epoch,
                // while mjd below folds them into one float.
                py::array_t<double> out = newArray({static_cast<py::ssize_t>(f.segment.samples.size())});
                for (std::size_t i = 0; i < f.segment.samples.size(); ++i)
                    out.mutable_data()[i] = f.segment.samples[i].epoch.seconds;
                return out;
            },
            "Seconds of day of each epoch, in the file's time system.")
        .def_property_readonly(
            "mjd",
            [](const OrbitFileStates& f) {
                // Each value is day + seconds/86400, for example (60808, 64800) gives 60808.75. At
                // MJD size a double keeps only about a microsecond.
                py::array_t<double> out = newArray({static_cast<py::ssize_t>(f.segment.samples.size())});
                for (std::size_t i = 0; i < f.segment.samples.size(); ++i)
                    out.mutable_data()[i] = static_cast<double>(f.segment.samples[i].epoch.day) +
                                            f.segment.samples[i].epoch.seconds / 86400.0;
                return out;
            },
            "Epochs as MJD floats in the file's time system (about 1 microsecond resolution).")
        .def_property_readonly(
            "states", [](const OrbitFileStates& f) { return statesArray(f.segment); },
            "States (km, km/s; shape (n, 6)) in the file's frame; velocities the file lacks are derived from "
            "the positions.")
        .def(
            "to_j2000",
            [](const OrbitFileStates& f) {
                // Both output arrays are allocated before run, and the loop inside fills them one
                // sample at a time through t and o.
                const auto n = static_cast<py::ssize_t>(f.segment.samples.size());
                py::array_t<double> mjd = newArray({n});
                py::array_t<double> states = newArray({n, 6});
                double* t = mjd.mutable_data();
                double* o = states.mutable_data();
                run([&] {
                    for (const OrbitSample& s : f.segment.samples) {
                        // The epoch is turned into UTC first, because frameToJ2000 takes that UTC
                        // epoch to rotate the state.
                        const DaySeconds utc = utcFromTimeSystem(f.segment.timeSystem, s.epoch);
                        // Position and velocity are copied, then converted in place, so the stored
                        // segment is left unchanged.
                        Vec3 r = s.positionKm, v = s.velocityKmPerS;
                        frameToJ2000(f.segment.frame, utc, r, v);
                        *t++ = static_cast<double>(utc.day) + utc.seconds / 86400.0;
                        std::copy(r.begin(), r.end(), o);
                        std::copy(v.begin(), v.end(), o + 3);
                        o += 6;
                    }
                });
                return py::make_tuple(mjd, states);
            },
            "(UTC MJDs, J2000 states (km, km/s; (n, 6))): the epochs turned into UTC and the states into "
            "J2000 (EME2000) by the library's frame chain, as the programs load the file.")
        .def("__len__", [](const OrbitFileStates& f) { return f.segment.samples.size(); })
        .def("__repr__", [](const OrbitFileStates& f) {
            // The repr shows the form, name, frame, time system and sample count, not the states.
            return "OrbitFileStates(form='" + f.form + "', object_name='" + f.objectName + "', frame='" +
                   orbitFrameName(f.segment.frame) + "', time_system='" + orbitTimeSystemName(f.segment.timeSystem) +
                   "', states=" + std::to_string(f.segment.samples.size()) + ")";
        });

    m.def(
        "read_oem",
        [](const std::string& path) {
            const std::string file = absolutePath(path);
            OemMessage message;
            run([&] { message = readOemFile(file); });
            std::vector<OrbitFileStates> segments;
            // The loop goes by non-const reference so each segment's states can be moved out. The
            // message is not used after the loop.
            for (OemSegment& s : message.segments) {
                OrbitFileStates f;
                f.form = "OEM";
                f.version = message.version;
                f.originator = message.originator;
                f.objectName = s.objectName;
                f.objectId = s.objectId;
                f.interpolation = s.interpolation;
                f.interpolationDegree = s.interpolationDegree;
                // The frame, time system and samples of the segment all move into the
                // OrbitFileStates.
                f.segment = std::move(s.states);
                segments.push_back(std::move(f));
            }
            return segments;
        },
        py::arg("path"),
        "The segments of a CCSDS Orbit Ephemeris Message (KVN or XML, told by content) as OrbitFileStates, "
        "in the file's frames and time systems. A faulty file raises NavloError naming the file, line and keyword.");

    m.def(
        "read_sp3",
        [](const std::string& path, const std::string& satellite) {
            const std::string file = absolutePath(path);
            Sp3Orbit orbit;
            // An empty satellite name is passed through to readSp3File as given.
            run([&] { orbit = readSp3File(file, satellite); });
            OrbitFileStates f;
            f.form = "SP3";
            // The SP3 version is a single character, turned into a one-character string.
            f.version = std::string(1, orbit.version);
            f.objectName = orbit.satelliteId;
            f.satellites = orbit.satellites;
            f.coordinateSystem = orbit.coordinateSystem;
            f.segment = std::move(orbit.states);
            return f;
        },
        py::arg("path"), py::arg("satellite") = "",
        "The states of one satellite ('G05'; '' the first of the header) of an SP3-c or SP3-d file: Earth-fixed "
        "(frame ITRF) unless the header names an inertial system; velocities derived where the file has none.");

    m.def(
        "read_cpf",
        [](const std::string& path) {
            const std::string file = absolutePath(path);
            CpfPrediction prediction;
            run([&] { prediction = readCpfFile(file); });
            OrbitFileStates f;
            f.form = "CPF";
            // The CPF version is an integer and is shown as its decimal text.
            f.version = std::to_string(prediction.version);
            f.objectName = prediction.targetName;
            f.segment = std::move(prediction.states);
            return f;
        },
        py::arg("path"),
        "The prediction of an ILRS CPF file (version 1 or 2): UTC epochs, states in its frame (ITRF, TOD or "
        "EME2000), metres turned into km; velocities derived where the file has none.");

    // Every argument is checked before the file path is resolved or anything is written, so a
    // rejected call leaves no file.
    m.def(
        "_write_oem",
        [](const std::string& path, const py::handle& day, const py::handle& seconds, const py::handle& states,
           const std::string& frame, const std::string& timeSystem, const std::string& objectName,
           const std::string& objectId, const std::string& originator, const std::string& creationDate,
           const std::string& comment, std::int32_t interpolationDegree) {
            // Frame and time-system names are matched after upper-casing, so 'eme2000' and
            // 'EME2000' both work.
            const std::optional<OrbitFrame> f = orbitFrameNamed(upperCase(frame));
            if (!f) throw py::value_error("unknown OEM frame '" + frame + "': use EME2000, GCRF, ICRF, ITRF, TEME, TOD or MOD");
            const std::optional<OrbitTimeSystem> ts = orbitTimeSystemNamed(upperCase(timeSystem));
            if (!ts) throw py::value_error("unknown OEM time system '" + timeSystem + "': use UTC, TAI, TT, GPS or TDB");
            // Degrees 1 through 15 are accepted, both ends included.
            if (interpolationDegree < 1 || interpolationDegree > 15)
                throw py::value_error("interpolation_degree must lie in 1..15");
            const std::vector<double> days = timeVector(day, "day");
            const std::vector<double> secs = timeVector(seconds, "seconds");
            // Day and seconds must have equal length. The states must then have exactly that many
            // rows of six.
            if (secs.size() != days.size())
                throw py::value_error("seconds: " + std::to_string(secs.size()) + " values for " +
                                      std::to_string(days.size()) + " epochs");
            const std::vector<double> s = vectorRows(states, "states", 6, days.size());
            OrbitSegment segment{.frame = *f, .timeSystem = *ts, .samples = {}};
            for (std::size_t i = 0; i < days.size(); ++i) {
                // Days must be whole because they become an integer day. A day of 60808.5 is
                // rejected, and any fraction must go in seconds.
                if (days[i] != std::floor(days[i])) throw py::value_error("day: whole MJD days expected");
                OrbitSample sample;
                // The pair is normalised before the ordering check below, so the comparison uses
                // the normalised form.
                sample.epoch = normalisedDaySeconds(static_cast<std::int64_t>(days[i]), secs[i]);
                std::copy(s.begin() + 6 * i, s.begin() + 6 * i + 3, sample.positionKm.begin());
                std::copy(s.begin() + 6 * i + 3, s.begin() + 6 * i + 6, sample.velocityKmPerS.begin());
                if (i > 0) {
                    const DaySeconds& a = segment.samples.back().epoch;
                    // Epochs must rise strictly: the day is compared first, then the seconds. A
                    // repeat of (60808, 10.0) after (60808, 10.0) is rejected.
                    if (sample.epoch.day < a.day || (sample.epoch.day == a.day && sample.epoch.seconds <= a.seconds))
                        throw py::value_error("epochs must increase (state " + std::to_string(i) + ")");
                }
                segment.samples.push_back(sample);
            }
            const std::string file = absolutePath(path);
            run([&] {
                writeOemFile(file,
                             {.originator = originator, .creationDate = creationDate, .objectName = objectName,
                              .objectId = objectId, .comment = comment, .interpolationDegree = interpolationDegree},
                             segment);
            });
        },
        py::arg("path"), py::arg("day"), py::arg("seconds"), py::arg("states"), py::arg("frame"),
        py::arg("time_system"), py::arg("object_name"), py::arg("object_id"), py::arg("originator"),
        py::arg("creation_date"), py::arg("comment"), py::arg("interpolation_degree"));
}

}  // namespace navlo::python
