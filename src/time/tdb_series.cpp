#include "time/tdb_series.hpp"

#include <cmath>

#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr double kDaysPerJulianMillennium = 365250.0;

// Corrections from the series' IAU planetary masses to the JPL ones
// (amplitude s, frequency rad/millennium, phase rad), and the T^2 term (s).
constexpr TdbSeriesTerm kJplMassTerms[] = {
    {0.00065e-6, 6069.776754, 4.021194},
    {0.00033e-6, 213.299095, 5.543132},
    {-0.00196e-6, 6208.294251, 5.696701},
    {-0.00173e-6, 74.781599, 2.435900},
};
constexpr double kQuadraticSeconds = 0.03638e-6;

// Sum of rows [first, end), smallest terms first.
double sumOfRows(std::size_t first, std::size_t end, double t) {
    double sum = 0.0;
    for (std::size_t j = end; j-- > first;) {
        const TdbSeriesTerm& term = kTdbSeriesTerms[j];
        sum += term.amplitudeSeconds * std::sin(term.frequencyRadPerMillennium * t + term.phaseRad);
    }
    return sum;
}

}  // namespace

double tdbMinusTtFullSeriesSeconds(double mjdTt) {
    const double t = (mjdTt - kJ2000Mjd) / kDaysPerJulianMillennium;
    const std::size_t bounds[6] = {0,
                                   kTdbSeriesPowerStarts[0],
                                   kTdbSeriesPowerStarts[1],
                                   kTdbSeriesPowerStarts[2],
                                   kTdbSeriesPowerStarts[3],
                                   kTdbSeriesTermCount};
    // Horner in T over the five power groups.
    double series = 0.0;
    for (int power = 4; power >= 0; --power) series = series * t + sumOfRows(bounds[power], bounds[power + 1], t);
    double jpl = kQuadraticSeconds * t * t;
    for (const TdbSeriesTerm& term : kJplMassTerms)
        jpl += term.amplitudeSeconds * std::sin(term.frequencyRadPerMillennium * t + term.phaseRad);
    return series + jpl;
}

}  // namespace navlo
