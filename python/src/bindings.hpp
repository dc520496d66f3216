// Shared helpers of the binding sources and the functions that add each
// group of bindings to the module.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <string>
#include <vector>

namespace navlo::python {

namespace py = pybind11;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Runs one library call (library_call.hpp) and sends the console lines it
// wrote to the "navlo" logger; returns them.
std::vector<std::string> run(const std::function<void()>& work, bool releaseGil = true,
                             const std::string& workingFolder = "");

// A one-dimensional array of finite UTC MJDs; ValueError naming `name` otherwise.
std::vector<double> timeVector(const py::handle& object, const char* name);
// An (rows, columns) array of finite numbers (a single row of `columns` is
// repeated for every row); ValueError naming `name` otherwise.
std::vector<double> vectorRows(const py::handle& object, const char* name, std::size_t columns, std::size_t rows);
std::string shapeText(const py::array& array);
py::array_t<double> newArray(const std::vector<py::ssize_t>& shape);
std::string absolutePath(const std::string& path);

void bindTime(py::module_& m);
void bindFrames(py::module_& m);
void bindTle(py::module_& m);
void bindObjects(py::module_& m);
void bindObservations(py::module_& m);
void bindFiles(py::module_& m);
void bindFormats(py::module_& m);

}  // namespace navlo::python
