// General frame-conversion engine.
//
// Positions and velocities are converted between named reference frames by
// composing elementary conversions ("cells") held in a registry of at most 20.
// A cell turns from-frame coordinates into to-frame coordinates at an epoch and
// expresses the result as a rotation series (rotations about coordinate axes,
// each with an angle and an angle rate, first node applied first) plus
// translations of position and velocity. A conversion between two registered
// frames is found by a depth-first search over the cells, used forward or
// inverted, and the sequence found is cached for later requests in either
// direction. The registry is filled with the seven standard cells
// (earth/standard_cells.hpp) on the first conversion.
//
// Matrices are nine doubles in column order; the elementary rotations are the
// frame rotations R1, R2, R3 of earth/earth_rotation.hpp. Rotation rates are
// radians per second, so the rate matrix is per second; a caller whose time
// unit is c seconds passes c as the time scale. Translations are in the cells'
// own length unit (km for any cell that has one; the standard cells have none);
// a caller whose length unit is s of those passes s as the length scale.
//
// Failures are raised through the call-chain tracker (codes 3009-3021, 12;
// 3020 for a path through a cell that is gone or has no procedure):
// the operation returns at once with an error pending, and its outputs are
// then not meaningful.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::int32_t kMaxFrameCells = 20;
inline constexpr std::size_t kFrameNameLength = 20;
inline constexpr std::size_t kCellNameLength = 50;

// A frame: centre body code (3 the Earth), optional sub-code, frame code and a
// name (at most 20 characters, kept without trailing blanks). Two identifiers
// denote the same frame when centre and frame code agree.
struct FrameId {
    std::int32_t centre = 0;
    std::int32_t subCode = 0;
    std::int32_t code = 0;
    std::string name;
};

FrameId makeFrame(std::int32_t centre, std::int32_t code, std::optional<std::int32_t> subCode = std::nullopt,
                  std::optional<std::string_view> name = std::nullopt);
bool sameFrame(const FrameId& a, const FrameId& b);

// One instant as Modified Julian Dates on four time scales (filled by
// synchronizeEpoch of earth/standard_cells.hpp).
struct EpochRecord {
    double mjdUt1 = 0.0;
    double mjdUtc = 0.0;
    double mjdTt = 0.0;
    double mjdTdb = 0.0;
};

// One rotation about a coordinate axis (1 x, 2 y, 3 z; 0 marks a node without
// axis), angle in radians, angle rate in radians per second.
struct RotationNode {
    std::int32_t axis = 0;
    double angle = 0.0;
    double rate = 0.0;
};

// Nodes in the order they are applied.
using RotationSeries = std::vector<RotationNode>;

void addRotation(RotationSeries& series, std::int32_t axis, double angle, double rate = 0.0);  // "adrs"
// R[x_k](a_k) ... R[x_1](a_1).
Mat3 seriesMatrix(const RotationSeries& series);  // "grmv"
// d/dt of seriesMatrix, per second.
Mat3 seriesRateMatrix(const RotationSeries& series);  // "grmr"
// Nodes reversed with angles and rates negated: the matrix is the transpose.
RotationSeries invertSeries(const RotationSeries& series);  // "inrs"
// Appends `second` after the last node of `first`.
void appendSeries(RotationSeries& first, const RotationSeries& second);  // "cbrs"
void deleteSeries(RotationSeries& series);                               // "dlrs"
Vec3 rotateBySeries(const RotationSeries& series, const Vec3& v);        // "rotv"

// What a cell's procedure returns for an epoch.
struct CellConversion {
    RotationSeries series;
    Vec3 translationPosition{};
    Vec3 translationVelocity{};
};

// A cell's procedure: fills `out` (which arrives empty) for the epoch; it may
// raise an error through the call-chain tracker.
using CellProcedure = std::function<void(const EpochRecord& epoch, CellConversion& out)>;

struct FrameCell {
    FrameId from;
    FrameId to;
    std::string name;  // "conv_" + from name + "to" + to name
    CellProcedure procedure;
};

// One step of a cell sequence: 1-based cell index, +1 forward or -1 inverse.
struct CellStep {
    std::int32_t cell = 0;
    std::int32_t direction = 0;
};
using CellSequence = std::vector<CellStep>;

struct ConversionCacheEntry {
    FrameId from;
    FrameId to;
    std::string name = std::string(kCellNameLength, ' ');
    CellSequence sequence;  // converts `from` into `to`
};

// Process-wide registry and conversion cache.
struct FrameCellRegistry {
    std::vector<FrameCell> cells;  // at most kMaxFrameCells, insertion order, index = position + 1
    bool initialised = false;
    std::vector<ConversionCacheEntry> cache;
};

FrameCellRegistry& frameCellRegistry();
void resetFrameCells();  // tests only: empty registry, uninitialised, empty cache

// Registers the seven standard cells and sets the initialised flag.
void initCells();  // "incc"
// Appends a cell; an existing pair is kept (warning), a 21st cell raises 3017.
void addCell(const FrameId& from, const FrameId& to, std::string_view name, CellProcedure procedure);  // "adcc"
// Removes the first cell with this pair (warning when none). The cache is not
// touched: clear it after removing a cell (a cached path that names a cell
// index no longer registered raises 3020).
void removeCell(const FrameId& from, const FrameId& to);  // "rmcc"
// 1-based index of the first cell after `start` whose from-frame (direction
// +1) or to-frame (direction -1) is `frame`; 0 if none.
std::int32_t findCell(std::int32_t direction, std::int32_t start, const FrameId& frame);  // "fice"

// Result of convertFrame: r_to = matrix * r_from + translationPosition.
struct FrameConversion {
    Mat3 matrix{};
    Mat3 rateMatrix{};  // per second; zero unless asked for
    Vec3 translationPosition{};
    Vec3 translationVelocity{};
};

FrameConversion convertFrame(const EpochRecord& epoch, const FrameId& from, const FrameId& to,
                             bool withRate = true);  // "frco"

// M r + t/s; optionally returns M and the (scaled) translation.
Vec3 convertPosition(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r,
                     std::optional<double> lengthScale = std::nullopt, Mat3* matrix = nullptr,
                     Vec3* translation = nullptr);  // "rfcp"
// c Mdot r + M v + c u/s (c the time scale, s the length scale, each 1 when absent).
Vec3 convertVelocity(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r, const Vec3& v,
                     std::optional<double> lengthScale = std::nullopt,
                     std::optional<double> timeScale = std::nullopt);  // "rfcv"

struct PositionVelocity {
    Vec3 r{};
    Vec3 v{};
};
// Both of the above from one convertFrame.
PositionVelocity convertState(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r,
                              const Vec3& v, std::optional<double> lengthScale = std::nullopt,
                              std::optional<double> timeScale = std::nullopt);  // "fcpv"

void clearConversionCache();  // "dlfc"

// Console listings: one line per cell, one line per cache entry.
void listCells();
void listConversionCache();

}  // namespace navlo
