/*
 * Implements the frame-conversion engine: arithmetic on rotation series, the per-thread cell
 * registry, path search with caching, and the application of a conversion to positions and
 * velocities. convertFrame registers the standard cells on first use and asks sequenceFor for a
 * cell sequence, which tries the cache, then a single registered cell either way, then a
 * depth-first search. It then runs each cell's procedure, chains the rotations into one series and
 * pushes accumulated translations through later rotations. The whole chain is inverted when the
 * cached sequence runs the other way. Cell indices are 1-based throughout and cache entries store
 * them, so a removed cell shifts the indices that cached sequences name. Every operation returns
 * early once an error is pending.
 */
#include "earth/frame_cells.hpp"

#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "diagnostics/thread_state.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/standard_cells.hpp"
#include "numeric/vector_helpers.hpp"

namespace navlo {

namespace {

constexpr Mat3 kIdentity{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};

// R[axis](angle), the frame rotations of the Earth-rotation chain.
Mat3 axisRotation(std::int32_t axis, double angle) {
    // Any axis other than 1 or 2 falls to R3; callers check the 1..3 range before calling.
    switch (axis) {
        case 1: return rotationX(angle);
        case 2: return rotationY(angle);
        default: return rotationZ(angle);
    }
}

// d R[axis](a) / da.
Mat3 axisRotationDerivative(std::int32_t axis, double angle) {
    // Entries are listed column by column as in Mat3, each the element-wise derivative of the
    // matching rotation; for example, a (0, c, -s) column becomes (0, -s, -c).
    const double c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
        case 1: return {0.0, 0.0, 0.0, 0.0, -s, -c, 0.0, c, -s};
        case 2: return {-s, 0.0, c, 0.0, 0.0, 0.0, -c, 0.0, -s};
        default: return {-s, -c, 0.0, c, -s, 0.0, 0.0, 0.0, 0.0};
    }
}

// Iw.m: at least m digits, zero filled, right-aligned in w characters.
std::string zeroFilledField(long long value, int width, int digits) {
    // Example: value -7, width 3, digits 2 gives "7", then "07", then "-07", which fits exactly;
    // value 123 in width 2 gives "**".
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    if (value < 0) text.insert(0, 1, '-');
    if (static_cast<int>(text.size()) > width) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

// Any nonzero component counts; rotation-only cells let convertFrame skip the translation
// arithmetic.
bool hasTranslation(const CellConversion& cell) {
    return cell.translationPosition != Vec3{} || cell.translationVelocity != Vec3{};
}

// The cell of a 1-based index.
const FrameCell& cellAt(std::int32_t index) { return frameCellRegistry().cells[index - 1]; }

// A frame counts as visited when it is either end of a cell already on the path, so with an empty
// path nothing is visited yet.
bool inSequence(const CellSequence& sequence, const FrameId& frame) {
    for (const CellStep& step : sequence) {
        const FrameCell& cell = cellAt(step.cell);
        if (sameFrame(cell.from, frame) || sameFrame(cell.to, frame)) return true;
    }
    return false;
}

// The first cell after `start` met in `direction` from `frame` whose far frame
// is not yet on the path; 0 if none.
std::int32_t nextUnvisitedCell(std::int32_t direction, std::int32_t start, const FrameId& frame,
                               const CellSequence& sequence) {
    // findCell resumes after k each time, so cells whose far frame is already on the path are
    // stepped over in registry order.
    for (std::int32_t k = findCell(direction, start, frame); k != 0; k = findCell(direction, k, frame)) {
        const FrameCell& cell = cellAt(k);
        if (!inSequence(sequence, direction > 0 ? cell.to : cell.from)) return k;
    }
    return 0;
}

// Depth-first search for a path from `from` to `to`: forward use preferred
// over inverse use, cells in registry order, no frame visited twice. Raises
// 3019 when there is none.
CellSequence searchPath(const FrameId& from, const FrameId& to) {
    // frame is where the path currently ends, mode the direction being tried (+1 forward, -1
    // inverse), and start the last cell tried in that mode, so the scan resumes after it.
    CellSequence sequence;
    FrameId frame = from;
    std::int32_t mode = 1;
    std::int32_t start = 0;
    for (;;) {
        const std::int32_t k = nextUnvisitedCell(mode, start, frame, sequence);
        // Forward cells from this frame are used up: try inverse use, scanning from cell 1 again.
        if (k == 0 && mode > 0) {
            mode = -1;
            start = 0;
            continue;
        }
        // Both directions are exhausted: pop the last step, go back to its near frame and resume
        // in that step's direction just after its cell, so a popped forward step still leaves
        // inverse cells to try.
        if (k == 0) {  // backtrack
            if (sequence.empty()) {
                raiseError(3019);
                return {};
            }
            const CellStep last = sequence.back();
            sequence.pop_back();
            const FrameCell& cell = cellAt(last.cell);
            frame = last.direction > 0 ? cell.from : cell.to;
            mode = last.direction;
            start = last.cell;
            continue;
        }
        sequence.push_back({k, mode});
        const FrameCell& cell = cellAt(k);
        frame = mode > 0 ? cell.to : cell.from;
        // The first path that reaches `to` is returned, not necessarily the shortest. Example:
        // cells 1 (A->B) and 2 (C->B), from A to C: forward from A takes {1,+1} to B; B has no
        // forward cell; inversely cell 1 leads back to A, already visited, so {2,-1} reaches C.
        if (sameFrame(frame, to)) return sequence;
        mode = 1;
        start = 0;
    }
}

// The cached or newly found sequence converting `from` into `to`; `reverse`
// tells that the sequence converts `to` into `from` and must be inverted.
CellSequence sequenceFor(const FrameId& from, const FrameId& to, bool& reverse) {
    FrameCellRegistry& registry = frameCellRegistry();
    // The first cache entry matching in either direction wins; a hit does not re-search.
    for (const ConversionCacheEntry& entry : registry.cache) {
        if (sameFrame(entry.from, from) && sameFrame(entry.to, to)) {
            reverse = false;
            return entry.sequence;
        }
        if (sameFrame(entry.from, to) && sameFrame(entry.to, from)) {
            reverse = true;
            return entry.sequence;
        }
    }
    CellSequence sequence;
    reverse = false;
    // A direct forward cell is looked for across the whole registry before any cell that converts
    // the other way.
    for (std::size_t i = 0; i < registry.cells.size() && sequence.empty(); ++i) {
        const FrameCell& cell = registry.cells[i];
        if (sameFrame(cell.from, from) && sameFrame(cell.to, to)) sequence = {{static_cast<std::int32_t>(i + 1), 1}};
    }
    for (std::size_t i = 0; i < registry.cells.size() && sequence.empty(); ++i) {
        const FrameCell& cell = registry.cells[i];
        if (sameFrame(cell.from, to) && sameFrame(cell.to, from)) {
            // The reversed cell is stored as a forward step with reverse set, so the sequence
            // converts `to` into `from` and convertFrame inverts the result.
            sequence = {{static_cast<std::int32_t>(i + 1), 1}};
            reverse = true;
        }
    }
    if (sequence.empty()) {
        sequence = searchPath(from, to);
        // A failed search caches nothing.
        if (errorPending()) return {};
    }
    ConversionCacheEntry entry;
    // The entry is keyed in the direction the sequence actually converts, which lets later
    // requests in either direction find it.
    entry.from = reverse ? to : from;
    entry.to = reverse ? from : to;
    entry.sequence = sequence;
    registry.cache.push_back(std::move(entry));
    return sequence;
}

}  // namespace

// An absent subCode becomes 0; a name is cut to 20 characters and trailing blanks are trimmed, and
// an absent name stays empty.
FrameId makeFrame(std::int32_t centre, std::int32_t code, std::optional<std::int32_t> subCode,
                  std::optional<std::string_view> name) {
    FrameId frame;
    frame.centre = centre;
    frame.code = code;
    frame.subCode = subCode.value_or(0);
    if (name) frame.name = std::string(trimTrailingBlanks(name->substr(0, kFrameNameLength)));
    return frame;
}

// subCode and name are ignored, so frames differing only in those are treated as one.
bool sameFrame(const FrameId& a, const FrameId& b) { return a.centre == b.centre && a.code == b.code; }

// ---------------------------------------------------------------------------
// Rotation series.

void addRotation(RotationSeries& series, std::int32_t axis, double angle, double rate) {
    CallScope scope("adrs");
    // Out-of-range axes are rejected here; an allocation failure while appending is reported as
    // 3009.
    if (axis < 1 || axis > 3) {
        raiseError(3010);
        return;
    }
    try {
        series.push_back({axis, angle, rate});
    } catch (const std::bad_alloc&) {
        raiseError(3009);
    }
}

Mat3 seriesMatrix(const RotationSeries& series) {
    CallScope scope("grmv");
    // Later nodes multiply on the left: [R3(a), R1(b)] gives R1(b) R3(a).
    Mat3 m = kIdentity;
    for (const RotationNode& node : series) {
        if (node.axis < 1 || node.axis > 3) {
            raiseError(3011);
            // On a bad axis the partial product so far is returned with the error pending.
            return m;
        }
        m = multiply(axisRotation(node.axis, node.angle), m);
    }
    return m;
}

Mat3 seriesRateMatrix(const RotationSeries& series) {
    CallScope scope("grmr");
    // Mdot = sum_j rate_j * A_j R'_j B_j with B_j the product of the nodes
    // before j and A_j of those after it: one pass keeps B and the partial
    // sums S = sum_{i<=j} (products from i to j), left-multiplied node by node.
    Mat3 before = kIdentity;  // R_j ... R_1
    // Invariant after node j: before holds R_j...R_1 and sum the derivative of that product. Two
    // nodes give sum = rate1 R2 R1' + rate2 R2' R1.
    Mat3 sum{};               // sum over i <= j of rate_i R_j ... R'_i ... R_1
    for (const RotationNode& node : series) {
        if (node.axis < 1 || node.axis > 3) {
            raiseError(3011);
            return Mat3{};
        }
        const Mat3 r = axisRotation(node.axis, node.angle);
        // Earlier terms are carried forward by left-multiplying with this node's rotation.
        Mat3 next = multiply(r, sum);
        // A zero-rate node adds no derivative term, so its derivative matrix is not built.
        if (node.rate != 0.0) {
            const Mat3 term = multiply(axisRotationDerivative(node.axis, node.angle), before);
            for (int i = 0; i < 9; ++i) next[i] += node.rate * term[i];
        }
        sum = next;
        before = multiply(r, before);
    }
    return sum;
}

RotationSeries invertSeries(const RotationSeries& series) {
    CallScope scope("inrs");
    RotationSeries inverse;
    inverse.reserve(series.size());
    // Example: [R3(a), R1(b)] becomes [R1(-b), R3(-a)], whose matrix R3(-a) R1(-b) is the
    // transpose of R1(b) R3(a).
    for (auto it = series.rbegin(); it != series.rend(); ++it) inverse.push_back({it->axis, -it->angle, -it->rate});
    return inverse;
}

void appendSeries(RotationSeries& first, const RotationSeries& second) {
    CallScope scope("cbrs");
    first.insert(first.end(), second.begin(), second.end());
}

void deleteSeries(RotationSeries& series) {
    CallScope scope("dlrs");
    series.clear();
    series.shrink_to_fit();
}

Vec3 rotateBySeries(const RotationSeries& series, const Vec3& v) {
    CallScope scope("rotv");
    const Mat3 m = seriesMatrix(series);
    // On error the vector comes back unrotated.
    if (errorPending()) return v;
    return multiply(m, v);
}

// ---------------------------------------------------------------------------
// Registry.

FrameCellRegistry& frameCellRegistry() {
    static FrameCellRegistry registry;
    return perThreadState(registry);
}

// Replaces cells, cache and flag together.
void resetFrameCells() { frameCellRegistry() = FrameCellRegistry{}; }

void initCells() {
    CallScope scope("incc");
    registerStandardCells();
    // The flag stays false on failure, so the next convertFrame calls initCells again.
    if (errorPending()) return;
    frameCellRegistry().initialised = true;
}

void addCell(const FrameId& from, const FrameId& to, std::string_view name, CellProcedure procedure) {
    CallScope scope("adcc");
    FrameCellRegistry& registry = frameCellRegistry();
    // The limit is checked before the duplicate test, so with 20 cells even a duplicate pair
    // raises 3017.
    if (static_cast<std::int32_t>(registry.cells.size()) >= kMaxFrameCells) {
        raiseError(3017);
        return;
    }
    for (const FrameCell& cell : registry.cells) {
        // Duplicates are judged by sameFrame on both ends; the first registration is kept.
        if (sameFrame(cell.from, from) && sameFrame(cell.to, to)) {
            warn("The cell conversion to be added already exists and it will be ignored.", "adcc");
            return;
        }
    }
    // The name is cut to 50 characters with trailing blanks trimmed.
    registry.cells.push_back({from, to, std::string(trimTrailingBlanks(name.substr(0, kCellNameLength))),
                              std::move(procedure)});
}

void removeCell(const FrameId& from, const FrameId& to) {
    CallScope scope("rmcc");
    auto& cells = frameCellRegistry().cells;
    // Erasing moves every later cell down one index; cached sequences keep their old indices until
    // clearConversionCache.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (sameFrame(it->from, from) && sameFrame(it->to, to)) {
            cells.erase(it);
            return;
        }
    }
    warn("Removing an inexistent cell is attempted and will be ignored.", "rmcc");
}

std::int32_t findCell(std::int32_t direction, std::int32_t start, const FrameId& frame) {
    CallScope scope("fice");
    const auto& cells = frameCellRegistry().cells;
    // A start of 0 or below scans from cell 1; any direction of 0 or below matches on the
    // to-frame.
    for (std::int32_t k = std::max(start, 0) + 1; k <= static_cast<std::int32_t>(cells.size()); ++k) {
        const FrameCell& cell = cells[k - 1];
        if (sameFrame(direction > 0 ? cell.from : cell.to, frame)) return k;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Conversions.

FrameConversion convertFrame(const EpochRecord& epoch, const FrameId& from, const FrameId& to, bool withRate) {
    CallScope scope("frco");
    FrameConversion result;
    if (!frameCellRegistry().initialised) {
        initCells();
        if (errorPending()) return result;
    }
    bool reverse = false;
    const CellSequence sequence = sequenceFor(from, to, reverse);
    if (errorPending()) return result;

    // The rotations are chained as one series. Translations are carried
    // through the later cells' rotations: a cell maps (r, v) to (M r + t,
    // Mdot r + M v + u), and its inverse to (M^T (r - t), Mdot^T (r - t) +
    // M^T (v - u)).
    RotationSeries total;
    Vec3 t{}, u{};
    for (const CellStep& step : sequence) {
        // Sequences built by sequenceFor only hold +1 steps or searchPath's ±1 steps.
        if (step.direction != 1 && step.direction != -1) {
            raiseError(12);
            return result;
        }
        // A cache entry outliving a removed cell, or a cell without procedure.
        const auto cellCount = static_cast<std::int32_t>(frameCellRegistry().cells.size());
        if (step.cell < 1 || step.cell > cellCount || !cellAt(step.cell).procedure) {
            raiseError(3020);
            return result;
        }
        CellConversion cell;
        // Each step gets a fresh CellConversion, as the procedure contract expects an empty one.
        cellAt(step.cell).procedure(epoch, cell);
        if (errorPending()) return result;
        // An inverse step reuses the cell's procedure and inverts its series, giving the
        // transposed matrix.
        if (step.direction < 0) cell.series = invertSeries(cell.series);
        // Until some cell brings a translation, t and u stay zero and pure rotation chains skip
        // building matrices here.
        const bool translated = hasTranslation(cell) || t != Vec3{} || u != Vec3{};
        if (translated) {
            const Mat3 m = seriesMatrix(cell.series);
            const Mat3 mDot = seriesRateMatrix(cell.series);
            if (errorPending()) return result;
            Vec3 cellT = cell.translationPosition, cellU = cell.translationVelocity;
            if (step.direction < 0) {
                // Inverse cell: the series is already inverted, so m = M^T.
                const Vec3 mt = multiply(m, cellT);
                const Vec3 mDotT = multiply(mDot, cellT);
                const Vec3 mu = multiply(m, cellU);
                for (int i = 0; i < 3; ++i) {
                    cellT[i] = -mt[i];
                    cellU[i] = -mDotT[i] - mu[i];
                }
            }
            // Accumulated translations pass through this cell: t' = M t + t_cell, u' = M u + Mdot
            // t + u_cell.
            const Vec3 mtOld = multiply(m, t), mDotTOld = multiply(mDot, t), muOld = multiply(m, u);
            for (int i = 0; i < 3; ++i) {
                t[i] = mtOld[i] + cellT[i];
                u[i] = muOld[i] + mDotTOld[i] + cellU[i];
            }
        }
        appendSeries(total, cell.series);
    }
    // The sequence ran `to` into `from`; inverting the chained series gives the wanted direction.
    if (reverse) total = invertSeries(total);
    result.matrix = seriesMatrix(total);
    if (errorPending()) return result;
    // The rate matrix is also needed to invert a translated chain, even when the caller did not
    // ask for rates.
    if (withRate || (reverse && (t != Vec3{} || u != Vec3{}))) {
        result.rateMatrix = seriesRateMatrix(total);
        if (errorPending()) return result;
    }
    if (reverse) {
        // (t, u) belong to the sequence run forward; total is now its inverse.
        const Vec3 mt = multiply(result.matrix, t), mDotT = multiply(result.rateMatrix, t);
        const Vec3 mu = multiply(result.matrix, u);
        for (int i = 0; i < 3; ++i) {
            // The same inverse formula as for one inverted cell, now with the whole chain's matrix
            // and rate.
            t[i] = -mt[i];
            u[i] = -mDotT[i] - mu[i];
        }
    }
    result.translationPosition = t;
    result.translationVelocity = u;
    // Rates that were computed only for the inversion are zeroed, as the result promises when not
    // asked for.
    if (!withRate) result.rateMatrix = Mat3{};
    return result;
}

namespace {

Vec3 applyPosition(const FrameConversion& c, const Vec3& r, double lengthScale) {
    // Translations are divided by the length scale: 6378 km with a scale of 6378 adds 1 in the
    // caller's unit.
    const Vec3 m = multiply(c.matrix, r);
    return {m[0] + c.translationPosition[0] / lengthScale, m[1] + c.translationPosition[1] / lengthScale,
            m[2] + c.translationPosition[2] / lengthScale};
}

Vec3 applyVelocity(const FrameConversion& c, const Vec3& r, const Vec3& v, double lengthScale, double timeScale) {
    const Vec3 frameRate = multiply(c.rateMatrix, r);
    const Vec3 rotated = multiply(c.matrix, v);
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        // The rate matrix and velocity translation are per second, so the time scale c converts
        // them: c = 60 gives per-minute values.
        out[i] = timeScale * frameRate[i] + rotated[i] + timeScale * c.translationVelocity[i] / lengthScale;
    }
    return out;
}

}  // namespace

Vec3 convertPosition(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r,
                     std::optional<double> lengthScale, Mat3* matrix, Vec3* translation) {
    CallScope scope("rfcp");
    const FrameConversion c = convertFrame(epoch, from, to, false);
    // On error the input position is returned and the optional outputs are left untouched.
    if (errorPending()) return r;
    const double s = lengthScale.value_or(1.0);
    if (matrix) *matrix = c.matrix;
    if (translation) {
        for (int i = 0; i < 3; ++i) (*translation)[i] = c.translationPosition[i] / s;
    }
    return applyPosition(c, r, s);
}

Vec3 convertVelocity(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r, const Vec3& v,
                     std::optional<double> lengthScale, std::optional<double> timeScale) {
    CallScope scope("rfcv");
    const FrameConversion c = convertFrame(epoch, from, to, true);
    if (errorPending()) return v;
    return applyVelocity(c, r, v, lengthScale.value_or(1.0), timeScale.value_or(1.0));
}

PositionVelocity convertState(const EpochRecord& epoch, const FrameId& from, const FrameId& to, const Vec3& r,
                              const Vec3& v, std::optional<double> lengthScale, std::optional<double> timeScale) {
    CallScope scope("fcpv");
    const FrameConversion c = convertFrame(epoch, from, to, true);
    if (errorPending()) return {r, v};
    const double s = lengthScale.value_or(1.0);
    return {applyPosition(c, r, s), applyVelocity(c, r, v, s, timeScale.value_or(1.0))};
}

void clearConversionCache() {
    CallScope scope("dlfc");
    frameCellRegistry().cache.clear();
}

void listCells() {
    const auto& cells = frameCellRegistry().cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const FrameCell& cell = cells[i];
        // Example line for cell 3 from centre 3, code 1: " CellRF #03: <name padded to 20>
        // (03/001) -> ..."; numbers too wide print asterisks.
        writeText(" CellRF #" + zeroFilledField(static_cast<long long>(i + 1), 2, 2) + ": " +
                  padText(cell.from.name, kFrameNameLength) + " (" + zeroFilledField(cell.from.centre, 2, 2) + "/" +
                  zeroFilledField(cell.from.code, 3, 3) + ") -> " + padText(cell.to.name, kFrameNameLength) + " (" +
                  zeroFilledField(cell.to.centre, 2, 2) + "/" + zeroFilledField(cell.to.code, 3, 3) + ")");
    }
}

void listConversionCache() {
    const auto& cache = frameCellRegistry().cache;
    for (std::size_t e = 0; e < cache.size(); ++e) {
        const ConversionCacheEntry& entry = cache[e];
        std::string line = " RFCCache #" + zeroFilledField(static_cast<long long>(e + 1), 2, 2) + " (" +
                           zeroFilledField(entry.from.centre, 2, 2) + "/" + zeroFilledField(entry.from.code, 3, 3) +
                           " -> " + zeroFilledField(entry.to.centre, 2, 2) + "/" +
                           zeroFilledField(entry.to.code, 3, 3) + "): ";
        for (std::size_t s = 0; s < entry.sequence.size(); ++s) {
            const CellStep& step = entry.sequence[s];
            line += '#';
            line += zeroFilledField(step.cell, 2, 2);
            // Inverse steps are marked "_inv" and steps are joined by " -> ".
            if (step.direction < 0) line += "_inv";
            if (s + 1 < entry.sequence.size()) line += " -> ";
        }
        writeText(line);
    }
}

}  // namespace navlo
