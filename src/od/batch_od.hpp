// Batch orbit determination: the initial states of chosen satellites of the
// scenario (and optionally a drag and an SRP parameter of each) estimated from
// observation files by iterated least squares.
//
// Each iteration propagates the estimated satellites over the scenario's
// series, predicts every access's observations at its measured epochs (no
// visibility limits), forms the residuals (measured - predicted; angle
// residuals wrapped into (-pi, pi], right-ascension residuals taken along the
// sky, times cos(dec)), screens rows by the norm of their residuals and adds
// the accepted rows to the normal equations with the design-matrix blocks
// D * J * Phi of od/measurement_partials.
//
// Settings file (keyword input): sat_num, sat_NO, station_num, station_NO,
// access_num, access_NO, keyDrag, keySRP, method, eph_ts (day, seconds UTC),
// eph_step (s), eph_nStep, obsDataFN_<access number>_<k> (k = 1, 2, ... until
// None), errStd_kpl / errStd_nsg1 (a km, e or xi/eta, angles degrees),
// errStd_amrDrag, errStd_amrSRP. Log: files/output/log_batchOD.txt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/access.hpp"
#include "od/least_squares.hpp"
#include "time/time_value.hpp"

namespace navlo {

inline constexpr std::int32_t kMaxOdObjects = 100;
inline constexpr std::int32_t kMaxOdAccessNumber = 99;
inline constexpr std::int32_t kMaxBatchIterations = 15;
inline constexpr double kBatchRmsTolerance = 1e-9;
inline constexpr std::string_view kNotConvergedSuffix = "_not_converged";
inline constexpr std::string_view kBatchLogFile = "files/output/log_batchOD.txt";
inline constexpr std::string_view kOdSettingsFile = "files/input/OD_settings.txt";
// Drag parameter = area-to-mass ratio x kDragParameterFactor x Cd x rho0 and back.
inline constexpr double kDragParameterFactor = 146856828874.92734;
inline constexpr double kInverseDragParameterFactor = 6.809353079873896e-12;

// One estimated satellite.
struct TYPE_VARGROUP {
    std::int32_t nPar = 6;             // 6, 7 or 8
    std::vector<std::int32_t> index;   // 1-based positions in x
    std::int32_t label = 1;            // 1 elements, 2 + drag, 3 + SRP, 4 + both
    std::int32_t sat = 0;              // 1-based satellite index in the scenario
};

// Residuals of one access.
struct TYPE_ACC {
    std::int32_t number = 0;
    std::int32_t obsType = 0;
    std::int32_t fromType = 0, fromIndex = 0, toType = 0, toIndex = 0;
    std::vector<TYPE_T> time;
    std::int32_t nData = 0;
    std::int32_t nPe = 0;
    std::vector<double> residual;          // nData x nPe, canonical units
    std::vector<std::int32_t> accepted;    // 0-based rows
    std::int32_t nAccepted = 0;
};

struct TYPE_RESIDUAL {
    std::int32_t nAcc = 0;
    std::vector<TYPE_ACC> acc;
    double threshold = 100.0;
    double rms = 100.0;
};

// A constant measurement bias estimated with the orbits: one per station and
// kind, the last entries of x (DU for range, radians for angles).
enum class OdBiasKind { Range, Azimuth, Elevation };
struct OdBiasParameter {
    OdBiasKind kind = OdBiasKind::Range;
    std::int32_t station = 0;  // 1-based station index of the scenario
    std::int32_t xIndex = 0;   // 0-based position in x
};

struct TYPE_ODSCENARIO {
    std::int32_t nX = 0;
    TYPE_T t0;
    std::vector<double> x;    // nX
    std::vector<double> P;    // nX x nX, row-major
    std::int32_t nGroup = 0;
    std::vector<TYPE_VARGROUP> groups;
    std::int32_t sat_num = 0;
    std::array<std::int32_t, kMaxOdObjects> sat_NO{};
    std::int32_t station_num = 0;
    std::array<std::int32_t, kMaxOdObjects> station_NO{};
    std::int32_t access_num = 0;
    std::array<std::int32_t, kMaxOdObjects> access_NO{};
    // Observation files by access number (1 ... 99); entry 0 unused.
    std::array<std::int32_t, kMaxOdObjects> obsFileCount{};
    std::array<std::vector<std::string>, kMaxOdObjects> obsFileName;
    std::string method = "batch";
    TYPE_T eph_ts;
    double eph_step = 0.0;
    double eph_nStep = 0.0;
    // Estimated biases (settings estimate_range_bias, estimate_angle_bias)
    // and whether rows are weighted by the noise sigmas of the accesses'
    // measurement effects (settings measurement_effects[_<access>]).
    std::vector<OdBiasParameter> biasParameters;
    bool weighted = false;
    // Iteration limit of the batch method (15; benchmarks lower it).
    std::int32_t maxIterations = kMaxBatchIterations;
    // Iterations run by the last batch estimation and its last overall rms.
    std::int32_t iterations = 0;
    double totalRms = 0.0;
    // Whether the last batch estimation met its tolerance within the
    // iteration limit, and the size of its last correction |dx|.
    bool converged = false;
    double lastCorrection = 0.0;

    // Reads the settings, builds the groups, x (from the satellites) and the
    // a-priori covariance P. Missing compulsory keys, unreadable values and
    // references to objects the scenario does not hold stop the run with a
    // message naming the file and line.
    void initializeFromFileOD(std::string_view fileName);
    // Scenario satellites -> x, and back.
    void SS2ODs();
    void ODS2SS();
    // Runs the method named in `method`.
    void orbitDetermination();
    // Reads every access's observation files into the access (appending in
    // file order). A missing file, a line of the wrong column count for the
    // access's type or an unreadable line stops the run naming the file and
    // line. Files may start with the five header lines of a written data file.
    void loadObsData();
    // Generates and saves the estimated satellites' orbits over eph_ts,
    // eph_step, eph_nStep; `label` is added to the file names before ".txt"
    // (kNotConvergedSuffix for the orbit of a fit that has not converged).
    void saveFinalOrbits(std::string_view label = {});
    // The batch method.
    void orbit_determination_batch();
};

// The process-wide OD scenario, residual record and estimator, and their reset.
TYPE_ODSCENARIO& odScenario();
TYPE_RESIDUAL& residualRecord();
TYPE_SLE& batchEstimator();
void resetOrbitDetermination();

// Design-matrix block of observation row r (0-based) of an access: nPe x nX,
// row-major, into B (resized and zeroed first).
void cal_B_Y(const TYPE_ODSCENARIO& od, const TYPE_ACCESS& access, std::int32_t r, std::vector<double>& B);

// Residuals of an access against the observations the scenario's current
// orbits predict at its measured epochs; rows accepted by the threshold.
void accessResiduals(const TYPE_ACCESS& measured, double threshold, TYPE_ACC& entry);

// The drag parameter of a satellite and the area-to-mass ratio it stands for.
double dragParameter(double areaMassDrag, double Cd);
double dragAreaMass(double parameter, double Cd);

}  // namespace navlo
