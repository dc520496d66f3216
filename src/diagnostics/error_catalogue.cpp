/*
 * Keeps the process-wide error catalogue: a fixed table of built-in messages, a list of
 * user-registered messages, and per-code hit counts and on/off switches. errorMessage looks a code
 * up in the built-in table first and falls back to the user list in registration order.
 * addUserError appends to that list after checking the table size and the code range. countError
 * and setErrorSwitch change state only for codes 1 to kMaxCountedCode, and the query functions
 * return 0 or true for codes with no entry. All mutable state sits in one lazily created
 * ErrorCatalogueState, which resetErrorCatalogue replaces wholesale.
 */
#include "diagnostics/error_catalogue.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {

namespace {

// Built once, on the first call, as a function-local static. Its string_views point at string
// literals, which live for the whole program, so the views errorMessage copies from never dangle.
// The built-in codes all lie below 90000, so they never collide with the 90000-99999 range
// addUserError accepts.
const std::unordered_map<std::int32_t, std::string_view>& builtInCatalogue() {
    static const std::unordered_map<std::int32_t, std::string_view> catalogue = {
    {1, "No error actually occurred. It is a test error."},
    {2, "An unimplemented function has been called."},
    {3, "Error-heap overflows."},
    {4, "Popping empty error-heap is attempted."},
    {5, "Subname to be popped does not match error-heap top."},
    {6, "A conflict in configuration is detected."},
    {7, "Not all compulsory arguments are available."},
    {8, "Fail to read internal/external file."},
    {9, "Requested variable is not found in the given VariableModel."},
    {10, "An unimplemented TypeID(1) is specified."},
    {11, "An unimplemented TypeID(2) is specified."},
    {12, "An unaccessible logic is detected."},
    {13, "Fail to allocate/deallocate memory."},
    {14, "An obsolete function has been called."},
    {15, "An unexpected end of file is encountered."},
    {16, "Subroutine/function arguments are invliad or in conflict."},
    {17, "A conflict in setup/configuration is detected."},
    {18, "Program command-line arguments are in conflict."},
    {19, "One or more program command-line arguments are invalid."},
    {20, "File to open does not exist."},
    {1001, "Zero is divided."},
    {1002, "Iteration exceeds maximum before convergence."},
    {1003, "Matrix is not positive definite."},
    {1004, "Square root of a negative number is computed."},
    {1005, "Matrix is not square."},
    {1006, "A vector has all three components of naught."},
    {1007, "The x/y vectors for interpolation do not have consistent dimension."},
    {1008, "The nodes for interpolation have the same x values."},
    {1009, "Array dimensions do not match."},
    {1010, "Negative variance is found."},
    {1011, "Fail to solve the large sparse linear equation, due to invalid dimension (0) specified."},
    {1012, "Fail to solve the large sparse linear equation, due to a null row."},
    {1013, "Fail to solve the large sparse linear equation, due to duplicate rows in the matrix."},
    {1014, "Fail to solve the large sparse linear equation, due to a zero-pivot row."},
    {1015, "Fail to solve the large sparse linear equation, due to storage exceeding limit."},
    {1016, "Matrix is singular."},
    {2001, "Semi-major axis is not positive."},
    {2002, "Eccentricity is not between 0 (inclusive) and 1 (exclusive)."},
    {2003, "Specified state type is invalid."},
    {2004, "Unknown operation is specified."},
    {2005, "Unknown element is specified."},
    {2006, "Solving for eccentricity failed, due to invalid xi and eta."},
    {3001, "Unknown time system is specified."},
    {3002, "Size of EOP table exceeds maximum."},
    {3003, "Size of leap second table exceeds maximum."},
    {3004, "Given UTC is earlier than the first entry of leap second table."},
    {3005, "Given UTC is beyond the range in the EOP table."},
    {3006, "Unknown EOP model is specified."},
    {3007, "Fro/To frame is not 'inertial'/'fixed'."},
    {3008, "Unknwon body ID is specified for frame conversion."},
    {3009, "Failed in applying memory address for storing rotation series."},
    {3010, "Invalid axis is specified for a rotation."},
    {3011, "An unexpected end of rotation series is encountered."},
    {3012, "Leaptab is called before being initialized."},
    {3013, "Required degree of nutation series is smaller than that of given IAU1980 series."},
    {3014, "Invalid ID is specified for a celestial body."},
    {3015, "Invalid ephemeris type is specified for current celestial body."},
    {3016, "Cannot sync time since EOP/Leap is not initialized."},
    {3017, "Cell frame conversions exceed limit."},
    {3018, "Failed in applying memory address for storing frame conversion cache."},
    {3019, "Required frame conversion cannot be implemented with given cell conversions."},
    {3020, "Conversion has not be defined for given cell."},
    {3021, "Failed in applying memory address for storing added cell conversion to the cell sequence."},
    {3022, "Failed in applying memory address for storing cell conversion subroutine pointers."},
    {3023, "Invalid type is specified when requesting for lunisolar parameters."},
    {3024, "Cannot convert week/sec to day/sec without a valid starting epoch for an unknown system."},
    {4001, "No EOP records are read."},
    {4002, "No leap second records are read."},
    {4003, "Cannot open file due to unspecific cause."},
    {4004, "Cannot close file due to unspecific cause."},
    {4005, "Opening an inexistent file is attempted."},
    {4006, "Cannot read all the requied gravity coefficients in gravity model file."},
    {4007, "Number of dependent files exceeds uplimit."},
    {4008, "Cannot read one of lines in dependent_file_directories file."},
    {4009, "The required maxmum order or degree need to read exceeds general setting."},
    {4010, "File name for the JPLDE exceeds 80 characters."},
    {4011, "Specified JPLDE does not exist."},
    {4012, "Specified record length (RECL) for JPLDE is unacceptable."},
    {4013, "Specified KSIZE for JPLDE is unacceptable."},
    {4014, "Specifier FSIZER for JPLDE is unacceptable."},
    {4015, "Neither KSIZE or FSIZER is specified for JPLDE."},
    {4016, "KSIZE is not specified for JPLDE when FSIZER is not 3."},
    {4017, "JPLDE is requested before being properly initialized."},
    {4018, "Cannot request new FileUnit since maximum files are opened."},
    {4019, "Failed to request a unit with given base"},
    {4020, "The unit to be closed has no match in the opened files."},
    {4021, "Unsupported JPLDE is specified for SetDE2."},
    {4022, "Cannot write file due to unspecific cause."},
    {4023, "Cannot read file due to unspecific cause."},
    {4024, "Specified JPL DE version does not match the ephemeris file."},
    {4025, "Cannot find the requested keyword in input."},
    {4026, "Log file is not ready."},
    {5001, "Unknown integrator is specified."},
    {5002, "Initial guess of ACC/ATT interpolation location is not proper."},
    {5003, "Cannot set the active OPModel."},
    {5004, "The propagation model has not been properly initialized."},
    {5005, "Variable dimension changes between epochs when multi-step numerical method is employed."},
    {5006, "Non-uniform steps or non-consecutive epochs are found in multi-step numerical method."},
    {5007, "There is no gravity model corresponds to the specified gravity body."},
    {5008, "Celestrail ephemeris model haven't been asigned for non-central gravity body."},
    {5009, "There is no celestrial ephemeris model corresponds to the specified gravity body."},
    {5010, "Integrator has not been set when integrating procedure starts."},
    {5011, "Initial stepsize for integrator must be positive."},
    {5012, "Force model hasn't been set before integration."},
    {5013, "Fail to find an optimal stepsize in a variable-stepsize integrator."},
    {5014, "Truncation error exceeds given limit for fixed stepsize."},
    {5015, "Fail to initialize QMV Variable."},
    {5016, "Fail to initialize OD Variable."},
    {5017, "Input VAR is not specified for QMV."},
    {5018, "Invalid location is specified for ephemeris storage."},
    {5019, "Consecutive ephemeris entries have inconsistent dimensions."},
    {5020, "Unknown type of orbit analytical solution is specified."},
    {5021, "Cannot find supported state variables in QMV Variable."},
    {5022, "State type is not properly configured in the VAR."},
    {6001, "Iteration exceeds limit when solving for TOA/range measurement."},
    {6002, "The number of observations exceeds the limit."},
    {6003, "Unsupported type of observations is found."},
    {6004, "An unrecognizable satellite/station is related to the observations."},
    {6005, "Incompatible measurements are specified at the same time."},
    {6006, "An invalid time flag is specified."},
    {6007, "Available Cartesians of the target/tracker are not consistent in coordinate system."},
    {6008, "Requested measurement and given Cartesian are not compatible."},
    {6009, "An invalid equator type is specified."},
    {6010, "An invalid link type is specified."},
    {6011, "Observations are not ordered chronologically."},
    {6012, "Optional input variables must appear in pears."},
    {7001, "The specified gravity field degree/order is invalid."},
    {7002, "The specified gravity field degree is smaller than its order."},
    {7003, "The density model is not correctly set before use."},
    {7004, "A zero or negative altitude is requested for reference density."},
    {7005, "Invalid degree/order is requested for solid Earth tide."},
    {7006, "Invalid degree/order is requested for ocean tide."},
    {7007, "Invalid tide type is specified when requesting for spharm correction."},
    {8001, "The number of satellites exceeds the limit."},
    {9001, "PODVar elements are inconsistent with allocated PODModel."},
    {9002, "Invalid evalType is specified."},
    {9003, "Observations fed to the sequential estimator have different epochs."},
    {9004, "Unknown estimator is specified for POD."},
    {9005, "No related device is found when collecting variables to propagate."},
    {9006, "Not all observations are associated with proper rejection models."},
    {9007, "Variables of PODVar have inconsistent epochs."},
    {10001, "Cannot explore requied internal storage."},
    {10002, "Cannot release explored internal storage."},
    {11002, "Satellite names in GRACE L1B are inconsistent."},
    {11003, "Unexpected value is found in the GRACE L1B header."},
    {11004, "Unrecognizable record is found in the GRACE L1B file."},
    {51001, "Cannot get matlab engine open."},
    {51002, "Cannot implant created array in matlab engine."},
    {51003, "Cannot get current work directory."},
    {51004, "Error in inporting and runing command into matlab engine."},
    {51005, "Cannot get matlab engine close."},
    {51006, "There is no line data and properties has been added."},
    {51007, "Not all the added lines have been loaded."},
    {51008, "Matlab package cannot run in non-Win32 system."},
    {61001, "Failed to interpret a description."},
    {61002, "Specific wavelength factor exceeds limit."},
    {61003, "OBS type exceeds limit."},
    {61004, "Actual # of OBSERV exceeds specified value."},
    {61005, "# of OBS TYPE is missing in its first entry."},
    {61006, "# of SATELLTES exceeds limit."},
    {61007, "Actual # of SATELLTES exceeds specified value."},
    {61008, "Actual # of OBS TYPE per PRN exceeds # of OBS TYPE."},
    {61009, "The RINEX file does not start with RINEX VERSION / TYPE label."},
    {61010, "Type of file is invalid."},
    {61011, "Type of OBS is invalid."},
    {61012, "Default Wavelength Fact is invalid."},
    {61013, "# of PRN per specific WLFact is invalid."},
    {61014, "Satellite system in specific WLFact is invalid."},
    {61015, "Specified # of PRN per specific WLFact exceeds format limit."},
    {61016, "PRN number in specific WLFact is invalid or exceeds limit."},
    {61017, "Satllite system for OBS file is invalid."},
    {61018, "Explicit time system is missing for mixed satellite system."},
    {61019, "Time system and satellite system do not match."},
    {61020, "The RINEX file is not of a supported version."},
    {61021, "The RINEX file is not of a supported type."},
    {61022, "Failed to interpret an epoch in the data segment."},
    {61023, "SatNum in OBS data exceeds SatNum in Epoch."},
    {62001, "Failed to read in the sp3c Header."},
    {62002, "Failed to intepret the sp3c Header."},
    {62003, "The sp3 file is not of a supported version."},
    };
    return catalogue;
}

// Process-wide state of the catalogue.
struct ErrorCatalogueState {
    // Kept in registration order and never deduplicated. If one code is registered twice,
    // errorMessage returns the earlier message because its scan stops at the first match.
    // addUserError caps the size at kMaxUserErrors.
    std::vector<std::pair<std::int32_t, std::string>> userErrors;
    // An ordered map, so errorHits reports codes in increasing order without sorting. countError's
    // operator[] creates a zero entry and then increments it.
    std::map<std::int32_t, std::int32_t> hitCounts;
    // A code with no entry counts as switched on (true); both setErrorSwitch and errorSwitch use
    // that default.
    std::unordered_map<std::int32_t, bool> switches;
};

// The single shared instance, created on first use. resetErrorCatalogue assigns a fresh value to
// it rather than creating a new object, so references returned earlier stay valid.
ErrorCatalogueState& catalogueState() {
    static ErrorCatalogueState state;
    return state;
}

// The range is inclusive at both ends: 1 and 999999 are counted, while 0, negative codes and
// 1000000 are not.
bool isCountedCode(std::int32_t code) { return code >= 1 && code <= kMaxCountedCode; }

}  // namespace

// When neither table knows the code, the result is "Unknown error.", cut to length like any other
// message. For example, errorMessage(1001, 4) gives "Zero", and a length of 0 gives an empty
// string.
std::string errorMessage(std::int32_t code, std::size_t length) {
    std::string message = "Unknown error.";
    const auto& catalogue = builtInCatalogue();
    if (auto it = catalogue.find(code); it != catalogue.end()) {
        message = std::string(it->second);
    } else {
        // A linear scan of at most kMaxUserErrors entries; it runs only when the built-in table
        // has no entry for the code.
        for (const auto& [userCode, userMessage] : catalogueState().userErrors) {
            if (userCode == code) {
                message = userMessage;
                break;
            }
        }
    }
    // resize only ever shortens here, so a message shorter than length comes back unpadded.
    if (message.size() > length) message.resize(length);
    return message;
}

// A rejected registration writes one console line through writeText and leaves the table
// unchanged. Nothing is returned, so the caller gets no other signal of the failure.
void addUserError(std::int32_t code, std::string_view message) {
    auto& state = catalogueState();
    // The size check comes before the range check, so once the table is full even an out-of-range
    // code is reported as "full". At most kMaxUserErrors (999) entries are ever stored.
    if (static_cast<int>(state.userErrors.size()) >= kMaxUserErrors) {
        writeText(" User error #" + std::to_string(code) +
                  " is not added. User-defined errors are full. Increase the hard-coded limit and try again.");
        return;
    }
    // Both bounds are inclusive: 90000 and 99999 are accepted, 89999 and 100000 are rejected.
    if (code < 90000 || code > 99999) {
        writeText(" User error #" + std::to_string(code) +
                  " is not added. User-defined errors should be numbered between 90000 and 99999.");
        return;
    }
    // Trailing blanks are trimmed before the cut so that they do not use up the 200-character
    // budget.
    std::string stored(trimTrailingBlanks(message));
    if (stored.size() > kMessageLength) stored.resize(kMessageLength);
    // Trimming a second time is needed because the cut can leave a blank at the new end. For
    // example, a 250-character message whose 200th character is a blank is stored as at most 199
    // characters.
    state.userErrors.emplace_back(code, std::string(trimTrailingBlanks(stored)));
}

// Codes outside 1 to kMaxCountedCode are passed through with no count recorded. The code is
// returned unchanged in every case, so a call can be used where the code itself is expected.
std::int32_t countError(std::int32_t code) {
    if (isCountedCode(code)) ++catalogueState().hitCounts[code];
    return code;
}

// Without a value, the switch flips from its current state. An untouched code counts as true, so
// the first flip gives false and a second flip gives true again. An explicit value is stored as
// given. Codes outside the counted range store nothing.
std::int32_t setErrorSwitch(std::int32_t code, std::optional<bool> value) {
    if (isCountedCode(code)) {
        auto& switches = catalogueState().switches;
        // count is checked before operator[] so that reading the default does not insert an entry;
        // the entry is written on the next line anyway.
        const bool current = switches.count(code) ? switches[code] : true;
        switches[code] = value.value_or(!current);
    }
    return code;
}

// Uses find rather than operator[], so a query never inserts an entry or changes what errorHits
// reports.
std::int32_t errorHitCount(std::int32_t code) {
    const auto& counts = catalogueState().hitCounts;
    auto it = counts.find(code);
    return it == counts.end() ? 0 : it->second;
}

// The true default matches the one setErrorSwitch assumes. Codes outside the counted range never
// get an entry, so they always read as true here.
bool errorSwitch(std::int32_t code) {
    const auto& switches = catalogueState().switches;
    auto it = switches.find(code);
    return it == switches.end() ? true : it->second;
}

// Only countError adds entries, and it increments each one it creates, so the positive-count
// filter keeps every recorded code. The pairs are (code, count) in the map's ascending code order.
std::vector<std::pair<std::int32_t, std::int32_t>> errorHits() {
    std::vector<std::pair<std::int32_t, std::int32_t>> hits;
    for (const auto& [code, count] : catalogueState().hitCounts) {
        if (count > 0) hits.emplace_back(code, count);
    }
    return hits;
}

// Clears the user messages, hit counts and switches together. The built-in table is a separate
// static and is not affected.
void resetErrorCatalogue() { catalogueState() = ErrorCatalogueState{}; }

}  // namespace navlo
