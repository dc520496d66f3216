// The project's files: ephemeris files, observation data files, tracking
// data messages, and whole orbit-determination runs.
#include <cmath>

#include "access/access.hpp"
#include "access/obs_data_file.hpp"
#include "access/tdm_export.hpp"
#include "bindings.hpp"
#include "library_call.hpp"
#include "numeric/canonical_units.hpp"
#include "objects/ephemeris_file.hpp"
#include "od/od_run.hpp"

namespace navlo::python {

// Each function resolves its path with absolutePath before any library work, and runs that work
// inside run(...).
void bindFiles(py::module_& m) {
    m.def(
        "read_ephemeris_file",
        [](const std::string& path) {
            const std::string file = absolutePath(path);
            EphemerisFileRecords records;
            run([&] { records = readEphemerisFile(file); });
            // records.values holds eight doubles per record, read here as day, seconds of day,
            // then the six state values.
            const auto n = static_cast<py::ssize_t>(records.count);
            py::array_t<double> mjd = newArray({n});
            py::array_t<double> states = newArray({n, 6});
            for (py::ssize_t i = 0; i < n; ++i) {
                const double* row = records.values.data() + 8 * i;
                // The epoch folds seconds into the day: day 60808 with 43200 s gives MJD 60808.5.
                mjd.mutable_data()[i] = row[0] + row[1] / 86400.0;
                // The six values after the two time fields are copied into row i of the (n, 6)
                // array.
                std::copy(row + 2, row + 8, states.mutable_data() + 6 * i);
            }
            return py::make_tuple(mjd, states);
        },
        py::arg("path"),
        "Epochs (UTC MJD) and J2000 states (km, km/s; shape (n, 6)) of an ephemeris file.");

    m.def(
        "_write_observation_file",
        [](const std::string& path, std::int32_t obsType, const py::handle& mjdUtc, const py::handle& values) {
            // The type is checked first, so componentCount's result is only dereferenced for a
            // known type.
            if (!isKnownObsType(obsType)) throw py::value_error("unknown observation type " + std::to_string(obsType));
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            // The column count comes from the observation type, and values must supply that many
            // columns for each epoch.
            const auto columns = static_cast<std::size_t>(*componentCount(obsType));
            const std::vector<double> data = vectorRows(values, "values", columns, times.size());
            const std::string file = absolutePath(path);
            run([&] {
                TYPE_ACCESS access;
                access.init({.number = 1, .obsType = obsType});
                access.nData = static_cast<std::int32_t>(times.size());
                // Each UTC MJD is turned into the library's time value before it is stored.
                for (double t : times) access.time.push_back(mjd2t(t));
                access.data = data;
                // The data are converted with data_SI2normal after they are assigned and before
                // they are written.
                access.data_SI2normal();
                ObsDataWriter writer(file);
                // The one access record is appended and then finish is called, in that order,
                // before the writer goes out of scope.
                writer.append(access);
                writer.finish();
            });
        },
        py::arg("path"), py::arg("obs_type"), py::arg("mjd_utc"), py::arg("values"));

    m.def(
        "_read_observation_file",
        [](const std::string& path) {
            const std::string file = absolutePath(path);
            ObsFileContents contents;
            run([&] { contents = readObservationFile(file); });
            const auto n = static_cast<py::ssize_t>(contents.rows.size());
            // The column count is taken from the type the file declares, so each row must hold at
            // least that many values.
            const auto columns = static_cast<py::ssize_t>(*componentCount(contents.obsType));
            py::array_t<double> mjd = newArray({n});
            py::array_t<double> values = newArray({n, columns});
            for (py::ssize_t i = 0; i < n; ++i) {
                const ObsFileRow& row = contents.rows[static_cast<std::size_t>(i)];
                // The day and the seconds of day become one MJD float, for example day 60808 with
                // 21600 s gives 60808.25.
                mjd.mutable_data()[i] = static_cast<double>(row.day) + row.seconds / 86400.0;
                for (py::ssize_t c = 0; c < columns; ++c)
                    values.mutable_data()[i * columns + c] = std::stod(row.values[static_cast<std::size_t>(c)]);
            }
            return py::make_tuple(contents.obsType, mjd, values);
        },
        py::arg("path"));

    m.def(
        "write_tdm",
        [](const std::string& observationFile, const std::string& tdmFile, const std::string& station,
           const std::string& satellite, const std::string& originator, const std::string& creationDate) {
            const std::string input = absolutePath(observationFile), output = absolutePath(tdmFile);
            std::size_t lines = 0;
            run([&] {
                // The line count comes from exportTdm, and an empty creation date is passed on
                // unchanged.
                lines = exportTdm(input, output,
                                  {.station = station, .satellite = satellite, .originator = originator,
                                   .creationDate = creationDate});
            });
            return lines;
        },
        py::arg("observation_file"), py::arg("tdm_file"), py::arg("station") = "STATION",
        py::arg("satellite") = "SATELLITE", py::arg("originator") = "NAVLO", py::arg("creation_date") = "",
        "Writes an observation data file as a CCSDS Tracking Data Message (KVN); returns the data lines "
        "written. creation_date '' means now (UTC).");

    m.def(
        "_run_orbit_determination",
        [](const std::string& workingFolder, const std::vector<std::string>& files) {
            std::int32_t status = 0;
            // This form of run, given true and the working folder, returns a vector of strings,
            // which is handed back with the status.
            std::vector<std::string> lines = run(
                [&] {
                    OdRunFiles request;
                    // The request is filled only when exactly five paths are given: the first four
                    // together, then the fifth. Any other count leaves it default-constructed, and
                    // the run still goes ahead.
                    if (files.size() == 5) request = {{files[0], files[1], files[2], files[3]}, files[4]};
                    status = runOrbitDetermination(request);
                },
                true, workingFolder);
            return py::make_tuple(status, lines);
        },
        py::arg("working_folder"), py::arg("files"));
}

}  // namespace navlo::python
