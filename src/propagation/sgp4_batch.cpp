/*
 * Packs initialised SGP4 models into SIMD coefficient blocks, runs them through vector kernels,
 * and hands any lane the kernel flags back to the scalar model. The constructor sorts the models
 * by the branches they take and lays out each model's coefficients as one column of a block that
 * has one row per coefficient. It also records which model each lane holds. propagate gathers each
 * model's time into its lane, runs one block at a time, and scatters states and codes back to the
 * models' original positions. propagateTimes instead fills every lane with one model and evaluates
 * it at many times.
 */
#include "propagation/sgp4_batch.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>

#include "diagnostics/processor_features.hpp"
#include "propagation/sgp4_lanes.hpp"

namespace navlo {

namespace {

using sgp4_lanes::kCoefficientCount;

// Upper bound on lanes per block, sizing the stack buffers below; it must cover the largest count
// sgp4KernelLanes returns (16).
constexpr int kMaxLanes = 16;

// Branches a model takes in every propagation; lanes of one block share them
// so that a block computes only its own branches.
std::tuple<int, int, int, int> branchKey(const Sgp4Model& model, bool simplified, int irez, double inclination) {
    // Sorting compares these tuples lexicographically, so models group first by deep-space flag,
    // then by resonance class, simplified flag and the 0.2 rad inclination split. The private
    // fields come in as arguments because only Sgp4Batch can read them.
    return {model.deepSpace() ? 1 : 0, irez, simplified ? 1 : 0, inclination < 0.2 ? 1 : 0};
}

}  // namespace

bool sgp4KernelSupported(Sgp4Kernel kernel) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Vector kernels are offered only on x86-64 GCC/Clang builds; the AVX-512 kernel is also gated
    // on AVX2 and FMA.
    const ProcessorFeatures& has = processorFeatures();
    switch (kernel) {
        case Sgp4Kernel::scalar: return true;
        case Sgp4Kernel::avx2: return has.avx2 && has.fma;
        case Sgp4Kernel::avx512: return has.avx512f && has.avx512dq && has.avx2 && has.fma;
    }
    // Reached only for a value outside the enumerators.
    return false;
#else
    return kernel == Sgp4Kernel::scalar;
#endif
}

// Tries the widest kernel first, so the result is always one that sgp4KernelSupported accepts.
Sgp4Kernel bestSgp4Kernel() {
    if (sgp4KernelSupported(Sgp4Kernel::avx512)) return Sgp4Kernel::avx512;
    if (sgp4KernelSupported(Sgp4Kernel::avx2)) return Sgp4Kernel::avx2;
    return Sgp4Kernel::scalar;
}

std::string_view sgp4KernelName(Sgp4Kernel kernel) {
    switch (kernel) {
        case Sgp4Kernel::scalar: return "scalar";
        case Sgp4Kernel::avx2: return "AVX2";
        case Sgp4Kernel::avx512: return "AVX-512";
    }
    return "scalar";
}

int sgp4KernelLanes(Sgp4Kernel kernel) {
    switch (kernel) {
        case Sgp4Kernel::scalar: return 1;
        case Sgp4Kernel::avx2: return 4;
        case Sgp4Kernel::avx512: return 16;
    }
    return 1;
}

void Sgp4Batch::packLane(const Sgp4Model& m, double* block, int width, int lane) {
    using namespace sgp4_lanes;
    // Column-major by lane within a row: with width 4, lane 2 of coefficient row 5 lands at index
    // 5*4+2 = 22.
    auto put = [&](int row, double value) { block[row * width + lane] = value; };
    put(kRadiusEarthKm, m.k_.radiusEarthKm);
    put(kXke, m.k_.xke);
    put(kJ2, m.k_.j2);
    put(kJ3oj2, m.k_.j3oj2);
    // Flags and the resonance index travel as doubles (1.0 or 0.0, irez cast) so every row of the
    // block has the same type.
    put(kDeepSpace, m.method_ == 'd' ? 1.0 : 0.0);
    put(kSimplified, m.simplified_ ? 1.0 : 0.0);
    put(kAfspcMode, m.mode_ == Sgp4Mode::afspc ? 1.0 : 0.0);
    put(kBstar, m.bstar_);
    put(kEcco, m.ecco_);
    put(kArgpo, m.argpo_);
    put(kInclo, m.inclo_);
    put(kMo, m.mo_);
    put(kNoUnkozai, m.noUnkozai_);
    put(kNodeo, m.nodeo_);
    put(kAOfMeanMotion, m.aOfMeanMotion_);
    put(kSinio, m.sinio_);
    put(kCosio, m.cosio_);
    put(kAycof, m.aycof_);
    put(kCon41, m.con41_);
    put(kCc1, m.cc1_);
    put(kCc4, m.cc4_);
    put(kCc5, m.cc5_);
    put(kD2, m.d2_);
    put(kD3, m.d3_);
    put(kD4, m.d4_);
    put(kDelmo, m.delmo_);
    put(kEta, m.eta_);
    put(kArgpdot, m.argpdot_);
    put(kOmgcof, m.omgcof_);
    put(kSinmao, m.sinmao_);
    put(kT2cof, m.t2cof_);
    put(kT3cof, m.t3cof_);
    put(kT4cof, m.t4cof_);
    put(kT5cof, m.t5cof_);
    put(kX1mth2, m.x1mth2_);
    put(kX7thm1, m.x7thm1_);
    put(kMdot, m.mdot_);
    put(kNodedot, m.nodedot_);
    put(kXlcof, m.xlcof_);
    put(kXmcof, m.xmcof_);
    put(kNodecf, m.nodecf_);
    put(kGsto, m.gsto_);
    put(kIrez, static_cast<double>(m.irez_));
    put(kD2201, m.d2201_);
    put(kD2211, m.d2211_);
    put(kD3210, m.d3210_);
    put(kD3222, m.d3222_);
    put(kD4410, m.d4410_);
    put(kD4422, m.d4422_);
    put(kD5220, m.d5220_);
    put(kD5232, m.d5232_);
    put(kD5421, m.d5421_);
    put(kD5433, m.d5433_);
    put(kDedt, m.dedt_);
    put(kDel1, m.del1_);
    put(kDel2, m.del2_);
    put(kDel3, m.del3_);
    put(kDidt, m.didt_);
    put(kDmdt, m.dmdt_);
    put(kDnodt, m.dnodt_);
    put(kDomdt, m.domdt_);
    put(kE3, m.e3_);
    put(kEe2, m.ee2_);
    put(kPeo, m.peo_);
    put(kPgho, m.pgho_);
    put(kPho, m.pho_);
    put(kPinco, m.pinco_);
    put(kPlo, m.plo_);
    put(kSe2, m.se2_);
    put(kSe3, m.se3_);
    put(kSgh2, m.sgh2_);
    put(kSgh3, m.sgh3_);
    put(kSgh4, m.sgh4_);
    put(kSh2, m.sh2_);
    put(kSh3, m.sh3_);
    put(kSi2, m.si2_);
    put(kSi3, m.si3_);
    put(kSl2, m.sl2_);
    put(kSl3, m.sl3_);
    put(kSl4, m.sl4_);
    put(kXfact, m.xfact_);
    put(kXgh2, m.xgh2_);
    put(kXgh3, m.xgh3_);
    put(kXgh4, m.xgh4_);
    put(kXh2, m.xh2_);
    put(kXh3, m.xh3_);
    put(kXi2, m.xi2_);
    put(kXi3, m.xi3_);
    put(kXl2, m.xl2_);
    put(kXl3, m.xl3_);
    put(kXl4, m.xl4_);
    put(kXlamo, m.xlamo_);
    put(kZmol, m.zmol_);
    put(kZmos, m.zmos_);
}

// An unsupported requested kernel is silently replaced by the best supported one, and width_
// follows the kernel actually used.
Sgp4Batch::Sgp4Batch(std::vector<Sgp4Model> models, Sgp4Kernel kernel)
    : models_(std::move(models)), kernel_(sgp4KernelSupported(kernel) ? kernel : bestSgp4Kernel()) {
    width_ = sgp4KernelLanes(kernel_);
    // In the scalar case, or with no models, no blocks are built and propagate calls each model
    // directly.
    if (kernel_ == Sgp4Kernel::scalar || models_.empty()) return;
    std::vector<std::size_t> order(models_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indices rather than models keeps models_ in caller order for the scalar fallbacks.
    // Stability keeps equal-key models in their input order.
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const Sgp4Model& ma = models_[a];
        const Sgp4Model& mb = models_[b];
        return branchKey(ma, ma.simplified_, ma.irez_, ma.inclo_) < branchKey(mb, mb.simplified_, mb.irez_, mb.inclo_);
    });
    laneCount_ = order.size();
    // Rounded up to whole blocks: 10 models at width 4 give 3 blocks, or 12 lanes.
    const std::size_t blockCount = (laneCount_ + width_ - 1) / width_;
    laneModel_.resize(blockCount * width_);
    blocks_.assign(blockCount * width_ * kCoefficientCount, 0.0);
    for (std::size_t lane = 0; lane < laneModel_.size(); ++lane) {
        // Padding lanes past the last model repeat the last sorted model, so every lane computes a
        // real element set instead of zero coefficients; their results are never delivered.
        laneModel_[lane] = order[std::min(lane, laneCount_ - 1)];
        packLane(models_[laneModel_[lane]], blocks_.data() + (lane / width_) * width_ * kCoefficientCount,
                 width_, static_cast<int>(lane % width_));
    }
}

std::uint32_t Sgp4Batch::runBlock(const double* block, const double* minutes, double* states,
                                  std::int32_t* codes) const {
    // Any non-AVX-512 kernel reaching here is AVX2, since the scalar kernel never builds blocks.
    // The return value is a bitmask of lanes the kernel left to the scalar model.
    if (kernel_ == Sgp4Kernel::avx512) return sgp4_lanes::propagateBlockAvx512(block, minutes, states, codes);
    return sgp4_lanes::propagateBlockAvx2(block, minutes, states, codes);
}

namespace {

// The kernel's output of one block: the states lane by lane in rows (x, y, z,
// vx, vy, vz) and the codes.
struct LaneOutput {
    // Row k of the state occupies [k*width, k*width+width), matching the lane layout of the
    // coefficient block.
    alignas(64) std::array<double, 6 * kMaxLanes> states{};
    std::array<std::int32_t, kMaxLanes> codes{};
    // One bit per lane; 32 bits cover kMaxLanes.
    std::uint32_t scalarLanes = 0;
};

// Writes the state and code of lane `lane` (of `width`) to `state` and `code`,
// or, for a lane left to the scalar model, propagates it with `scalar`.
inline void deliverLane(const LaneOutput& out, int width, int lane, const Sgp4Model& scalar, double minutes,
                        Sgp4State& state, std::int32_t& code) {
    // A flagged lane's kernel output is ignored and the scalar model supplies both state and code.
    if (out.scalarLanes & (1u << lane)) {
        code = scalar.propagate(minutes, state);
        return;
    }
    code = out.codes[lane];
    // On a kernel error the caller's state is left untouched, as Sgp4Model::propagate does.
    if (code != 0) return;
    const double* rows = out.states.data();
    state.r = {rows[lane], rows[width + lane], rows[2 * width + lane]};
    state.v = {rows[3 * width + lane], rows[4 * width + lane], rows[5 * width + lane]};
}

// Whether the first `used` lanes of a block all succeeded in the kernel.
inline bool cleanBlock(const LaneOutput& out, int used) {
    // Any flagged lane, padding included, sends the block down the per-lane path.
    if (out.scalarLanes != 0) return false;
    std::int32_t any = 0;
    // Only used lanes count; padding codes are ignored.
    for (int lane = 0; lane < used; ++lane) any |= out.codes[lane];
    return any == 0;
}

// The states of the first `used` lanes of a clean block of `Width` lanes, in order.
template <int Width>
void copyCleanBlock(const LaneOutput& out, int used, Sgp4State* states, std::int32_t* codes) {
    // The compile-time Width turns the row offsets into constants.
    const double* rows = out.states.data();
    for (int lane = 0; lane < used; ++lane) {
        states[lane].r = {rows[lane], rows[Width + lane], rows[2 * Width + lane]};
        states[lane].v = {rows[3 * Width + lane], rows[4 * Width + lane], rows[5 * Width + lane]};
        codes[lane] = 0;
    }
}

}  // namespace

void Sgp4Batch::propagate(std::span<const double> minutes, std::span<Sgp4State> states,
                          std::span<std::int32_t> codes) const {
    // minutes, states and codes are indexed by model position and must hold at least
    // models_.size() entries.
    if (kernel_ == Sgp4Kernel::scalar) {
        for (std::size_t i = 0; i < models_.size(); ++i) codes[i] = models_[i].propagate(minutes[i], states[i]);
        return;
    }
    const std::size_t blockSize = static_cast<std::size_t>(width_) * kCoefficientCount;
    alignas(64) std::array<double, kMaxLanes> laneMinutes{};
    LaneOutput out;
    for (std::size_t first = 0; first < laneCount_; first += width_) {
        const std::size_t* laneModel = laneModel_.data() + first;
        // Padding lanes take the time of the model they repeat, so the kernel sees the same inputs
        // as that real lane.
        for (int lane = 0; lane < width_; ++lane) laneMinutes[lane] = minutes[laneModel[lane]];
        out.scalarLanes = runBlock(blocks_.data() + (first / width_) * blockSize, laneMinutes.data(),
                                   out.states.data(), out.codes.data());
        // Fewer than width_ only in the last block, e.g. 2 of 4 lanes for 10 models.
        const int used = static_cast<int>(std::min<std::size_t>(width_, laneCount_ - first));
        for (int lane = 0; lane < used; ++lane) {
            const std::size_t m = laneModel[lane];
            // Results go back to the model's original index, undoing the branch sort.
            deliverLane(out, width_, lane, models_[m], minutes[m], states[m], codes[m]);
        }
    }
}

void Sgp4Batch::propagateTimes(std::size_t model, std::span<const double> minutes, std::span<Sgp4State> states,
                               std::span<std::int32_t> codes) const {
    const Sgp4Model& scalar = models_[model];
    if (kernel_ == Sgp4Kernel::scalar) {
        for (std::size_t i = 0; i < minutes.size(); ++i) codes[i] = scalar.propagate(minutes[i], states[i]);
        return;
    }
    // Every lane holds the model: its coefficients once, then copied across the rows.
    std::array<double, kCoefficientCount> column{};
    // Packing with width 1 writes the coefficients contiguously, one per row, ready to broadcast.
    packLane(scalar, column.data(), 1, 0);
    alignas(64) std::array<double, kCoefficientCount * kMaxLanes> block;
    // Only the first width_ entries of each row are filled, which is all the kernel reads for this
    // width.
    for (int row = 0; row < kCoefficientCount; ++row) std::fill_n(block.data() + row * width_, width_, column[row]);
    alignas(64) std::array<double, kMaxLanes> laneMinutes{};
    LaneOutput out;
    auto copyClean = [&](std::size_t first, int used) {
        switch (width_) {
            case 4: copyCleanBlock<4>(out, used, states.data() + first, codes.data() + first); return true;
            case 8: copyCleanBlock<8>(out, used, states.data() + first, codes.data() + first); return true;
            case 16: copyCleanBlock<16>(out, used, states.data() + first, codes.data() + first); return true;
            // Other widths have no fixed-width copy, and the per-lane loop below handles them.
            default: return false;
        }
    };
    for (std::size_t first = 0; first < minutes.size(); first += width_) {
        const int used = static_cast<int>(std::min<std::size_t>(width_, minutes.size() - first));
        // Trailing lanes of a short last block repeat the last real time.
        for (int lane = 0; lane < width_; ++lane) laneMinutes[lane] = minutes[first + std::min(lane, used - 1)];
        out.scalarLanes = runBlock(block.data(), laneMinutes.data(), out.states.data(), out.codes.data());
        // The whole block is copied at once only when no lane failed or was handed to the scalar
        // model.
        if (cleanBlock(out, used) && copyClean(first, used)) continue;
        for (int lane = 0; lane < used; ++lane) {
            const std::size_t i = first + lane;
            deliverLane(out, width_, lane, scalar, minutes[i], states[i], codes[i]);
        }
    }
}

}  // namespace navlo
