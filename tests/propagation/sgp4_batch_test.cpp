// The batch SGP4 in SIMD lanes against the scalar model (itself checked
// against the published verification output and python-sgp4 in
// sgp4_test.cpp): every state within 1e-8 km and 1e-11 km/s, the same error
// code, for every kernel this processor runs, over the verification set (its
// own times, decaying and failing objects, both operation modes, a far-future
// span beyond the vector sine's range) and the whole active catalogue over a
// day of minutes, in both lane arrangements (many models at one time each; one
// model at many times).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/text_fields.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/sgp4_batch.hpp"
#include "propagation/tle_catalogue.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

constexpr double kPositionToleranceKm = 1e-8;
constexpr double kVelocityToleranceKmS = 1e-11;

std::vector<Sgp4Kernel> supportedKernels() {
    std::vector<Sgp4Kernel> kernels;
    for (Sgp4Kernel k : {Sgp4Kernel::scalar, Sgp4Kernel::avx2, Sgp4Kernel::avx512})
        if (sgp4KernelSupported(k)) kernels.push_back(k);
    return kernels;
}

// Compares one batch result with the scalar model; returns whether it agreed.
bool agreesWithScalar(const Sgp4Model& model, double minutes, const Sgp4State& batchState, std::int32_t batchCode,
                      const std::string& what) {
    Sgp4State expected;
    const std::int32_t code = model.propagate(minutes, expected);
    EXPECT_EQ(batchCode, code) << what;
    if (code != 0 || batchCode != code) return batchCode == code;
    bool ok = true;
    for (int c = 0; c < 3; ++c) {
        ok &= std::fabs(batchState.r[c] - expected.r[c]) <= kPositionToleranceKm;
        ok &= std::fabs(batchState.v[c] - expected.v[c]) <= kVelocityToleranceKmS;
    }
    EXPECT_TRUE(ok) << what << ": batch r " << batchState.r[0] << " " << batchState.r[1] << " " << batchState.r[2]
                    << " v " << batchState.v[0] << " " << batchState.v[1] << " " << batchState.v[2]
                    << "; scalar r " << expected.r[0] << " " << expected.r[1] << " " << expected.r[2] << " v "
                    << expected.v[0] << " " << expected.v[1] << " " << expected.v[2];
    return ok;
}

struct VerificationCase {
    Sgp4Elements elements;
    std::int32_t satNum = 0;
    double start = 0.0, stop = 0.0, step = 0.0;
};

std::vector<VerificationCase> readVerificationSet() {
    std::vector<VerificationCase> cases;
    std::ifstream in(test::sharedDataDir() / "sgp4" / "SGP4-VER.TLE");
    std::string line, first;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '1') {
            first = line;
            continue;
        }
        TYPE_TLE entry;
        entry.line1 = padText(first.substr(0, 69), 69);
        entry.line2 = padText(line.substr(0, 69), 69);
        EXPECT_FALSE(TLE_parse(entry)) << first;
        VerificationCase c;
        c.elements = tleMeanElements(entry);
        c.satNum = entry.satNum;
        std::istringstream span(line.substr(69));
        span >> c.start >> c.stop >> c.step;
        cases.push_back(c);
    }
    return cases;
}

TEST(Sgp4Batch, PicksTheWidestKernelTheProcessorRuns) {
    const Sgp4Kernel best = bestSgp4Kernel();
    EXPECT_TRUE(sgp4KernelSupported(best));
    EXPECT_TRUE(sgp4KernelSupported(Sgp4Kernel::scalar));
    if (sgp4KernelSupported(Sgp4Kernel::avx512)) {
        EXPECT_EQ(best, Sgp4Kernel::avx512);
    }
    std::cout << "widest SGP4 kernel here: " << sgp4KernelName(best) << " (" << sgp4KernelLanes(best)
              << " lanes)\n";
}

// Every object of the verification set at its own times, in both modes and with
// both arrangements of the lanes; the far-future span of 20413 (about 1.8e6
// minutes) takes angles beyond the vector sine's range and so the scalar path;
// the failing objects report the scalar model's codes.
TEST(Sgp4Batch, AgreesWithTheScalarModelOverTheVerificationSet) {
    NAVLO_REQUIRE_SHARED_DATA();
    const std::vector<VerificationCase> cases = readVerificationSet();
    ASSERT_EQ(cases.size(), 33u);
    for (Sgp4Mode mode : {Sgp4Mode::improved, Sgp4Mode::afspc}) {
        std::vector<Sgp4Model> models;
        for (const auto& c : cases) {
            Sgp4Model m;
            m.init(c.elements, Sgp4Gravity::wgs72, mode);
            models.push_back(m);
        }
        for (Sgp4Kernel kernel : supportedKernels()) {
            const Sgp4Batch batch(models, kernel);
            std::size_t failures = 0, compared = 0, failing = 0;
            // One model at many times.
            for (std::size_t k = 0; k < cases.size(); ++k) {
                std::vector<double> minutes;
                for (double t = cases[k].start; t <= cases[k].stop + 1e-9; t += cases[k].step) minutes.push_back(t);
                minutes.push_back(-1440.0);
                std::vector<Sgp4State> states(minutes.size());
                std::vector<std::int32_t> codes(minutes.size());
                batch.propagateTimes(k, minutes, states, codes);
                for (std::size_t i = 0; i < minutes.size(); ++i) {
                    failures += !agreesWithScalar(models[k], minutes[i], states[i], codes[i],
                                                  std::string(sgp4KernelName(kernel)) + " times, object " +
                                                      std::to_string(cases[k].satNum) + " at " +
                                                      std::to_string(minutes[i]) + " min");
                    failing += codes[i] != 0;
                    ++compared;
                }
                ASSERT_LT(failures, 10u) << "stopping after repeated disagreements";
            }
            // Every model at once, each at its own span's i-th time.
            for (int i = 0; i < 40; ++i) {
                std::vector<double> minutes;
                for (const auto& c : cases) minutes.push_back(std::min(c.start + i * c.step, c.stop));
                std::vector<Sgp4State> states(models.size());
                std::vector<std::int32_t> codes(models.size());
                batch.propagate(minutes, states, codes);
                for (std::size_t k = 0; k < models.size(); ++k)
                    failures += !agreesWithScalar(models[k], minutes[k], states[k], codes[k],
                                                  std::string(sgp4KernelName(kernel)) + " models, object " +
                                                      std::to_string(cases[k].satNum));
                ASSERT_LT(failures, 10u) << "stopping after repeated disagreements";
            }
            EXPECT_GT(compared, 700u);
            EXPECT_GT(failing, 5u) << "the set's decaying and failing objects take part";
        }
    }
}

// The whole active catalogue (WGS-84, as the programs use it) over one day
// after each epoch every three minutes, all objects at once.
TEST(Sgp4Batch, AgreesWithTheScalarModelOverTheActiveCatalogue) {
    NAVLO_REQUIRE_SHARED_DATA();
    std::vector<TYPE_TLE> catalogue;
    TLE_readFile(-1, catalogue, (test::sharedDataDir() / "tle" / "active.txt").string());
    ASSERT_GT(catalogue.size(), 4000u);
    std::vector<Sgp4Model> models;
    std::size_t deepSpace = 0;
    for (const auto& e : catalogue) {
        Sgp4Model m;
        if (m.init(tleMeanElements(e)) != 0) continue;
        deepSpace += m.deepSpace();
        models.push_back(m);
    }
    EXPECT_GT(deepSpace, 500u);
    std::vector<Sgp4Batch> batches;
    for (Sgp4Kernel kernel : supportedKernels())
        if (kernel != Sgp4Kernel::scalar) batches.emplace_back(models, kernel);
    std::vector<double> worstKm(batches.size()), worstKmS(batches.size());
    std::vector<Sgp4State> expected(models.size()), states(models.size());
    std::vector<std::int32_t> expectedCodes(models.size()), codes(models.size());
    std::size_t failures = 0;
    for (int minute = 0; minute <= 1440; minute += 3) {
        const std::vector<double> minutes(models.size(), static_cast<double>(minute));
        for (std::size_t k = 0; k < models.size(); ++k) expectedCodes[k] = models[k].propagate(minute, expected[k]);
        for (std::size_t b = 0; b < batches.size(); ++b) {
            batches[b].propagate(minutes, states, codes);
            for (std::size_t k = 0; k < models.size(); ++k) {
                if (codes[k] != expectedCodes[k]) {
                    ++failures;
                    ADD_FAILURE() << sgp4KernelName(batches[b].kernel()) << ": object " << catalogue[k].satNum
                                  << " at " << minute << " min: code " << codes[k] << ", scalar " << expectedCodes[k];
                    continue;
                }
                if (codes[k] != 0) continue;
                for (int c = 0; c < 3; ++c) {
                    worstKm[b] = std::max(worstKm[b], std::fabs(states[k].r[c] - expected[k].r[c]));
                    worstKmS[b] = std::max(worstKmS[b], std::fabs(states[k].v[c] - expected[k].v[c]));
                }
            }
        }
        ASSERT_LT(failures, 10u);
    }
    for (std::size_t b = 0; b < batches.size(); ++b) {
        EXPECT_LE(worstKm[b], kPositionToleranceKm) << sgp4KernelName(batches[b].kernel());
        EXPECT_LE(worstKmS[b], kVelocityToleranceKmS) << sgp4KernelName(batches[b].kernel());
        std::cout << sgp4KernelName(batches[b].kernel()) << ": largest difference from the scalar model "
                  << worstKm[b] << " km, " << worstKmS[b] << " km/s\n";
    }
}

}  // namespace
}  // namespace navlo
