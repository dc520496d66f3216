/*
 * Draws the passes as an SVG timeline with one row per object (a single row outside a catalogue
 * run), time running linearly from the span's start at the left to its end at the right. Behind
 * the rows, the Sun's elevation at the station shades the background by twilight band. Each pass
 * is drawn from its stored track as elevation, 0 at a row's bottom and 90 degrees at its top,
 * thick where observable, with dark bars where it is in the Earth's shadow. A UTC time axis and a
 * legend follow, and rows beyond kTimelineMaxRows are only counted in the legend.
 */
#include "access/passes_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "access/plot_labels.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

// Layout in SVG user units: the plot spans x from kLeft to kWidth - kRight, that is 190 to 1080.
constexpr double kWidth = 1100.0;
constexpr double kLeft = 190.0;   // row names
constexpr double kRight = 20.0;
constexpr double kTop = 70.0;     // title and twilight key
constexpr double kRowHeight = 64.0;
constexpr double kRowGap = 6.0;
constexpr double kAxisHeight = 40.0;
constexpr double kLegendHeight = 70.0;

// Bands are ordered by falling fromDeg; a band covers Sun elevations at or above its fromDeg and
// below the previous band's.
struct TwilightBand {
    double fromDeg;  // Sun elevation at or above this ... below the previous band
    const char* name;
    const char* colour;
};
constexpr TwilightBand kBands[] = {{0.0, "day", "#ffffff"},
                                   {-6.0, "civil twilight", "#e4ecf6"},
                                   {-12.0, "nautical twilight", "#cbd8ea"},
                                   {-18.0, "astronomical twilight", "#b1c3dd"},
                                   {-90.0, "night", "#97aecf"}};

// Steps down the bands while the elevation is below the current threshold, stopping at night
// whatever the value: -8 deg passes day (0) and civil (-6) and stops at nautical (-12).
std::size_t bandOf(double sunElevationDeg) {
    std::size_t k = 0;
    while (k + 1 < std::size(kBands) && sunElevationDeg < kBands[k].fromDeg) ++k;
    return k;
}

struct Row {
    std::string name;
    std::vector<std::size_t> passes;  // indices into prediction.passes
};

// In a catalogue run, rows follow the order in which objects first appear in prediction.passes;
// the map gives each object number its row index, and a row is labelled by the number followed by
// the name when there is one.
std::vector<Row> rowsOf(const PassPrediction& prediction) {
    std::vector<Row> rows;
    if (!prediction.catalogue) {
        Row row{"satellite", {}};
        for (std::size_t k = 0; k < prediction.passes.size(); ++k) row.passes.push_back(k);
        rows.push_back(row);
        return rows;
    }
    std::map<std::int64_t, std::size_t> rowOfObject;
    for (std::size_t k = 0; k < prediction.passes.size(); ++k) {
        const Pass& pass = prediction.passes[k];
        auto [it, added] = rowOfObject.emplace(pass.objectNumber, rows.size());
        if (added) {
            rows.push_back({std::to_string(pass.objectNumber) + (pass.objectName.empty() ? "" : " " + pass.objectName), {}});
        }
        rows[it->second].passes.push_back(k);
    }
    return rows;
}

}  // namespace

std::string passesTimelineSvg(const PassPrediction& prediction, const TYPE_STATION& station, std::string_view title) {
    std::vector<Row> rows = rowsOf(prediction);
    const std::size_t shown = std::min(rows.size(), kTimelineMaxRows);
    // At least one row's height is kept, so a prediction with no passes still gets a plot area.
    const double plotHeight = std::max<double>(1.0, static_cast<double>(shown)) * (kRowHeight + kRowGap);
    const double height = kTop + plotHeight + kAxisHeight + kLegendHeight;
    const double span = prediction.spanSeconds;
    const double plotWidth = kWidth - kLeft - kRight;
    // Seconds from the start to x: 0 maps to 190 and span to 1080.
    const auto x = [&](double s) { return kLeft + plotWidth * s / span; };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(kWidth) + "\" height=\"" +
           svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(kWidth) + " " + svgNumber(height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + svgNumber(kWidth / 2.0) +
           "\" y=\"22\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"14\">" +
           escapeXml(title) + "</text>\n";

    // Twilight bands from the Sun's elevation every minute.
    const StationSun sun(station, prediction.start);
    svg += "<g id=\"twilight\">\n";
    // Samples at least a minute apart and at most about 4000 per span: a 30-day span (2592000 s)
    // samples every 648 s.
    const double step = std::max(60.0, span / 4000.0);
    double runStart = 0.0;
    std::size_t runBand = bandOf(sun.elevation(0.0) * kDegreesPerRadian);
    // Run-length coding of bands: a rectangle is written only when the band changes or the last
    // sample is reached, and a change between two samples is placed halfway between them. The last
    // sample is clamped to the span's end; if its band differs from the open run, a second
    // rectangle fills from the halfway point to the end.
    for (double s = step;; s += step) {
        const double t = std::min(s, span);
        const std::size_t band = bandOf(sun.elevation(t) * kDegreesPerRadian);
        if (band != runBand || t >= span) {
            const double end = t >= span && band == runBand ? span : t - 0.5 * step;
            svg += "<rect class=\"twilight\" data-band=\"" + std::string(kBands[runBand].name) + "\" x=\"" +
                   svgNumber(x(runStart)) + "\" y=\"" + svgNumber(kTop) + "\" width=\"" +
                   svgNumber(x(end) - x(runStart)) + "\" height=\"" + svgNumber(plotHeight) + "\" fill=\"" +
                   kBands[runBand].colour + "\"/>\n";
            if (t >= span && band != runBand) {
                svg += "<rect class=\"twilight\" data-band=\"" + std::string(kBands[band].name) + "\" x=\"" +
                       svgNumber(x(end)) + "\" y=\"" + svgNumber(kTop) + "\" width=\"" + svgNumber(x(span) - x(end)) +
                       "\" height=\"" + svgNumber(plotHeight) + "\" fill=\"" + kBands[band].colour + "\"/>\n";
            }
            runStart = end;
            runBand = band;
        }
        if (t >= span) break;
    }
    svg += "</g>\n";

    // Time axis: ticks every 1, 2, 3, 6, 12 or 24 hours, at most 16 labels.
    const double hours = span / 3600.0;
    // Picks the first period giving at most 16 ticks, else 168 h: a 72 h span gives 72, 36, 24 and
    // then 12 ticks at 6 h.
    double tickHours = 1.0;
    for (const double h : {1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0, 168.0}) {
        tickHours = h;
        if (hours / h <= 16.0) break;
    }
    const double axisY = kTop + plotHeight;
    svg += "<g id=\"time-axis\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\" fill=\"#333\" "
           "text-anchor=\"middle\">\n";
    svg += "<line x1=\"" + svgNumber(kLeft) + "\" y1=\"" + svgNumber(axisY) + "\" x2=\"" + svgNumber(kLeft + plotWidth) +
           "\" y2=\"" + svgNumber(axisY) + "\" stroke=\"#333\"/>\n";
    const double startOfDay = prediction.start.sec;
    // Ticks fall on whole multiples of the period counted from start.sec: with sec 5000 and 6 h
    // ticks, the first tick is 21600 - 5000 = 16600 s after the start.
    const double firstTick = std::ceil(startOfDay / (tickHours * 3600.0)) * tickHours * 3600.0 - startOfDay;
    // The small allowance keeps a tick that lands on the span's end despite rounding.
    for (double s = firstTick; s <= span + 1e-6; s += tickHours * 3600.0) {
        svg += "<line x1=\"" + svgNumber(x(s)) + "\" y1=\"" + svgNumber(kTop) + "\" x2=\"" + svgNumber(x(s)) +
               "\" y2=\"" + svgNumber(axisY + 5.0) + "\" stroke=\"#777\" stroke-width=\"0.5\"/>\n";
        const std::string iso = isoTimeText(prediction.start, s);
        // Characters 11 to 15 of the ISO text are hh:mm and the first 10 are the date, which is
        // added below midnight ticks and the first tick.
        const bool midnight = iso.substr(11, 5) == "00:00";
        // Labels near the right edge end at their tick.
        const std::string anchor = x(s) > kWidth - 40.0 ? "\" text-anchor=\"end" : "";
        svg += "<text x=\"" + svgNumber(x(s)) + "\" y=\"" + svgNumber(axisY + 18.0) + anchor + "\">" +
               iso.substr(11, 5) + "</text>\n";
        if (midnight || s == firstTick) {
            svg += "<text x=\"" + svgNumber(x(s)) + "\" y=\"" + svgNumber(axisY + 32.0) + anchor + "\">" +
                   iso.substr(0, 10) + "</text>\n";
        }
    }
    svg += "</g>\n";

    // Rows.
    const double minEle = std::clamp(prediction.limits.minEle, 0.0, 90.0);
    for (std::size_t r = 0; r < shown; ++r) {
        const Row& row = rows[r];
        const double top = kTop + static_cast<double>(r) * (kRowHeight + kRowGap) + kRowGap;
        const double bottom = top + kRowHeight;
        // 0 deg at the row's bottom, 90 at its top: 45 deg lies 32 units above the bottom.
        const auto y = [&](double elevationDeg) {
            return bottom - kRowHeight * std::clamp(elevationDeg, 0.0, 90.0) / 90.0;
        };
        svg += "<g class=\"row\" data-row=\"" + std::to_string(r + 1) + "\">\n";
        svg += "<rect x=\"" + svgNumber(kLeft) + "\" y=\"" + svgNumber(top) + "\" width=\"" + svgNumber(plotWidth) +
               "\" height=\"" + svgNumber(kRowHeight) + "\" fill=\"none\" stroke=\"#888\" stroke-width=\"0.5\"/>\n";
        svg += "<line class=\"limit\" x1=\"" + svgNumber(kLeft) + "\" y1=\"" + svgNumber(y(minEle)) + "\" x2=\"" +
               svgNumber(kLeft + plotWidth) + "\" y2=\"" + svgNumber(y(minEle)) +
               "\" stroke=\"#c66\" stroke-width=\"0.8\" stroke-dasharray=\"6,3\"/>\n";
        std::string name = row.name;
        while (labelTextWidth(name, 11.0) > kLeft - 14.0 && name.size() > 4) name = name.substr(0, name.size() - 4) + "\u2026";
        svg += "<text x=\"" + svgNumber(kLeft - 6.0) + "\" y=\"" + svgNumber(top + 0.5 * kRowHeight + 4.0) +
               "\" text-anchor=\"end\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\">" + escapeXml(name) +
               "</text>\n";
        svg += "<text x=\"" + svgNumber(kLeft - 6.0) + "\" y=\"" + svgNumber(top + 9.0) +
               "\" text-anchor=\"end\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"8\" fill=\"#777\">90\u00b0</text>\n";
        for (const std::size_t k : row.passes) {
            const Pass& pass = prediction.passes[k];
            const std::string colour = passColour(k);
            svg += "<g class=\"pass\" data-pass=\"" + std::to_string(pass.number) + "\">\n";
            // The curve, split into observable and other runs.
            const auto& track = pass.track;
            std::size_t begin = 0;
            // Splits the track into runs of equal observable flags, each flag describing the
            // segment from its point to the next. A run ends at i when point i+1 changes the flag
            // or i is the second-to-last point, and each polyline includes point i+1 so
            // consecutive runs join. Tracks of fewer than two points draw no curve.
            for (std::size_t i = 0; i + 1 < track.size(); ++i) {
                if (i + 2 < track.size() && track[i + 1].observable == track[i].observable) continue;
                std::string points;
                for (std::size_t j = begin; j <= i + 1; ++j) {
                    points += (points.empty() ? "" : " ") + svgNumber(x(track[j].time)) + "," + svgNumber(y(track[j].elevation));
                }
                svg += "<polyline class=\"" + std::string(track[i].observable ? "observable" : "unobservable") +
                       "\" fill=\"none\" stroke=\"" + colour + "\" points=\"" + points + "\" stroke-width=\"" +
                       (track[i].observable ? "3" : "1") + "\"/>\n";
                begin = i + 1;
            }
            for (const TimeInterval& e : pass.eclipses) {
                // Shadow bars sit along the row's bottom and are at least 0.5 wide so very short
                // eclipses stay visible.
                svg += "<rect class=\"eclipse\" x=\"" + svgNumber(x(e.begin)) + "\" y=\"" + svgNumber(bottom - 5.0) +
                       "\" width=\"" + svgNumber(std::max(0.5, x(e.end) - x(e.begin))) +
                       "\" height=\"5\" fill=\"#222\" fill-opacity=\"0.75\"/>\n";
            }
            svg += "</g>\n";
        }
        svg += "</g>\n";
    }

    // Legend.
    const double ly = axisY + kAxisHeight + 16.0;
    svg += "<g id=\"legend\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"11\" fill=\"#333\">\n";
    double lx = 20.0;
    for (const TwilightBand& band : kBands) {
        svg += "<rect x=\"" + svgNumber(lx) + "\" y=\"" + svgNumber(ly - 10.0) + "\" width=\"14\" height=\"12\" fill=\"" +
               band.colour + "\" stroke=\"#888\" stroke-width=\"0.5\"/>\n";
        svg += "<text x=\"" + svgNumber(lx + 18.0) + "\" y=\"" + svgNumber(ly) + "\">" + band.name + "</text>\n";
        // Each key entry advances by its text width plus room for the swatch and a gap.
        lx += 30.0 + labelTextWidth(band.name, 11.0);
    }
    svg += "<rect x=\"" + svgNumber(lx) + "\" y=\"" + svgNumber(ly - 6.0) +
           "\" width=\"24\" height=\"5\" fill=\"#222\" fill-opacity=\"0.75\"/>\n";
    svg += "<text x=\"" + svgNumber(lx + 30.0) + "\" y=\"" + svgNumber(ly) + "\">in the Earth's shadow</text>\n";
    std::string meaning = "Elevation 0\u201390\u00b0 per row, thick: observable (" +
                          observableMeaning(prediction.limits) + ")";
    // Rows beyond kTimelineMaxRows are named only as a count here.
    if (rows.size() > shown) meaning += "; " + std::to_string(rows.size() - shown) + " more objects not drawn";
    svg += "<text x=\"20\" y=\"" + svgNumber(ly + 20.0) + "\" font-size=\"10\">" + escapeXml(meaning) + "</text>\n";
    svg += "<text x=\"20\" y=\"" + svgNumber(ly + 36.0) +
           "\" font-size=\"10\">Shading: the Sun's elevation at the station; times UTC.</text>\n";
    svg += "</g>\n";
    return svg + "</svg>\n";
}

}  // namespace navlo
