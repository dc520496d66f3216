// SGP4/SDP4 for many element sets at once: the started models are packed into
// SIMD lanes (16 with AVX-512, as two vectors of 8 run side by side; 4 with
// AVX2 and FMA) and propagated together; the instruction set is picked at run
// time from the processor's features, so the program runs on any x86-64
// machine (without the features, and on other processors, every model is
// propagated by the scalar model).
//
// States agree with the scalar model (Sgp4Model::propagate) to rounding: the
// vector sine, cosine and arc tangent, the fused multiply-adds and the merged
// divisions differ from the scalar expressions by a few units in the last
// place, which moves positions by less than 1e-8 km. Error codes are the
// scalar model's; lanes whose angles lie beyond the vector sine's range are
// handed to the scalar model.
//
// A batch is read-only once built: several threads may propagate it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "propagation/sgp4.hpp"

namespace navlo {

enum class Sgp4Kernel { scalar, avx2, avx512 };

// The widest kernel this processor runs.
Sgp4Kernel bestSgp4Kernel();
// Whether this processor runs `kernel`.
bool sgp4KernelSupported(Sgp4Kernel kernel);
std::string_view sgp4KernelName(Sgp4Kernel kernel);  // "scalar", "AVX2", "AVX-512"
int sgp4KernelLanes(Sgp4Kernel kernel);              // 1, 4, 16

class Sgp4Batch {
public:
    // The models must be started (Sgp4Model::init). An unsupported kernel falls
    // back to the best supported one.
    explicit Sgp4Batch(std::vector<Sgp4Model> models, Sgp4Kernel kernel = bestSgp4Kernel());

    std::size_t size() const { return models_.size(); }
    Sgp4Kernel kernel() const { return kernel_; }
    const Sgp4Model& model(std::size_t index) const { return models_[index]; }

    // Every model at its own time: model i at minutes[i] since its epoch. Writes
    // states[i] and codes[i] (0 on success; on an error states[i] is left as it was).
    void propagate(std::span<const double> minutes, std::span<Sgp4State> states,
                   std::span<std::int32_t> codes) const;

    // One model at many times (the lanes hold the same model).
    void propagateTimes(std::size_t model, std::span<const double> minutes, std::span<Sgp4State> states,
                        std::span<std::int32_t> codes) const;

private:
    // Writes the coefficients of `model` into lane `lane` of a block of `width` lanes.
    static void packLane(const Sgp4Model& model, double* block, int width, int lane);
    // Runs the kernel on one block; returns the lanes left to the scalar model.
    std::uint32_t runBlock(const double* block, const double* minutes, double* states,
                           std::int32_t* codes) const;

    std::vector<Sgp4Model> models_;
    Sgp4Kernel kernel_ = Sgp4Kernel::scalar;
    int width_ = 1;
    std::vector<double> blocks_;            // the models' lanes, grouped by branch taken
    std::vector<std::size_t> laneModel_;    // model of every lane (padding repeats one)
    std::size_t laneCount_ = 0;             // lanes holding a model (the rest is padding)
};

}  // namespace navlo
