// Frame conversions of position and velocity arrays through the library's
// frame cells.
#include <cctype>
#include <map>

#include "bindings.hpp"
#include "diagnostics/call_chain.hpp"
#include "earth/frame_cells.hpp"
#include "earth/standard_cells.hpp"
#include "frames.hpp"
#include "library_call.hpp"

namespace navlo::python {

namespace {

// A function-local static, built once on first use. Several names share one code, for example
// J2000 and EME2000, or PEF and TERRETRUEOFDATE.
const std::map<std::string, std::int32_t>& frameCodes() {
    static const std::map<std::string, std::int32_t> codes = {
        {"J2000", kFrameJ2000},         {"EME2000", kFrameJ2000},       {"WGS84", kFrameWGS84},
        {"TEME", kFrameTEMEofDate},     {"TEMEOFDATE", kFrameTEMEofDate}, {"TOD", kFrameCelestTrueOfDate},
        {"CELESTTRUEOFDATE", kFrameCelestTrueOfDate}, {"MOD", kFrameMeanOfDate}, {"MEANOFDATE", kFrameMeanOfDate},
        {"PEF", kFrameTerreTrueOfDate}, {"TERRETRUEOFDATE", kFrameTerreTrueOfDate}, {"GCRF", kFrameGCRF},
        {"ITRF", kFrameITRF},
    };
    return codes;
}

}  // namespace

// The lookup ignores case, since the key is upper-cased before the search. An unknown name raises
// ValueError naming the frames that are accepted.
FrameId frameNamed(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto found = frameCodes().find(key);
    if (found == frameCodes().end())
        throw py::value_error("unknown frame '" + name +
                              "': use J2000 (EME2000), TEME, TOD, MOD, PEF, WGS84, GCRF or ITRF");
    return standardFrame(found->second);
}

// Converts rows in place: position holds 3n values and velocity 3n or null. Null asks convertFrame
// for no rates, and velocities are then skipped.
void convertStates(const std::vector<double>& mjdUtc, const FrameId& from, const FrameId& to, double* position,
                   double* velocity) {
    for (std::size_t i = 0; i < mjdUtc.size(); ++i) {
        const EpochRecord epoch = epochFromUtc(mjdUtc[i]);
        // Both error checks return at once, so rows after a failing epoch are left as they came
        // in.
        if (errorPending()) return;
        const FrameConversion c = convertFrame(epoch, from, to, velocity != nullptr);
        if (errorPending()) return;
        double* r = position + 3 * i;
        // The original position is copied first, because r is overwritten row by row and the
        // velocity step below still needs the unconverted value.
        const Vec3 r0{r[0], r[1], r[2]};
        for (int k = 0; k < 3; ++k)
            r[k] = c.matrix[k] * r0[0] + c.matrix[k + 3] * r0[1] + c.matrix[k + 6] * r0[2] + c.translationPosition[k];
        if (velocity) {
            double* v = velocity + 3 * i;
            const Vec3 v0{v[0], v[1], v[2]};
            // The new velocity is the rate matrix times the original position, plus the matrix
            // times the original velocity, plus the translation velocity. This is how the frame's
            // rotation enters.
            for (int k = 0; k < 3; ++k)
                v[k] = c.rateMatrix[k] * r0[0] + c.rateMatrix[k + 3] * r0[1] + c.rateMatrix[k + 6] * r0[2] +
                       c.matrix[k] * v0[0] + c.matrix[k + 3] * v0[1] + c.matrix[k + 6] * v0[2] +
                       c.translationVelocity[k];
        }
    }
}

void bindFrames(py::module_& m) {
    m.def(
        "convert_frame",
        [](const py::handle& mjdUtc, const py::handle& position, const py::object& velocity, const std::string& from,
           const std::string& to) -> py::object {
            // Both frame names are checked before any array is read.
            const FrameId a = frameNamed(from), b = frameNamed(to);
            const std::vector<double> times = timeVector(mjdUtc, "mjd_utc");
            const auto n = static_cast<py::ssize_t>(times.size());
            std::vector<double> r = vectorRows(position, "position_km", 3, times.size());
            std::vector<double> v;
            // Velocities are read only when given, with the same row count as the positions.
            if (!velocity.is_none()) v = vectorRows(velocity, "velocity_km_s", 3, times.size());
            run([&] { convertStates(times, a, b, r.data(), velocity.is_none() ? nullptr : v.data()); });
            py::array_t<double> rOut = newArray({n, 3});
            std::copy(r.begin(), r.end(), rOut.mutable_data());
            // The return type depends on the input: an array alone without velocities, or a tuple
            // with them.
            if (velocity.is_none()) return rOut;
            py::array_t<double> vOut = newArray({n, 3});
            std::copy(v.begin(), v.end(), vOut.mutable_data());
            return py::make_tuple(rOut, vOut);
        },
        py::arg("mjd_utc"), py::arg("position_km"), py::arg("velocity_km_s") = py::none(), py::arg("from_frame"),
        py::arg("to_frame"),
        "Positions (km, shape (n, 3)) and optionally velocities (km/s) at the UTC MJDs `mjd_utc` converted "
        "from `from_frame` to `to_frame`.\n\n"
        "Frames of the IAU 1976/1980 route: J2000 (EME2000), MOD (mean of date), TOD (true of date), "
        "TEME, PEF (pseudo Earth-fixed) and WGS84 (Earth-fixed); of the IAU 2000 route: GCRF and ITRF "
        "(connected only to each other). Velocities include the frame's rotation (km/s in the target "
        "frame). Returns the positions, or (positions, velocities) when velocities are given.");
}

}  // namespace navlo::python
