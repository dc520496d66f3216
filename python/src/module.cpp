// The navlo extension module: the library's time scales, frames, element
// sets, SGP4, numerical propagation, observations, passes and files over
// numpy arrays. Loops run with the interpreter lock released; every stop of
// the library becomes navlo.NavloError carrying the library's lines.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "library_call.hpp"

namespace py = pybind11;

namespace navlo::python {

// Runs `work` through callLibrary, then passes each returned line to Python logging and hands the
// same lines back to the caller. The logger is looked up only when there is at least one line.
std::vector<std::string> run(const std::function<void()>& work, bool releaseGil, const std::string& workingFolder) {
    std::vector<std::string> lines = callLibrary(work, releaseGil, workingFolder);
    if (!lines.empty()) {
        // Warnings and notes of the library go to the "navlo" logger.
        py::object logger = py::module_::import("logging").attr("getLogger")("navlo");
        for (const std::string& line : lines) {
            std::string lower = line;
            // A lowercased copy lets "Warning", "WARNING" and "warning" all match; the unsigned
            // char cast keeps std::tolower defined for bytes above 127.
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            const bool warning = lower.find("warning") != std::string::npos;
            // A line containing "warning" anywhere is logged at WARNING level and every other line
            // at INFO. For example, "warning @readData" is a warning and "empty file: x" is info.
            logger.attr(warning ? "warning" : "info")(line);
        }
    }
    return lines;
}

// Converts `object` to a flat list of UTC MJDs, naming the argument `name` in every error message.
std::vector<double> timeVector(const py::handle& object, const char* name) {
    DoubleArray array = DoubleArray::ensure(object);
    if (!array) {
        // The failed conversion leaves a Python error set; it is cleared so that only the
        // ValueError below reaches the caller.
        PyErr_Clear();
        throw py::value_error(std::string(name) + ": expected UTC MJD numbers (float array) or datetime64 values");
    }
    if (array.ndim() > 1) throw py::value_error(std::string(name) + ": expected a one-dimensional array of times, got " +
                                                std::to_string(array.ndim()) + " dimensions");
    std::vector<double> times(array.data(), array.data() + array.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i]))
            throw py::value_error(std::string(name) + ": time " + std::to_string(i) + " is not a finite number");
        // Any magnitude above 1e6 days is rejected with its index: 2.5e6 fails, 60000.0 passes.
        if (std::abs(times[i]) > 1.0e6)
            throw py::value_error(std::string(name) + ": time " + std::to_string(i) + " (" + std::to_string(times[i]) +
                                  ") is not an MJD");
    }
    return times;
}

// Returns flat row-major values for `rows` times, from either an (n, columns) table or a single
// row of `columns` values. A single row stands for every time: with 6 columns and 3 rows, a
// shape-(6,) input comes back as 18 values.
std::vector<double> vectorRows(const py::handle& object, const char* name, std::size_t columns, std::size_t rows) {
    DoubleArray array = DoubleArray::ensure(object);
    if (!array) {
        PyErr_Clear();
        throw py::value_error(std::string(name) + ": expected an array of numbers");
    }
    const bool single = array.ndim() == 1 && static_cast<std::size_t>(array.shape(0)) == columns;
    const bool table = array.ndim() == 2 && static_cast<std::size_t>(array.shape(1)) == columns;
    if (!single && !table)
        throw py::value_error(std::string(name) + ": expected shape (n, " + std::to_string(columns) + "), got " +
                              shapeText(array));
    const std::size_t n = single ? 1 : static_cast<std::size_t>(array.shape(0));
    // A table must have exactly `rows` rows. A single row is accepted for any positive `rows`, but
    // it is rejected when `rows` is 0, since n is 1 then.
    if (n != rows && !(single && rows != 0))
        throw py::value_error(std::string(name) + ": " + std::to_string(n) + " rows for " + std::to_string(rows) +
                              " times");
    std::vector<double> values(array.data(), array.data() + array.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]))
            throw py::value_error(std::string(name) + ": value " + std::to_string(i / columns) + "," +
                                  std::to_string(i % columns) + " is not a finite number");
    }
    if (single && rows > 1) {
        std::vector<double> repeated;
        repeated.reserve(rows * columns);
        for (std::size_t r = 0; r < rows; ++r) repeated.insert(repeated.end(), values.begin(), values.end());
        return repeated;
    }
    return values;
}

// Python-style shape text for messages, e.g. "(5, 3)" for 2-D and "(5,)" for 1-D.
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i) {
        if (i) text += ", ";
        text += std::to_string(array.shape(i));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

py::array_t<double> newArray(const std::vector<py::ssize_t>& shape) { return py::array_t<double>(shape); }

// Falls back to the path exactly as given when it cannot be made absolute, so callers always get a
// string back.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace navlo::python

PYBIND11_MODULE(_navlo, m) {
    using namespace navlo::python;
    m.doc() = "Compiled core of the navlo package (see the navlo package for the documented interface).";

    // The exception objects are static so that the capture-free translator below can reach them.
    // NavloError derives from RuntimeError, and DataFolderError from NavloError.
    static py::exception<LibraryError> navloError(m, "NavloError", PyExc_RuntimeError);
    static py::exception<DataFolderError> dataFolderError(m, "DataFolderError", navloError.ptr());
    // DataFolderError is caught ahead of LibraryError so that it keeps its own Python class. An
    // exception matching none of the clauses leaves this translator and goes on to pybind11's
    // other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DataFolderError& e) {
            dataFolderError(e.what());
        } catch (const LibraryError& e) {
            navloError(e.what());
        } catch (const ArgumentError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    m.def("set_data_folder", &setDataFolder, py::arg("folder"),
          "Use `folder` (holding leap.txt, Nutation.dat, the EOP file, the JPL file...) as the data folder.");
    m.def("data_folder", &dataFolder, "The data folder in use ('' when none is set).");
    m.def("check_data_folder", [] { checkDataFolder(); },
          "Raise DataFolderError when the data folder is missing or lacks a required file.");

    bindTime(m);
    bindFrames(m);
    bindTle(m);
    bindObjects(m);
    bindObservations(m);
    bindFiles(m);
    bindFormats(m);
}
