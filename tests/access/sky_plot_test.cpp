// Sky plot: where points of the sky land on the picture (north up, east
// right, zenith in the centre, horizon on the outer ring), a known pass's rise
// marker read back from the SVG text, and the picture as valid XML that
// rsvg-convert renders.
#include "access/sky_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

TEST(SkyPlot, PointsOfTheSkyLandNorthUpEastRight) {
    const SkyPlotLayout l;
    const double r = l.radius;
    struct Case {
        double az, el, x, y;
    };
    const Case cases[] = {
        {0.0, 90.0, l.centreX, l.centreY},                        // zenith
        {0.0, 0.0, l.centreX, l.centreY - r},                     // north horizon: top
        {90.0, 0.0, l.centreX + r, l.centreY},                    // east horizon: right
        {180.0, 30.0, l.centreX, l.centreY + r * 2.0 / 3.0},      // south, 30 deg ring: below
        {270.0, 60.0, l.centreX - r / 3.0, l.centreY},            // west, 60 deg ring: left
        {45.0, 0.0, l.centreX + r / std::sqrt(2.0), l.centreY - r / std::sqrt(2.0)},  // north-east: upper right
    };
    for (const Case& c : cases) {
        const PlotPoint p = skyPlotPoint(l, c.az, c.el);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.az << " " << c.el;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.az << " " << c.el;
    }
}

// A pass rising at azimuth 123.4 deg, elevation 10 deg, observable in its middle.
PassPrediction knownPass() {
    PassPrediction prediction;
    prediction.start = test::utc(60808, 0.0);
    Pass pass;
    pass.number = 1;
    pass.rise = 3600.0;
    pass.culmination = 3900.0;
    pass.set = 4200.0;
    pass.track = {{3600.0, 123.4, 10.0, false}, {3700.0, 100.0, 30.0, true}, {3800.0, 80.0, 40.0, true},
                  {3900.0, 60.0, 45.0, false}, {4200.0, 20.0, 10.0, false}};
    pass.observable = {{3700.0, 3900.0}};
    prediction.passes.push_back(pass);
    return prediction;
}

TEST(SkyPlot, RiseMarkerOfAKnownPassSitsAtItsAzimuthAndElevation) {
    const SkyPlotLayout l;
    const std::string svg = skyPlotSvg(knownPass(), "test & <plot>", l);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("<circle class=\"rise\"[^>]* cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"")));
    const double dx = std::stod(m[1]) - l.centreX;
    const double dy = l.centreY - std::stod(m[2]);
    const double az = std::fmod(std::atan2(dx, dy) * 57.29577951308232 + 360.0, 360.0);
    const double el = 90.0 - 90.0 * std::hypot(dx, dy) / l.radius;
    EXPECT_NEAR(az, 123.4, 0.01);  // coordinates are written to 0.01 px
    EXPECT_NEAR(el, 10.0, 0.01);
    EXPECT_NE(svg.find("1: 2025-05-13 01:00:00"), std::string::npos);  // labelled by its rise time
    // The observable middle is one thick line between two dashed ones.
    const std::regex line("<polyline class=\"(observable|unobservable)\"");
    std::string kinds;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it) {
        kinds += (*it)[1].str() + " ";
    }
    EXPECT_EQ(kinds, "unobservable observable unobservable ");
    EXPECT_NE(svg.find("test &amp; &lt;plot&gt;"), std::string::npos);
}

TEST(SkyPlot, PictureIsValidXmlAndRenders) {
    test::TempDir dir;
    const fs::path svg = dir / "plot.svg";
    writeSkyPlot(svg.string(), knownPass(), "Passes");
    if (std::system("command -v python3 > /dev/null 2>&1") == 0) {
        const std::string parse = "python3 -c \"import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])\" '" +
                                  svg.string() + "'";
        EXPECT_EQ(std::system(parse.c_str()), 0) << "not well-formed XML";
    }
    if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed; rendering not checked";
    }
    const fs::path png = dir / "plot.png";
    const std::string render = "rsvg-convert '" + svg.string() + "' -o '" + png.string() + "' 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);
    ASSERT_TRUE(fs::exists(png));
    const std::string bytes = test::readFile(png);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(SkyPlot, UnwritableFileStopsWithAMessage) {
    const std::string text = test::consoleOfStop(
        [] { writeSkyPlot("/nonexistent-folder/plot.svg", knownPass(), "Passes"); }, kExitRunError);
    EXPECT_NE(text.find("Error: cannot create the sky plot \"/nonexistent-folder/plot.svg\": "), std::string::npos)
        << text;
}

}  // namespace
}  // namespace navlo
