// Spherical-harmonic field: loading the field file and the acceleration of its
// terms, against GeographicLib's SphericalHarmonic (an independent Clenshaw
// summation of the same fully normalised coefficients) and the closed-form J2
// acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "propagation/gravity_field.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_GEOGRAPHICLIB
#include <GeographicLib/SphericalHarmonic.hpp>
#endif

namespace navlo {
namespace {

using test::consoleOfStop;

// The data folder's field, loaded once for the whole suite (65338 records).
const GravityField& dataFolderField() {
    static const GravityField field = [] {
        GravityField f;
        loadGravityField(f, kGravityFieldFile);
        return f;
    }();
    return field;
}

Vec3 fromSpherical(double r, double latDeg, double lonDeg) {
    const double lat = latDeg * kRadiansPerDegree, lon = lonDeg * kRadiansPerDegree;
    return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
}

TEST(GravityFieldFile, DataFolderFieldHoldsDegree360WithTheConvertedEgm96Values) {
    const GravityField& field = dataFolderField();
    ASSERT_TRUE(field.loaded);
    EXPECT_EQ(field.maxDegree, 360);
    // EGM96 (GM 3.986004418e14, R 6378137 m) rescaled to GM 3.986004415e14,
    // R 6378136.3 m: C20 = -0.484165371736e-3 * 1.0000000075 * (6378137/6378136.3)^2.
    const double scale20 = (3.986004418e14 / 3.986004415e14) * std::pow(6378137.0 / 6378136.3, 2);
    EXPECT_NEAR(field.C[field.index(2, 0)], -0.484165371736e-03 * scale20, 1e-18);
    const double scale360 = (3.986004418e14 / 3.986004415e14) * std::pow(6378137.0 / 6378136.3, 360);
    EXPECT_NEAR(field.S[field.index(360, 360)], -0.830224945525e-10 * scale360, 1e-22);
    // Degrees 0 and 1 carry nothing.
    EXPECT_EQ(field.C[field.index(0, 0)], 0.0);
    EXPECT_EQ(field.C[field.index(1, 1)], 0.0);
}

// Closed-form J2 acceleration (GM = R = 1): with J2 = -sqrt(5) C20,
// a = -3 J2 / (2 r^5) (x (1 - 5 z^2/r^2), y (1 - 5 z^2/r^2), z (3 - 5 z^2/r^2)).
TEST(GravityFieldAcceleration, DegreeTwoZonalIsTheJ2Acceleration) {
    const GravityField& field = dataFolderField();
    const double J2 = -std::sqrt(5.0) * field.C[field.index(2, 0)];
    for (const Vec3& r : {Vec3{1.1, 0.0, 0.0}, Vec3{0.3, -0.8, 0.7}, Vec3{0.0, 0.0, 1.05}, Vec3{-4.0, 3.0, -2.0}}) {
        const double rn = norm3(r), zz = r[2] * r[2] / (rn * rn);
        const double f = -1.5 * J2 / std::pow(rn, 5);
        const Vec3 expected = {f * r[0] * (1 - 5 * zz), f * r[1] * (1 - 5 * zz), f * r[2] * (3 - 5 * zz)};
        const Vec3 a = sphericalHarmonicAcceleration(field, r, 2, false);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], expected[i], 1e-15 * norm3(expected)) << "component " << i;
    }
}

TEST(GravityFieldAcceleration, DegreeBelowTwoGivesNothingAndHighDegreesAreClipped) {
    const GravityField& field = dataFolderField();
    const Vec3 r = fromSpherical(1.07, 33.0, -71.0);
    for (int degree : {-3, 0, 1}) {
        const Vec3 a = sphericalHarmonicAcceleration(field, r, degree, true);
        EXPECT_EQ(a, (Vec3{0.0, 0.0, 0.0})) << "degree " << degree;
    }
    EXPECT_EQ(sphericalHarmonicAcceleration(field, r, 500, true), sphericalHarmonicAcceleration(field, r, 360, true));
}

TEST(GravityFieldAcceleration, TesseralTermsChangeTheZonalFieldOnlyBySmallAmounts) {
    // At degree 8 the tesseral terms add about 1e-5 of the J2 acceleration in LEO
    // (C22, S22 ~ 2.4e-6 against C20 ~ 4.8e-4), and nothing on the pole's axis
    // for the x, y components beyond the m = 1 terms.
    const GravityField& field = dataFolderField();
    const Vec3 r = fromSpherical(1.1, 20.0, 40.0);
    const Vec3 zonal = sphericalHarmonicAcceleration(field, r, 8, false);
    const Vec3 all = sphericalHarmonicAcceleration(field, r, 8, true);
    const double difference = norm3(subtract(all, zonal));
    EXPECT_GT(difference, 1e-4 * norm3(zonal));
    EXPECT_LT(difference, 3e-2 * norm3(zonal));
}

#ifdef NAVLO_HAVE_GEOGRAPHICLIB
// GeographicLib's sum V = sum_n (a/r)^(n+1) sum_m (C cos + S sin) Pnm, FULL
// (4 pi) normalisation, with a = 1 DU and C00 = 1 for the central term, so its
// gradient is the whole acceleration -r/r^3 + field.
struct GeographicLibField {
    std::vector<double> C, S;
    GeographicLib::SphericalHarmonic sum;
    GeographicLibField(const GravityField& field, int degree, int order) {
        const int N = field.maxDegree;
        C.assign(GeographicLib::SphericalEngine::coeff::Csize(N, N), 0.0);
        S.assign(GeographicLib::SphericalEngine::coeff::Ssize(N, N), 0.0);
        const auto at = [N](int n, int m) { return m * N - m * (m - 1) / 2 + n; };
        C[at(0, 0)] = 1.0;
        for (int m = 0; m <= N; ++m) {
            for (int n = std::max(m, 2); n <= N; ++n) {
                C[at(n, m)] = field.C[field.index(n, m)];
                if (m > 0) S[at(n, m) - (N + 1)] = field.S[field.index(n, m)];
            }
        }
        sum = GeographicLib::SphericalHarmonic(C, S, N, degree, order, 1.0, GeographicLib::SphericalHarmonic::FULL);
    }
    Vec3 acceleration(const Vec3& r) const {
        Vec3 g{};
        sum(r[0], r[1], r[2], g[0], g[1], g[2]);
        return g;
    }
};

struct FieldCase {
    int degree;
    bool tesseral;
};

class GravityFieldAgainstGeographicLib : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GravityFieldAgainstGeographicLib, WholeAccelerationAgreesTo1e12Relative) {
    const GravityField& field = dataFolderField();
    const FieldCase c = GetParam();
    const GeographicLibField reference(field, c.degree, c.tesseral ? c.degree : 0);
    // LEO at several latitudes (0.01 deg from the poles and on them), a MEO and
    // a GEO point, and one just above the reference sphere.
    const std::vector<Vec3> points = {fromSpherical(1.0628, 0.0, 0.0),    fromSpherical(1.0628, 51.6, 117.3),
                                      fromSpherical(1.1, -63.4, -150.0),   fromSpherical(1.0628, 89.99, 12.0),
                                      fromSpherical(1.0628, -89.99, 200.0), fromSpherical(4.16, 55.0, 300.0),
                                      fromSpherical(6.61, 0.3, 75.0),     fromSpherical(1.0001, 10.0, 10.0),
                                      Vec3{0.0, 0.0, 1.0628},             Vec3{0.0, 0.0, -1.2}};
    for (const Vec3& r : points) {
        const double rn = norm3(r), r3 = rn * rn * rn;
        const Vec3 field3 = sphericalHarmonicAcceleration(field, r, c.degree, c.tesseral);
        const Vec3 total = {field3[0] - r[0] / r3, field3[1] - r[1] / r3, field3[2] - r[2] / r3};
        const Vec3 expected = reference.acceleration(r);
        // 1e-12 of the whole acceleration.
        const double tolerance = 1e-12 * norm3(expected);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(total[i], expected[i], tolerance)
                << "r = (" << r[0] << ", " << r[1] << ", " << r[2] << "), component " << i;
        }
        // The perturbation alone (whole minus central term) to 1e-10 of its size
        // (measured: 5e-12).
        const Vec3 expectedField = {expected[0] + r[0] / r3, expected[1] + r[1] / r3, expected[2] + r[2] / r3};
        EXPECT_LT(norm3(subtract(field3, expectedField)), 1e-10 * norm3(expectedField))
            << "r = (" << r[0] << ", " << r[1] << ", " << r[2] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Degrees, GravityFieldAgainstGeographicLib,
                         ::testing::Values(FieldCase{8, true}, FieldCase{70, true}, FieldCase{360, true},
                                           FieldCase{8, false}, FieldCase{70, false}, FieldCase{360, false}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             return "Degree" + std::to_string(info.param.degree) +
                                    (info.param.tesseral ? "AllOrders" : "ZonalOnly");
                         });
#endif

// The SIMD column kernels repeat the scalar sum's arithmetic lane by lane:
// their result must be the scalar one bit for bit, for every degree (ragged
// groups of orders, degrees below a whole group), with and without the
// tesseral terms, on the pole's axis, on the equator and far out.
TEST(GravityFieldKernels, LaneKernelsGiveTheScalarSumBitForBit) {
    // A field of degree 9 with coefficients everywhere (also where n < 2, which
    // every kernel must leave out) besides the data folder's.
    static const GravityField smallField = [] {
        GravityField f;
        f.allocate(9);
        for (int m = 0; m <= 9; ++m) {
            for (int n = m; n <= 9; ++n) {
                f.C[f.index(n, m)] = 1e-3 * std::sin(1.0 + n * 7.0 + m * 3.0) / (n + 1.0);
                f.S[f.index(n, m)] = m == 0 ? 0.0 : 1e-3 * std::cos(2.0 + n * 5.0 + m * 11.0) / (n + 1.0);
            }
        }
        f.finishLoading();
        return f;
    }();
    struct KernelCase {
        GravityKernel kernel;
        const char* name;
    };
    std::vector<KernelCase> kernels;
    for (const KernelCase k : {KernelCase{GravityKernel::avx2, "AVX2"}, KernelCase{GravityKernel::avx512, "AVX-512"}}) {
        if (gravityKernelSupported(k.kernel)) {
            kernels.push_back(k);
        } else {
            std::printf("Gravity kernel %s not checked: the processor lacks it\n", k.name);
        }
    }
    if (kernels.empty()) GTEST_SKIP() << "the processor has no SIMD kernel of the gravity field";
    const std::vector<Vec3> points = {
        fromSpherical(1.0628, 51.6, 117.3),  fromSpherical(1.0001, -33.0, -71.0), fromSpherical(6.61, 0.3, 75.0),
        fromSpherical(60.3, -5.1, 190.0),    fromSpherical(1.0628, 89.999, 12.0), fromSpherical(1.1, -89.999, 200.0),
        Vec3{1.02, -0.3, 0.0},               Vec3{0.0, 0.0, 1.0628},             Vec3{0.0, 0.0, -1.2},
        Vec3{-0.7, 0.8, 0.1}};
    struct FieldCase {
        const GravityField* field;
        std::vector<int> degrees;
    };
    const std::vector<FieldCase> fields = {{&dataFolderField(), {2, 3, 7, 8, 9, 15, 16, 17, 70, 120, 360}},
                                           {&smallField, {2, 3, 7, 8, 9, 12}}};
    for (const FieldCase& f : fields) {
        for (const int degree : f.degrees) {
            for (const bool tesseral : {true, false}) {
                for (const Vec3& r : points) {
                    const Vec3 scalar =
                        sphericalHarmonicAcceleration(*f.field, r, degree, tesseral, GravityKernel::scalar);
                    ASSERT_GT(norm3(scalar), 0.0);
                    for (const KernelCase& k : kernels) {
                        const Vec3 lanes = sphericalHarmonicAcceleration(*f.field, r, degree, tesseral, k.kernel);
                        EXPECT_EQ(std::memcmp(lanes.data(), scalar.data(), sizeof scalar), 0)
                            << k.name << ", field of degree " << f.field->maxDegree << ", degree " << degree
                            << (tesseral ? " all orders" : " zonal") << ", r = (" << r[0] << ", " << r[1] << ", "
                            << r[2] << "): " << lanes[0] << " " << lanes[1] << " " << lanes[2] << " against "
                            << scalar[0] << " " << scalar[1] << " " << scalar[2];
                    }
                    const Vec3 chosen = sphericalHarmonicAcceleration(*f.field, r, degree, tesseral);
                    EXPECT_EQ(std::memcmp(chosen.data(), scalar.data(), sizeof scalar), 0) << "degree " << degree;
                }
            }
        }
    }
}

// A field file of degree 3: seven records (n, m) = (2,0) ... (3,3).
std::string smallFieldText() {
    return "2 0 -4.8D-04 0.0\n"
           "2 1 1.0e-10 2.0e-10 0.1 0.2\n"
           "2 2 2.4e-06 -1.4e-06\n"
           "3 0 9.5e-07 0\n"
           "3 1 2.0e-06 2.5e-07\n"
           "3 2 9.0e-07 -6.2e-07\n"
           "3 3 7.2e-07 1.4e-06\n";
}

class GravityFieldFileFaults : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;
};

TEST_F(GravityFieldFileFaults, SmallFileIsReadWithDExponentsAndExtraFieldsIgnored) {
    test::writeFile(dir / "field.txt", smallFieldText());
    GravityField field;
    loadGravityField(field, (dir / "field.txt").string(), 3);
    EXPECT_TRUE(field.loaded);
    EXPECT_DOUBLE_EQ(field.C[field.index(2, 0)], -4.8e-4);
    EXPECT_DOUBLE_EQ(field.S[field.index(2, 1)], 2.0e-10);
    EXPECT_DOUBLE_EQ(field.S[field.index(3, 3)], 1.4e-6);
}

TEST_F(GravityFieldFileFaults, MissingShortOrMalformedFilesStopNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string content;
        std::string expectedText;
    };
    std::string malformed = smallFieldText();
    malformed.replace(malformed.find("9.0e-07"), 7, "9.0x-07");
    const std::vector<Case> cases = {
        {"short.txt", "2 0 -4.8e-04 0.0\n2 1 1e-10 2e-10\n", ", line 3: file ends before degree 2 order 2"},
        {"malformed.txt", malformed, ", line 6: expected degree, order, C and S of degree 3 order 2"},
        {"onefield.txt", "2 0 -4.8e-04\n", ", line 1: expected degree, order, C and S of degree 2 order 0"},
    };
    for (const Case& c : cases) {
        test::writeFile(dir / c.name, c.content);
        GravityField field;
        const std::string path = (dir / c.name).string();
        const std::string console = consoleOfStop([&] { loadGravityField(field, path, 3); });
        EXPECT_NE(console.find(path + c.expectedText), std::string::npos) << console;
        EXPECT_FALSE(field.loaded);
        test::resetDiagnostics();
    }
    GravityField field;
    const std::string missing = (dir / "absent.txt").string();
    const std::string console = consoleOfStop([&] { loadGravityField(field, missing, 3); });
    EXPECT_NE(console.find(missing + ": file not found"), std::string::npos) << console;
}

}  // namespace
}  // namespace navlo
