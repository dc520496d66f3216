// Sky plot: where points of the sky land on the picture (north up, east
// right, zenith in the centre, horizon on the outer ring), a known pass's rise
// marker read back from the SVG text, and the picture as valid XML that
// rsvg-convert renders.
#include "access/sky_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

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

// 24 passes that all rise within 20 deg of azimuth 200 and set within 20 deg
// of azimuth 20 (repeated passes of one orbit pile their labels up there),
// rising every 90 minutes, and one object that stays at azimuth 150,
// elevation 45 through the span with two eclipses.
PassPrediction crowdedPasses() {
    PassPrediction prediction;
    prediction.start = test::utc(60808, 0.0);
    prediction.spanSeconds = 25 * 5400.0;
    prediction.limits.minEle = 0.0;
    for (int k = 0; k < 24; ++k) {
        Pass pass;
        pass.number = k + 1;
        pass.rise = 600.0 + k * 5400.0;
        pass.set = pass.rise + 600.0;
        pass.culmination = pass.rise + 300.0;
        pass.maxElevation = 20.0 + 2.5 * k;
        const double riseAz = 200.0 + (k % 6) * 4.0;
        const double setAz = 20.0 + (k % 5) * 5.0;
        for (double t = 0.0; t <= 600.0; t += 10.0) {
            const double f = t / 600.0;
            // Through the south-east for even passes, the north-west for odd ones.
            const double sweep = k % 2 == 0 ? setAz + 360.0 - riseAz : setAz - riseAz;
            const double az = std::fmod(riseAz + sweep * f + 720.0, 360.0);
            pass.track.push_back({pass.rise + t, az, pass.maxElevation * std::sin(3.141592653589793 * f),
                                  f >= 1.0 / 3.0 && f < 2.0 / 3.0, std::fmod(t, 60.0) == 0.0});
        }
        pass.observable = {{pass.rise + 200.0, pass.rise + 400.0}};
        prediction.passes.push_back(pass);
    }
    Pass stationary;
    stationary.number = 25;
    stationary.rise = 0.0;
    stationary.set = prediction.spanSeconds;
    stationary.cutAtStart = stationary.cutAtEnd = true;
    for (double t = 0.0; t <= stationary.set; t += 600.0) {
        stationary.track.push_back({t, 150.0 + 0.05 * std::sin(t / 20000.0), 45.0, true, true});
    }
    stationary.eclipses = {{30000.0, 34000.0}, {116000.0, 120000.0}};
    prediction.passes.push_back(stationary);
    return prediction;
}

struct Label {
    std::string kind;
    double x0, y0, x1, y1;
};

std::vector<Label> labelsOf(const std::string& svg) {
    std::vector<Label> labels;
    const std::regex label("<text class=\"label\" data-kind=\"([a-z]+)\" data-box=\"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
        labels.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])});
    }
    return labels;
}

std::size_t count(const std::string& svg, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t p = svg.find(text); p != std::string::npos; p = svg.find(text, p + 1)) ++n;
    return n;
}

// With 25 passes crowding the same part of the sky every label is placed, no
// two labels overlap, each lies inside the picture and its ink (rendered by
// rsvg-convert) inside its box; each pass has its own colour, a rise and a set
// marker and minute ticks.
TEST(SkyPlot, CrowdedPlotPlacesEveryLabelClearOfTheOthersAndInside) {
    const SkyPlotLayout l;
    const PassPrediction prediction = crowdedPasses();
    const std::string svg = skyPlotSvg(prediction, "Crowded", l);
    const std::vector<Label> labels = labelsOf(svg);
    std::map<std::string, int> kinds;
    for (const Label& a : labels) ++kinds[a.kind];
    EXPECT_EQ(kinds["rise"], 25);
    EXPECT_EQ(kinds["set"], 24);
    EXPECT_EQ(kinds["time"], 24);
    EXPECT_EQ(kinds["eclipses"], 1);
    EXPECT_EQ(svg.find("left out"), std::string::npos);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label& a = labels[i];
        EXPECT_TRUE(a.x0 >= 0.0 && a.y0 >= 0.0 && a.x1 <= l.width && a.y1 <= l.height) << "label " << i << " outside";
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const Label& b = labels[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << "labels " << i << " and " << j;
        }
    }
    // The never-setting object's eclipses are written out.
    EXPECT_NE(svg.find("in shadow 08:20\u201309:26, 08:13\u201309:20"), std::string::npos);

    std::set<std::string> colours;
    const std::regex pass("<g class=\"pass\" data-pass=\"[0-9]+\" data-colour=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pass); it != std::sregex_iterator(); ++it) {
        colours.insert((*it)[1]);
    }
    EXPECT_EQ(colours.size(), 25u);
    EXPECT_EQ(count(svg, "<circle class=\"rise\""), 25u);
    EXPECT_EQ(count(svg, "<rect class=\"set\""), 25u);
    EXPECT_GE(count(svg, "<line class=\"tick\""), 24u * 9u);

    if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0 || !fs::exists("/usr/bin/python3")) {
        GTEST_SKIP() << "rsvg-convert or /usr/bin/python3 missing: the rendered extents are not checked";
    }
    test::TempDir dir;
    const fs::path file = dir / "crowded.svg";
    if (const char* keep = std::getenv("NAVLO_KEEP_PLOT")) test::writeFile(keep, svg);
    test::writeFile(file, svg);
    const std::string check = "/usr/bin/python3 '" + std::string(NAVLO_SOURCE_DIR) +
                              "/tests/access/label_extent_check.py' '" + file.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << "a label draws outside its box";
}

TEST(SkyPlot, UnwritableFileStopsWithAMessage) {
    const std::string text = test::consoleOfStop(
        [] { writeSkyPlot("/nonexistent-folder/plot.svg", knownPass(), "Passes"); }, kExitRunError);
    EXPECT_NE(text.find("Error: cannot create the sky plot \"/nonexistent-folder/plot.svg\": "), std::string::npos)
        << text;
}

}  // namespace
}  // namespace navlo
