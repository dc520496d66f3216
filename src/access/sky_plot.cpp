/*
 * Draws a pass prediction as an SVG sky plot, a polar view with the zenith at the centre, the
 * horizon at the layout's radius, north up and east right. skyPlotSvg builds the document in
 * drawing order: title, grid, the minimum-elevation ring, every pass's tracks, then all rise and
 * set markers, then the labels, then the legend. One LabelPlacer is shared by these steps. The
 * grid texts and the markers block their boxes before any pass label is placed, so labels avoid
 * them. passLabels counts the labels it leaves out, and the legend reports that count.
 */
#include "access/sky_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "access/plot_labels.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

// Beyond these counts the labels of the later passes are left out (the
// tracks are still drawn), so that a plot of a whole catalogue stays quick.
constexpr std::size_t kMaxLabelledPasses = 120;
// With more than this many passes, rounds 1 and 2 of passLabels are skipped for every pass. Each
// skip counts as omitted, so 50 passes add 100 to the count before any rise label fails to fit.
constexpr std::size_t kMaxPassesWithTimeLabels = 40;
// The same size is given to placer.place for measuring and to labelSvg for drawing, so the
// reserved box matches the drawn text.
constexpr double kLabelFont = 11.0;

// Rings at elevations 0, 30 and 60 use the same linear radius as skyPlotPoint, so 30° sits at two
// thirds of the radius. Twelve dashed spokes run from the centre to the horizon.
std::string grid(const SkyPlotLayout& l, LabelPlacer& placer) {
    std::string svg;
    svg += "<g id=\"grid\" fill=\"none\" stroke=\"#999\" stroke-width=\"1\">\n";
    for (const double el : {0.0, 30.0, 60.0}) {
        svg += "<circle class=\"ring\" data-elevation=\"" + svgNumber(el) + "\" cx=\"" + svgNumber(l.centreX) +
               "\" cy=\"" + svgNumber(l.centreY) + "\" r=\"" + svgNumber(l.radius * (90.0 - el) / 90.0) + "\"/>\n";
    }
    for (int az = 0; az < 360; az += 30) {
        const PlotPoint p = skyPlotPoint(l, az, 0.0);
        svg += "<line x1=\"" + svgNumber(l.centreX) + "\" y1=\"" + svgNumber(l.centreY) + "\" x2=\"" + svgNumber(p.x) +
               "\" y2=\"" + svgNumber(p.y) + "\" stroke-dasharray=\"2,4\"/>\n";
    }
    svg += "</g>\n<g id=\"axes\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"14\" fill=\"#333\" "
           "text-anchor=\"middle\">\n";
    const std::array<std::pair<const char*, double>, 4> cardinal = {{{"N", 0.0}, {"E", 90.0}, {"S", 180.0}, {"W", 270.0}}};
    for (const auto& [name, az] : cardinal) {
        // An elevation of -7° puts the cardinal letters just outside the horizon ring. The +5 on y
        // moves the text baseline so the letter sits about centred on that point.
        const PlotPoint p = skyPlotPoint(l, az, -7.0);
        svg += "<text x=\"" + svgNumber(p.x) + "\" y=\"" + svgNumber(p.y + 5.0) + "\" font-weight=\"bold\">" + name +
               "</text>\n";
        // These boxes are reserved before any pass label is placed, so no label can cover N, E, S
        // or W.
        placer.block({p.x - 8.0, p.y - 9.0, p.x + 8.0, p.y + 9.0});
    }
    for (const double el : {30.0, 60.0}) {
        // The 30° and 60° ring labels sit on the north spoke, shifted right of it, and their boxes
        // are blocked in the same way.
        const PlotPoint p = skyPlotPoint(l, 0.0, el);
        svg += "<text x=\"" + svgNumber(p.x + 14.0) + "\" y=\"" + svgNumber(p.y - 3.0) + "\" font-size=\"11\">" +
               svgNumber(el).substr(0, 2) + "\u00b0</text>\n";
        placer.block({p.x + 4.0, p.y - 14.0, p.x + 24.0, p.y});
    }
    svg += "</g>\n";
    return svg;
}

// Draws points from through to, both ends included, so to must be a valid index. kind picks the
// style: observable is thick and solid, unobservable is thin and dashed, and any other kind (the
// eclipse overlay) is dotted and translucent.
std::string polyline(const SkyPlotLayout& l, const std::vector<SkyPoint>& track, std::size_t from, std::size_t to,
                     const char* kind, const std::string& colour) {
    std::string points;
    for (std::size_t i = from; i <= to; ++i) {
        const PlotPoint p = skyPlotPoint(l, track[i].azimuth, track[i].elevation);
        if (!points.empty()) points += ' ';
        points += svgNumber(p.x) + "," + svgNumber(p.y);
    }
    std::string line = "<polyline class=\"" + std::string(kind) + "\" fill=\"none\" stroke=\"" + colour +
                       "\" points=\"" + points + "\"";
    if (std::string_view(kind) == "observable") {
        line += " stroke-width=\"3.5\"/>\n";
    } else if (std::string_view(kind) == "unobservable") {
        line += " stroke-width=\"1.2\" stroke-dasharray=\"5,4\"/>\n";
    } else {
        line += " stroke-width=\"2\" stroke-dasharray=\"1,3\" stroke-opacity=\"0.8\"/>\n";
    }
    return line;
}

// Both ends of an interval count as inside it.
bool within(const std::vector<TimeInterval>& parts, double t) {
    return std::any_of(parts.begin(), parts.end(), [t](const TimeInterval& p) { return t >= p.begin && t <= p.end; });
}

// "hh:mm:ss" (or "hh:mm") of an instant.
std::string clockText(const PassPrediction& prediction, double seconds, bool withSeconds) {
    // Takes the time from character 11 of the ISO text. passLabels reads the same text as a
    // 10-character date followed by the time at offset 11.
    const std::string iso = isoTimeText(prediction.start, seconds);
    return iso.substr(11, withSeconds ? 8 : 5);
}

// Markers are returned apart from the tracks so the caller can draw every marker after every
// track.
struct PassPicture {
    std::string tracks;
    std::string markers;
};

PassPicture passDrawing(const SkyPlotLayout& l, const Pass& pass, const std::string& colour) {
    PassPicture picture;
    std::string& svg = picture.tracks;
    svg = "<g class=\"pass\" data-pass=\"" + std::to_string(pass.number) + "\" data-colour=\"" + colour + "\">\n";
    const auto& track = pass.track;
    // Runs of segments of the same kind, each one polyline.
    std::size_t begin = 0;
    // Segment i runs from point i to point i+1 and takes its kind from point i. A run closes at
    // the last segment, or where the next point's flag differs. Flags T,T,F,F give observable 0..2
    // and unobservable 2..3, and neighbouring runs share their end point. A track with fewer than
    // two points draws nothing.
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        const bool last = i + 2 >= track.size() || track[i + 1].observable != track[i].observable;
        if (last) {
            svg += polyline(l, track, begin, i + 1, track[i].observable ? "observable" : "unobservable", colour);
            begin = i + 1;
        }
    }
    // The shadow's runs dotted over them.
    begin = track.size();
    // begin equal to track.size() means no dark run is open. A segment is dark when its midpoint
    // time lies in an eclipse. A run closes at a lit segment, ending at that segment's first
    // point, or at a dark last segment, ending at the final point. Dark flags F,T,T,F over five
    // points give one dotted run 1..3.
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        const bool dark = within(pass.eclipses, 0.5 * (track[i].time + track[i + 1].time));
        if (dark && begin == track.size()) begin = i;
        if (begin != track.size() && (!dark || i + 2 == track.size())) {
            svg += polyline(l, track, begin, dark ? i + 1 : i, "eclipse", "#333");
            begin = track.size();
        }
    }
    // Minute ticks across the track, none closer than 4 px to the last one.
    PlotPoint lastTick{-1e9, -1e9};
    for (std::size_t i = 0; i < track.size(); ++i) {
        if (!track[i].minuteTick) continue;
        const PlotPoint p = skyPlotPoint(l, track[i].azimuth, track[i].elevation);
        if (std::hypot(p.x - lastTick.x, p.y - lastTick.y) < 4.0) continue;
        // Each tick is perpendicular to the chord through the neighbouring points, with 4 px on
        // each side. On a one-point track, or where both neighbours land on the same pixel, the
        // chord has no length and the tick is skipped.
        const std::size_t a = i > 0 ? i - 1 : i;
        const std::size_t b = i + 1 < track.size() ? i + 1 : i;
        const PlotPoint pa = skyPlotPoint(l, track[a].azimuth, track[a].elevation);
        const PlotPoint pb = skyPlotPoint(l, track[b].azimuth, track[b].elevation);
        const double length = std::hypot(pb.x - pa.x, pb.y - pa.y);
        if (length <= 0.0) continue;
        const double nx = -(pb.y - pa.y) / length * 4.0;
        const double ny = (pb.x - pa.x) / length * 4.0;
        svg += "<line class=\"tick\" x1=\"" + svgNumber(p.x - nx) + "\" y1=\"" + svgNumber(p.y - ny) + "\" x2=\"" +
               svgNumber(p.x + nx) + "\" y2=\"" + svgNumber(p.y + ny) + "\" stroke=\"" + colour +
               "\" stroke-width=\"1.2\"/>\n";
        lastTick = p;
    }
    svg += "</g>\n";
    // The rise is a filled circle at the first point and the set is a hollow square at the last.
    // Their data attributes keep the raw degrees rather than pixels.
    if (!track.empty()) {
        const SkyPoint& rise = track.front();
        const PlotPoint p = skyPlotPoint(l, rise.azimuth, rise.elevation);
        picture.markers += "<circle class=\"rise\" data-azimuth=\"" + svgNumber(rise.azimuth) + "\" data-elevation=\"" +
                           svgNumber(rise.elevation) + "\" cx=\"" + svgNumber(p.x) + "\" cy=\"" + svgNumber(p.y) +
                           "\" r=\"5\" fill=\"" + colour + "\" stroke=\"white\" stroke-width=\"1\"/>\n";
        const SkyPoint& set = track.back();
        const PlotPoint q = skyPlotPoint(l, set.azimuth, set.elevation);
        picture.markers += "<rect class=\"set\" data-azimuth=\"" + svgNumber(set.azimuth) + "\" data-elevation=\"" +
                           svgNumber(set.elevation) + "\" x=\"" + svgNumber(q.x - 4.0) + "\" y=\"" +
                           svgNumber(q.y - 4.0) + "\" width=\"8\" height=\"8\" fill=\"white\" stroke=\"" + colour +
                           "\" stroke-width=\"2\"/>\n";
    }
    return picture;
}

// Direction away from the centre of the plot, for a label's first try.
PlotPoint outward(const SkyPlotLayout& l, const PlotPoint& p) {
    const double dx = p.x - l.centreX;
    const double dy = p.y - l.centreY;
    const double len = std::hypot(dx, dy);
    // A point within 1 px of the centre has no usable direction, so the label is tried to the
    // right.
    return len < 1.0 ? PlotPoint{1.0, 0.0} : PlotPoint{dx / len, dy / len};
}

std::string passName(const PassPrediction& prediction, const Pass& pass) {
    // Outside a catalogue run the label shows only the pass number; in a catalogue run it also
    // shows the object number and, if there is one, the name.
    if (!prediction.catalogue) return std::to_string(pass.number) + ":";
    std::string name = std::to_string(pass.number) + ": " + std::to_string(pass.objectNumber);
    if (!pass.objectName.empty()) name += " " + pass.objectName;
    return name;
}

// Labels of every pass: rise (number and date and time), set (time), the
// minute nearest the culmination, and the eclipses of a pass that spans the
// whole run.
std::string passLabels(const SkyPlotLayout& l, const PassPrediction& prediction, LabelPlacer& placer,
                       std::size_t& omitted) {
    std::string svg;
    const std::size_t count = prediction.passes.size();
    // An unplaced label is counted in omitted and nothing is drawn for it.
    const auto put = [&](const std::string& text, const PlotPoint& anchor, const PlotPoint& direction,
                         const std::string& colour, std::string_view kind) {
        const PlacedLabel label = placer.place(text, kLabelFont, anchor.x, anchor.y, direction.x, direction.y);
        if (!label.placed) {
            ++omitted;
            return;
        }
        svg += labelSvg(label, text, kLabelFont, colour, anchor.x, anchor.y, kind);
    };
    // Rise labels first (the most wanted), then set and time labels.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < count; ++k) {
            const Pass& pass = prediction.passes[k];
            // A pass with an empty track gets no labels and adds nothing to omitted. A pass at
            // index 120 or later adds one omission in each of the three rounds.
            if (pass.track.empty()) continue;
            if (k >= kMaxLabelledPasses || (round > 0 && count > kMaxPassesWithTimeLabels)) {
                ++omitted;
                continue;
            }
            const std::string colour = passColour(k);
            const SkyPoint& rise = pass.track.front();
            const SkyPoint& set = pass.track.back();
            const PlotPoint r = skyPlotPoint(l, rise.azimuth, rise.elevation);
            const PlotPoint s = skyPlotPoint(l, set.azimuth, set.elevation);
            // A pass cut off at both ends of the run, whose rise and set lie within 30 px of each
            // other on the plot, is treated as an object that stays up.
            const bool stationary = std::hypot(r.x - s.x, r.y - s.y) < 30.0 && pass.cutAtStart && pass.cutAtEnd;
            if (round == 0) {
                const std::string iso = isoTimeText(prediction.start, pass.rise);
                std::string text = passName(prediction, pass) + " " + iso.substr(0, 10) + " " + iso.substr(11, 8);
                if (pass.cutAtStart) text += " (cut)";
                // stationary already requires cutAtEnd, so a stationary rise label always ends
                // with " never sets".
                if (stationary) text += pass.cutAtEnd ? " never sets" : "";
                put(text, r, outward(l, r), colour, "rise");
            } else if (round == 1) {
                if (stationary) {
                    // The eclipses of an object that stays up.
                    std::string text = pass.eclipses.empty() ? "never in shadow" : "in shadow";
                    for (std::size_t e = 0; e < pass.eclipses.size() && e < 4; ++e) {
                        text += (e == 0 ? " " : ", ") + clockText(prediction, pass.eclipses[e].begin, false) + "\u2013" +
                                clockText(prediction, pass.eclipses[e].end, false);
                    }
                    if (pass.eclipses.size() > 4) text += ", \u2026";
                    put(text, s, outward(l, s), colour, "eclipses");
                } else {
                    put(clockText(prediction, pass.set, true), s, outward(l, s), colour, "set");
                }
            } else if (!stationary && pass.track.size() > 2) {
                // The whole minute nearest the culmination.
                const SkyPoint* best = nullptr;
                for (const SkyPoint& p : pass.track) {
                    if (p.minuteTick && (best == nullptr || std::abs(p.time - pass.culmination) <
                                                                std::abs(best->time - pass.culmination))) {
                        best = &p;
                    }
                }
                if (best == nullptr) continue;
                const PlotPoint m = skyPlotPoint(l, best->azimuth, best->elevation);
                put(clockText(prediction, best->time, false), m, outward(l, m), colour, "time");
            }
        }
    }
    return svg;
}

// The legend: symbols, what observable means, the plot's convention.
std::string legend(const SkyPlotLayout& l, const PassPrediction& prediction, std::size_t omitted) {
    // The legend starts 140 px above the bottom. The placer stops at height - 144, leaving a 4 px
    // gap.
    const double top = l.height - 140.0;
    std::string svg = "<g id=\"legend\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\" fill=\"#333\">\n";
    const auto text = [&](double x, double y, const std::string& content) {
        svg += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\">" + escapeXml(content) + "</text>\n";
    };
    // The sample symbols sit at fixed x positions and copy the strokes of polyline and
    // passDrawing.
    double y = top + 18.0;
    svg += "<line x1=\"20\" y1=\"" + svgNumber(y - 4) + "\" x2=\"50\" y2=\"" + svgNumber(y - 4) +
           "\" stroke=\"#333\" stroke-width=\"3.5\"/>\n";
    text(56, y, "observable");
    svg += "<line x1=\"150\" y1=\"" + svgNumber(y - 4) + "\" x2=\"180\" y2=\"" + svgNumber(y - 4) +
           "\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"5,4\"/>\n";
    text(186, y, "not observable");
    svg += "<line x1=\"300\" y1=\"" + svgNumber(y - 4) + "\" x2=\"330\" y2=\"" + svgNumber(y - 4) +
           "\" stroke=\"#333\" stroke-width=\"2\" stroke-dasharray=\"1,3\"/>\n";
    text(336, y, "in the Earth's shadow");
    svg += "<circle cx=\"490\" cy=\"" + svgNumber(y - 4) + "\" r=\"5\" fill=\"#333\"/>\n";
    text(500, y, "rise: pass, date, time");
    svg += "<rect x=\"666\" y=\"" + svgNumber(y - 8) + "\" width=\"8\" height=\"8\" fill=\"white\" stroke=\"#333\" "
           "stroke-width=\"2\"/>\n";
    text(680, y, "set time");
    svg += "<line x1=\"760\" y1=\"" + svgNumber(y - 8) + "\" x2=\"760\" y2=\"" + svgNumber(y) +
           "\" stroke=\"#333\" stroke-width=\"1.2\"/>\n";
    text(768, y, "whole minute (hh:mm near the top)");
    y += 24.0;
    // What observable means in this run, wrapped at about 130 characters.
    std::string meaning = "Observable in this run: " + observableMeaning(prediction.limits) + ".";
    // Each line breaks at the last blank at or before index 130, and that blank is dropped. Text
    // with its last such blank at 120 gives a first line of 120 characters, and the rest starts at
    // 121. With no usable blank the line is cut at 130. Each line moves y down 18 px.
    while (!meaning.empty()) {
        std::size_t cut = meaning.size();
        if (cut > 130) {
            cut = meaning.rfind(' ', 130);
            if (cut == std::string::npos || cut == 0) cut = 130;
        }
        text(20, y, meaning.substr(0, cut));
        meaning = cut < meaning.size() ? meaning.substr(cut + 1) : "";
        y += 18.0;
    }
    std::string convention = "North up, east right; rings every 30\u00b0 of elevation; dashed red ring: minimum "
                             "elevation; times UTC.";
    if (omitted > 0) convention += " " + std::to_string(omitted) + " labels left out for room.";
    text(20, y, convention);
    return svg + "</g>\n";
}

}  // namespace

PlotPoint skyPlotPoint(const SkyPlotLayout& layout, double azimuthDeg, double elevationDeg) {
    // The radius grows linearly with the zenith angle. Elevation 90 lands on the centre, 0 on the
    // horizon ring, and negative elevations outside it. With radius 200, azimuth 90 and elevation
    // 45, the point is 100 px right of the centre.
    const double r = layout.radius * (90.0 - elevationDeg) / 90.0;
    const double az = azimuthDeg * kRadiansPerDegree;
    // Sine goes to x and minus cosine to y, so azimuth 0 points up (north) and azimuth 90 points
    // right (east).
    return {layout.centreX + r * std::sin(az), layout.centreY - r * std::cos(az)};
}

std::string skyPlotSvg(const PassPrediction& prediction, std::string_view title, const SkyPlotLayout& layout) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(layout.width) + "\" height=\"" +
           svgNumber(layout.height) + "\" viewBox=\"0 0 " + svgNumber(layout.width) + " " + svgNumber(layout.height) +
           "\" data-centre-x=\"" + svgNumber(layout.centreX) + "\" data-centre-y=\"" + svgNumber(layout.centreY) +
           "\" data-radius=\"" + svgNumber(layout.radius) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + svgNumber(layout.width / 2.0) +
           "\" y=\"24\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"14\" fill=\"#000\">" +
           escapeXml(title) + "</text>\n";
    // Labels stay below the title and above the legend.
    LabelPlacer placer({4.0, 34.0, layout.width - 4.0, layout.height - 144.0});
    svg += grid(layout, placer);
    const double minEle = prediction.limits.minEle;
    // The limit ring is drawn only for an elevation inside the plot that does not coincide with a
    // grid ring.
    if (minEle > -90.0 && minEle < 90.0 && minEle != 0.0 && minEle != 30.0 && minEle != 60.0) {
        svg += "<circle class=\"limit\" data-elevation=\"" + svgNumber(minEle) + "\" cx=\"" + svgNumber(layout.centreX) +
               "\" cy=\"" + svgNumber(layout.centreY) + "\" r=\"" + svgNumber(layout.radius * (90.0 - minEle) / 90.0) +
               "\" fill=\"none\" stroke=\"#c66\" stroke-width=\"1\" stroke-dasharray=\"6,3\"/>\n";
    }
    std::string markers;
    for (std::size_t k = 0; k < prediction.passes.size(); ++k) {
        const PassPicture picture = passDrawing(layout, prediction.passes[k], passColour(k));
        svg += picture.tracks;
        markers += picture.markers;
        // Markers are kept clear of labels.
        const auto& track = prediction.passes[k].track;
        // Only the markers of passes that can get labels are blocked. Passes from index 120 on may
        // have their markers covered by other passes' labels.
        if (!track.empty() && k < kMaxLabelledPasses) {
            for (const SkyPoint* p : {&track.front(), &track.back()}) {
                const PlotPoint q = skyPlotPoint(layout, p->azimuth, p->elevation);
                placer.block({q.x - 6.0, q.y - 6.0, q.x + 6.0, q.y + 6.0});
            }
        }
    }
    // Appending all markers after all tracks keeps every rise and set symbol above every line.
    svg += markers;
    std::size_t omitted = 0;
    // passLabels runs before legend because it fills omitted, which the legend prints.
    svg += "<g id=\"pass-labels\">\n" + passLabels(layout, prediction, placer, omitted) + "</g>\n";
    svg += legend(layout, prediction, omitted);
    return svg + "</svg>\n";
}

void writeSkyPlot(const std::string& fileName, const PassPrediction& prediction, std::string_view title) {
    // Uses skyPlotSvg with the layout it takes when none is given. writeWholeFile receives "sky
    // plot" with the file name and the SVG text.
    writeWholeFile(fileName, skyPlotSvg(prediction, title), "sky plot");
}

}  // namespace navlo
