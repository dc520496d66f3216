// The Earth orientation table read from the IERS rapid series (finals2000A
// layout) and the one warning of a run beyond the table.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "earth/eop_tables.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Rows of the IERS rapid series (finals2000A.all, IERS Rapid Service /
// Prediction Centre), as shipped in Debian's python3-astropy 5.2.1 test data
// (finals2000A-2016-04-30-test): five final (I) days of February 2016, then
// the change from final to predicted (P) values at the end of April 2016;
// last, a row of the days after the predictions (date and MJD only), built
// from the published layout.
constexpr const char* kFinalsRows =
    "16 2 1 57419.00 I -0.003225 0.000031  0.299494 0.000025  I 0.0262864 0.0000042  1.3154 0.0035  I    -0.094    0.119    -0.077    0.029 -0.003291  0.299534  0.0262719    -0.094    -0.169\n"
    "16 2 2 57420.00 I -0.004706 0.000030  0.301252 0.000024  I 0.0249911 0.0000057  1.2412 0.0034  I    -0.108    0.119    -0.082    0.035 -0.004751  0.301342  0.0249958    -0.128    -0.151  \n"
    "16 2 3 57421.00 I -0.005690 0.000031  0.302711 0.000025  I 0.0238039 0.0000054  1.1674 0.0040  I    -0.112    0.045    -0.102    0.034 -0.005725  0.302649  0.0238016    -0.137    -0.154  \n"
    "16 2 4 57422.00 I -0.006490 0.000030  0.304493 0.000023  I 0.0226216 0.0000057  1.1976 0.0040  I    -0.105    0.045    -0.115    0.034 -0.006418  0.304497  0.0226308    -0.139    -0.163  \n"
    "16 2 5 57423.00 I -0.007499 0.000030  0.306410 0.000020  I 0.0214229 0.0000059  1.1850 0.0048  I    -0.094    0.045    -0.114    0.034 -0.007481  0.306466  0.0214306    -0.142    -0.171  \n";

std::string finalsWithPredictions() {
    std::ostringstream rows;
    rows << kFinalsRows;
    rows << "16 426 57504.00 I  0.028086 0.000091  0.465338 0.000093  I-0.1278231 0.0000161  1.2593 0.0118  P     0.040    0.239     0.003    0.600\n"
            "16 427 57505.00 I  0.028928 0.000091  0.467015 0.000092  I-0.1290372 0.0000169  1.1618 0.0123  P     0.065    0.239     0.008    0.600\n"
            "16 428 57506.00 I  0.029730 0.000092  0.468564 0.000091  I-0.1303716 0.0000185                 P     0.083    0.239     0.035    0.600\n"
            "16 429 57507.00 P  0.030798 0.000622  0.469783 0.000448  P-0.1317429 0.0001080                 P     0.085    0.239     0.066    0.600\n"
            "16 430 57508.00 P  0.031994 0.000923  0.470993 0.000737  P-0.1331878 0.0002041                 P     0.065    0.239     0.057    0.600\n"
            "16 5 1 57509.00                                                                                                      \n";
    return rows.str();
}

// x ("), y ("), UT1-UTC (s) of the IERS 14 C04 series, by MJD, read here from
// the reference copy.
std::map<int, std::array<double, 3>> c04Rows() {
    std::map<int, std::array<double, 3>> rows;
    std::ifstream in(test::sharedDataDir() / "eop" / "eopc04_14_IAU2000.62-now.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int year = 0, month = 0, day = 0, mjd = 0;
        double x = 0, y = 0, dut1 = 0;
        if (fields >> year >> month >> day >> mjd >> x >> y >> dut1 && year > 1900) rows[mjd] = {x, y, dut1};
    }
    return rows;
}


TEST(EopRapidSeries, FinalRowsAgreeWithC04OfTheSameDays) {
    NAVLO_REQUIRE_SHARED_DATA();
    test::resetEarthState();
    test::TempDir dir;
    test::writeFile(dir / "finals2000A.all", finalsWithPredictions());
    readLeapFile(kDefaultLeapFile);  // both tables loaded: the default EOP file is not added
    readEopFile((dir / "finals2000A.all").string());
    const EopTables& tables = eopTables();
    // Ten rows with values; the row after the predictions is passed over.
    ASSERT_EQ(tables.eopCount, 10);
    EXPECT_EQ(tables.eop[9].mjd, 57508.0);
    EXPECT_DOUBLE_EQ(tables.eop[9].dut1, -0.1331878);

    // The Rapid Service's final values and C04 are independent solutions:
    // on these days they differ by up to 0.133 mas in the pole and 0.037 ms in
    // UT1-UTC; the IERS gives their agreement as a few 0.1 mas and below
    // 0.1 ms, the bounds used here.
    constexpr double kPoleMas = 0.3, kDut1Ms = 0.1;
    const auto c04 = c04Rows();
    for (const int mjd : {57419, 57420, 57421, 57422, 57423, 57504, 57505, 57506}) {
        SCOPED_TRACE(mjd);
        ASSERT_TRUE(c04.count(mjd));
        syncEop(static_cast<double>(mjd));
        const CurrentEop& eop = currentEop();
        EXPECT_NEAR(eop.xp / kEopArcsecToRad * 1e3, c04.at(mjd)[0] * 1e3, kPoleMas);
        EXPECT_NEAR(eop.yp / kEopArcsecToRad * 1e3, c04.at(mjd)[1] * 1e3, kPoleMas);
        EXPECT_NEAR(eop.dut1 * 1e3, c04.at(mjd)[2] * 1e3, kDut1Ms);
    }
    test::resetEarthState();
}

// A lookup outside the table writes one line naming the table's span and the
// values used beyond it, once however many epochs fall outside; the values
// are zero polar motion and UT1-UTC, and lookups inside stay silent.
TEST(EopRapidSeries, OneWarningBeyondTheTableAndZeroValuesThere) {
    test::resetEarthState();
    test::TempDir dir;
    test::writeFile(dir / "finals2000A.all", kFinalsRows);
    readLeapFile(kDefaultLeapFile);
    readEopFile((dir / "finals2000A.all").string());
    test::ConsoleCapture console;
    syncEop(57420.5);
    EXPECT_EQ(console.text(), "");
    EXPECT_NEAR(currentEop().dut1, 0.5 * (0.0249911 + 0.0238039), 1e-12);
    for (const double mjd : {57424.25, 57500.0, 57000.0, 60000.0}) {
        syncEop(mjd);
        EXPECT_EQ(currentEop().xp, 0.0);
        EXPECT_EQ(currentEop().yp, 0.0);
        EXPECT_EQ(currentEop().dut1, 0.0);
    }
    EXPECT_EQ(console.text(),
              " Warning: epoch MJD 57424.250000 lies outside the Earth orientation table (2016-02-01 to 2016-02-05); "
              "zero polar motion and UT1-UTC are used outside it.\n");
    test::resetEarthState();
}

}  // namespace
}  // namespace navlo
