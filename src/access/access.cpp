/*
 * Maps each observation type to its ordered value columns and their unit kinds, and builds the
 * access operations on that one table. componentCount takes the table's length. scaleColumns walks
 * its entries and multiplies every stored row of a column by that column's factor, which gives the
 * two unit conversions. init stores only the arguments given and then always empties the table.
 * getNpe and data_SI2normal report bad input on the console instead of failing.
 */
#include "access/access.hpp"

#include <algorithm>

#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

constexpr ColumnUnit A = ColumnUnit::Angle;
constexpr ColumnUnit D = ColumnUnit::Distance;
constexpr ColumnUnit V = ColumnUnit::Velocity;

constexpr std::array<ColumnUnit, 2> kRadec{A, A};
constexpr std::array<ColumnUnit, 4> kRadar{A, A, D, V};
constexpr std::array<ColumnUnit, 1> kRange{D};
constexpr std::array<ColumnUnit, 6> kGnssPv{D, D, D, V, V, V};
constexpr std::array<ColumnUnit, 3> kGnssPos{D, D, D};
constexpr std::array<ColumnUnit, 2> kAh{A, A};
constexpr std::array<ColumnUnit, 2> kRangeRate{D, V};

// Converts file units to canonical units: degrees to radians, km to DU (6378.1363 km becomes 1.0),
// and km/s to VU. The trailing return covers a value outside the enum.
double toCanonicalFactor(ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::Angle: return kRadiansPerDegree;
        case ColumnUnit::Distance: return kInverseDU;
        case ColumnUnit::Velocity: return kInverseVU;
    }
    return 1.0;
}

// The inverse factors of toCanonicalFactor, so converting one way and back restores the values up
// to rounding.
double toFileFactor(ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::Angle: return kDegreesPerRadian;
        case ColumnUnit::Distance: return kDU;
        case ColumnUnit::Velocity: return kVU;
    }
    return 1.0;
}

// Multiplies column c of the first nData rows by the factor of its unit.
void scaleColumns(TYPE_ACCESS& access, double (*factorOf)(ColumnUnit)) {
    const auto units = columnUnits(access.obsType);
    // Only columns both defined by the type and held in nPe are scaled, and negative counts count
    // as 0. For OBS_RADAR with nPe 4 and nData 3, twelve values are scaled.
    const auto columns = std::min<std::size_t>(units.size(), static_cast<std::size_t>(std::max(access.nPe, 0)));
    const auto rows = static_cast<std::size_t>(std::max(access.nData, 0));
    for (std::size_t c = 0; c < columns; ++c) {
        const double factor = factorOf(units[c]);
        for (std::size_t k = 0; k < rows; ++k) access.value(k, c) *= factor;
    }
}

std::string_view objectWord(std::int32_t type) {
    switch (type) {
        case OBJECT_NONE: return "none";
        case OBJECT_STATION: return "station";
        case OBJECT_SATELLITE: return "sat";
        default: return "unknown";
    }
}

}  // namespace

// OBS_RADAR (12) gives 4 and OBS_RANGE (13) gives 1. The count is the column table's length, so
// the two always agree.
std::optional<std::int32_t> componentCount(std::int32_t obsType) {
    if (!isKnownObsType(obsType)) return std::nullopt;
    return static_cast<std::int32_t>(columnUnits(obsType).size());
}

std::span<const ColumnUnit> columnUnits(std::int32_t obsType) {
    switch (obsType) {
        case OBS_RADEC: return kRadec;
        case OBS_RADAR: return kRadar;
        case OBS_RANGE: return kRange;
        case OBS_GNSS_PV: return kGnssPv;
        case OBS_GNSS_POS: return kGnssPos;
        case OBS_AH: return kAh;
        case OBS_RANGE_RATE: return kRangeRate;
        default: return {};
    }
}

std::string TYPE_ACCESS::trimmedName() const { return std::string(trimTrailingBlanks(name)); }

// shrink_to_fit is requested so that a large table's memory is released, not only its size set to
// zero.
void TYPE_ACCESS::clearTable() {
    time.clear();
    time.shrink_to_fit();
    data.clear();
    data.shrink_to_fit();
    nData = 0;
}

void TYPE_ACCESS::init(const AccessInit& args) {
    if (args.number) number = *args.number;
    if (args.name) name = padText(*args.name, kAccessNameLength);
    if (args.fromType) fromType = *args.fromType;
    if (args.fromIndex) fromIndex = *args.fromIndex;
    if (args.toType) toType = *args.toType;
    if (args.toIndex) toIndex = *args.toIndex;
    if (args.obsType) {
        obsType = *args.obsType;
        // nPe changes only when obsType is given. An unknown code prints getNpe's two lines and
        // keeps the previous nPe.
        getNpe();
    }
    if (args.minEle) minEle = *args.minEle;
    if (args.solarDistance) solarDistance = *args.solarDistance;
    if (args.lunarDistance) lunarDistance = *args.lunarDistance;
    // The table is emptied on every call, even when no argument is given, so a re-initialised
    // access keeps no earlier rows.
    clearTable();
}

void TYPE_ACCESS::getNpe() {
    if (const auto count = componentCount(obsType)) {
        nPe = *count;
        return;
    }
    writeList({"warning @suborutine getNpe."});
    writeList({"invalid obsType, obsType = ", obsType});
}

void TYPE_ACCESS::data_SI2normal() {
    // An empty table is reported instead of converted. data_normal2SI has no such check and does
    // nothing on zero rows.
    if (nData == 0) {
        writeList({"warning @data_SI2normal"});
        writeList({"nData = 0 !"});
        return;
    }
    scaleColumns(*this, toCanonicalFactor);
}

void TYPE_ACCESS::data_normal2SI() { scaleColumns(*this, toFileFactor); }

void TYPE_ACCESS::show() const {
    const std::string rule(62, '-');
    writeText(rule);
    writeList({"access number: ", number});
    writeText(" name: " + name);
    // Each object is written as a word (none, station, sat or unknown) followed by its index in a
    // 3-character field.
    writeText(" from " + std::string(trimTrailingBlanks(objectWord(fromType))) + integerField(fromIndex, 3) + " to " +
              std::string(trimTrailingBlanks(objectWord(toType))) + integerField(toIndex, 3));
    writeText(rule);
}

}  // namespace navlo
