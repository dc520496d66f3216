// First half of the run driver: command-line arguments, parameter echo,
// ephemeris-file check, start epoch and the run's time series.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/free_format.hpp"
#include "measurements/measurement_effects.hpp"
#include "time/time_series.hpp"
#include "time/time_value.hpp"

namespace navlo {

struct RunParameters {
    double ts = 0.0;             // start, MJD (UTC)
    double step = 0.0;           // seconds
    double te = 0.0;             // end, MJD (UTC)
    double longitude = 0.0;      // degrees
    double latitude = 0.0;       // degrees
    double altitude = 0.0;       // metres
    std::int32_t obsType = 0;
    double minEle = 0.0;         // degrees
    double solarDistance = 0.0;  // degrees
    double lunarDistance = 0.0;  // degrees
    std::string fnEph;
    std::string fnData;          // empty when no output name was given
    bool hasOutputName = false;
    // Options after the positional arguments (none: geometric observations).
    MeasurementEffects effects;
    std::string sp3Satellite;    // --sp3-satellite ID: the satellite of an SP3 ephemeris file
};

struct RunSetup {
    RunParameters parameters;
    TYPE_T start;
    TYPE_TIMESERIES series;
};

// Arguments are read with readFreeFormatDouble / readFreeFormatInteger of
// io/free_format.hpp: the first value of the text, ended by a blank, comma or
// slash.

// Number of run epochs: (te - ts) * 86400 / step truncated toward zero.
std::int64_t epochCount(double ts, double te, double step);

// Writes the usage text.
void writeUsage();

// Parses, echoes and checks the arguments (args[0] is the program name) and
// builds the start epoch and the series. Stops the run (RunStop) with exit
// status 2 on usage and argument errors and 1 on a missing ephemeris file.
RunSetup setUpRun(const std::vector<std::string>& args);

}  // namespace navlo
