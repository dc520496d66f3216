// The noise generator and the option parser of the measurement effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measurements/measurement_effects.hpp"
#include "measurements/measurement_noise.hpp"

namespace navlo {
namespace {

// splitmix64 from state 0: the first outputs published with the algorithm
// (Vigna's reference implementation, splitmix64.c).
TEST(Noise, Splitmix64MatchesItsPublishedSequence) {
    // Successive calls on the same state variable must give successive outputs, so these three
    // expectations depend on their order.
    std::uint64_t state = 0;
    EXPECT_EQ(splitmix64Next(state), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(splitmix64Next(state), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(splitmix64Next(state), 0x06C45D188009454FULL);
}

// Mean within 4 sigma/sqrt(n), standard deviation within 4 sigma/sqrt(2n),
// the fraction beyond 2 sigma within 4 binomial deviations of 4.55 %.
TEST(Noise, GaussianStatisticsOver1e5Samples) {
    // The all-ones seed checks that the largest 64-bit value works like the small seeds.
    for (const std::uint64_t seed : {1ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
        GaussianNoise noise(seed, 3);
        constexpr int n = 100000;
        double sum = 0.0, squares = 0.0;
        int beyond2 = 0;
        for (int k = 0; k < n; ++k) {
            const double x = noise.nextGaussian();
            sum += x;
            squares += x * x;
            // The comparison yields a bool, which adds 0 or 1 to the count of samples beyond two
            // sigma.
            beyond2 += std::fabs(x) > 2.0;
        }
        const double mean = sum / n;
        // Population standard deviation from the mean of squares minus the squared mean; with n =
        // 100000 the bound below is 4/sqrt(200000), about 0.0089, and the mean's bound is about
        // 0.0126.
        const double sd = std::sqrt(squares / n - mean * mean);
        EXPECT_LT(std::fabs(mean), 4.0 / std::sqrt(double(n))) << seed;
        EXPECT_LT(std::fabs(sd - 1.0), 4.0 / std::sqrt(2.0 * n)) << seed;
        const double p = 0.0455;
        // Here 4 sqrt(0.0455 x 0.9545 / 100000) is about 0.0026, so the observed fraction must lie
        // between about 0.0429 and 0.0481.
        EXPECT_LT(std::fabs(beyond2 / double(n) - p), 4.0 * std::sqrt(p * (1 - p) / n)) << seed;
    }
}

TEST(Noise, SameSeedAndStreamRepeatOthersDiffer) {
    // a and b share seed and stream, so they must agree sample for sample; otherSeed and
    // otherStream each change only one of the two.
    GaussianNoise a(7, 1), b(7, 1), otherSeed(8, 1), otherStream(7, 2);
    int differSeed = 0, differStream = 0;
    for (int k = 0; k < 100; ++k) {
        const double x = a.nextGaussian();
        EXPECT_EQ(x, b.nextGaussian());
        differSeed += x != otherSeed.nextGaussian();
        differStream += x != otherStream.nextGaussian();
    }
    // All 100 samples must differ, so a generator that only lags by a step or shares some values
    // would fail.
    EXPECT_EQ(differSeed, 100);
    EXPECT_EQ(differStream, 100);
}

TEST(MeasurementOptions, ParsesEveryOptionAndDescribesThem) {
    // --weather takes pressure, temperature and humidity; --ionosphere takes a frequency then
    // eight coefficients, the last of which is read back as beta[3].
    const MeasurementEffects e = parseMeasurementEffects(
        {"--light-time", "--aberration", "--refraction", "--troposphere", "--weather", "900,-5.5,0.25",
         "--ionosphere", "2200,3.82e-8,1.49e-8,-1.79e-7,0,1.43e5,0,-3.28e5,1.13e5", "--noise", "angles=2,range=5",
         "--bias", "range=10,rate=-1", "--seed", "18446744073709551615"});
    EXPECT_TRUE(e.lightTime && e.aberration && e.refraction && e.troposphere);
    EXPECT_EQ(e.weather->pressureHpa, 900.0);
    EXPECT_EQ(e.weather->temperatureC, -5.5);
    EXPECT_EQ(e.ionosphere->frequencyMhz, 2200.0);
    EXPECT_EQ(e.ionosphere->coefficients.beta[3], 1.13e5);
    EXPECT_EQ(*e.noise.anglesArcsec, 2.0);
    // A rate was given only under --bias, so the noise rate stays unset.
    EXPECT_FALSE(e.noise.rateMmPerS.has_value());
    EXPECT_EQ(*e.bias.rateMmPerS, -1.0);
    // This seed is the largest 64-bit unsigned value, so parsing it must not overflow.
    EXPECT_EQ(*e.seed, 18446744073709551615ULL);
    EXPECT_EQ(e.describe(),
              "Measurement effects: light time, aberration, refraction, troposphere (Saastamoinen, Niell), ionosphere "
              "(Klobuchar, 2200 MHz); weather 900 hPa, -5.5 C, humidity 0.25; noise angles 2 arcsec, range 5 m; "
              "bias range 10 m, rate -1 mm/s; seed 18446744073709551615");
    // --laser alone turns the troposphere on, and without --weather the description shows the
    // default 1013.25 hPa, 15 C and humidity 0.5.
    const MeasurementEffects laser = parseMeasurementEffects({"--laser", "0.532"});
    EXPECT_TRUE(laser.troposphere);
    EXPECT_EQ(laser.describe(),
              "Measurement effects: troposphere (Mendes-Pavlis, FCULa, laser 0.532 um); weather 1013.25 hPa, 15 C, "
              "humidity 0.5");
    // An empty word list gives effects for which any() is false.
    EXPECT_FALSE(parseMeasurementEffects({}).any());
}

TEST(MeasurementOptions, BadValuesAreRefusedNamingTheOption) {
    using Words = std::vector<std::string>;
    // Each case pairs refused words with the option the error must name: short or non-numeric
    // fields, NaN, infinity, out-of-range values, repeats, unknown words, and --ionosphere
    // combined with --laser.
    const struct {
        Words words;
        const char* option;
    } cases[] = {
        {{"--weather", "1013.25,15"}, "--weather"},       {{"--weather", "nan,15,0.5"}, "--weather"},
        {{"--weather", "-1,15,0.5"}, "--weather"},        {{"--weather", "1013,15,1.5"}, "--weather"},
        {{"--weather", "1013,15,-0.1"}, "--weather"},     {{"--weather"}, "--weather"},
        {{"--weather", "--refraction"}, "--weather"},     {{"--noise", "angle=2"}, "--noise"},
        {{"--noise", "range=-5"}, "--noise"},             {{"--noise", "range"}, "--noise"},
        {{"--bias", "range=inf"}, "--bias"},              {{"--noise", "range=1,range=2"}, "--noise"},
        {{"--ionosphere", "0,1,1,1,1,1,1,1,1"}, "--ionosphere"},
        {{"--ionosphere", "-5,1,1,1,1,1,1,1,1"}, "--ionosphere"},
        {{"--ionosphere", "1575,1,1,1,1,1,1,1"}, "--ionosphere"},
        {{"--laser", "0"}, "--laser"},                    {{"--seed", "-3"}, "--seed"},
        {{"--seed", "1.5"}, "--seed"},                    {{"--light-time", "--light-time"}, "--light-time"},
        {{"--lighttime"}, "--lighttime"},                 {{"extra"}, "extra"},
        {{"--laser", "0.532", "--ionosphere", "1575,1,1,1,1,1,1,1,1"}, "--ionosphere"},
    };
    for (const auto& c : cases) {
        try {
            parseMeasurementEffects(c.words);
            // Reaching this line means the words were accepted; only MeasurementOptionError is
            // caught, so any other exception fails the whole test.
            ADD_FAILURE() << "accepted: " << c.words[0];
        } catch (const MeasurementOptionError& error) {
            // The message must contain "option " followed by the option, as in "option --weather".
            EXPECT_NE(std::string(error.what()).find(std::string("option ") + c.option), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace navlo
