#include "access/sky_plot.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string escapeXml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

constexpr std::array<const char*, 6> kColours = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf"};

std::string grid(const SkyPlotLayout& l) {
    std::string svg;
    svg += "<g id=\"grid\" fill=\"none\" stroke=\"#999\" stroke-width=\"1\">\n";
    for (const double el : {0.0, 30.0, 60.0}) {
        svg += "<circle class=\"ring\" data-elevation=\"" + number(el) + "\" cx=\"" + number(l.centreX) + "\" cy=\"" +
               number(l.centreY) + "\" r=\"" + number(l.radius * (90.0 - el) / 90.0) + "\"/>\n";
    }
    for (int az = 0; az < 360; az += 30) {
        const PlotPoint p = skyPlotPoint(l, az, 0.0);
        svg += "<line x1=\"" + number(l.centreX) + "\" y1=\"" + number(l.centreY) + "\" x2=\"" + number(p.x) +
               "\" y2=\"" + number(p.y) + "\" stroke-dasharray=\"2,4\"/>\n";
    }
    svg += "</g>\n<g id=\"labels\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#333\" text-anchor=\"middle\">\n";
    const std::array<std::pair<const char*, double>, 4> cardinal = {{{"N", 0.0}, {"E", 90.0}, {"S", 180.0}, {"W", 270.0}}};
    for (const auto& [name, az] : cardinal) {
        const PlotPoint p = skyPlotPoint(l, az, -7.0);
        svg += "<text x=\"" + number(p.x) + "\" y=\"" + number(p.y + 5.0) + "\" font-weight=\"bold\">" + name + "</text>\n";
    }
    for (const double el : {30.0, 60.0}) {
        const PlotPoint p = skyPlotPoint(l, 0.0, el);
        svg += "<text x=\"" + number(p.x + 14.0) + "\" y=\"" + number(p.y - 3.0) + "\" font-size=\"11\">" +
               number(el).substr(0, 2) + "\u00b0</text>\n";
    }
    svg += "</g>\n";
    return svg;
}

std::string polyline(const SkyPlotLayout& l, const std::vector<SkyPoint>& track, std::size_t from, std::size_t to,
                     bool observable, const char* colour) {
    std::string points;
    for (std::size_t i = from; i <= to; ++i) {
        const PlotPoint p = skyPlotPoint(l, track[i].azimuth, track[i].elevation);
        if (!points.empty()) points += ' ';
        points += number(p.x) + "," + number(p.y);
    }
    std::string line = "<polyline class=\"" + std::string(observable ? "observable" : "unobservable") +
                       "\" fill=\"none\" stroke=\"" + colour + "\" points=\"" + points + "\"";
    line += observable ? " stroke-width=\"3.5\"/>\n" : " stroke-width=\"1.2\" stroke-dasharray=\"5,4\"/>\n";
    return line;
}

std::string passDrawing(const SkyPlotLayout& l, const PassPrediction& prediction, const Pass& pass) {
    const char* colour = kColours[static_cast<std::size_t>(pass.number - 1) % kColours.size()];
    std::string svg = "<g class=\"pass\" data-pass=\"" + std::to_string(pass.number) + "\">\n";
    const auto& track = pass.track;
    // Runs of segments of the same kind, each one polyline.
    std::size_t begin = 0;
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        const bool last = i + 2 >= track.size() || track[i + 1].observable != track[i].observable;
        if (last) {
            svg += polyline(l, track, begin, i + 1, track[i].observable, colour);
            begin = i + 1;
        }
    }
    if (!track.empty()) {
        const SkyPoint& rise = track.front();
        const PlotPoint p = skyPlotPoint(l, rise.azimuth, rise.elevation);
        svg += "<circle class=\"rise\" data-azimuth=\"" + number(rise.azimuth) + "\" data-elevation=\"" +
               number(rise.elevation) + "\" cx=\"" + number(p.x) + "\" cy=\"" + number(p.y) + "\" r=\"5\" fill=\"" +
               colour + "\"/>\n";
        // The label sits outside the point, away from the centre.
        const double dx = p.x - l.centreX;
        const double dy = p.y - l.centreY;
        const double len = std::max(1.0, std::hypot(dx, dy));
        const double lx = p.x + 12.0 * dx / len;
        const double ly = p.y + 12.0 * dy / len + 4.0;
        const char* anchor = dx >= 0.0 ? "start" : "end";
        const std::string iso = isoTimeText(prediction.start, pass.rise);
        svg += "<text class=\"rise-label\" x=\"" + number(lx) + "\" y=\"" + number(ly) + "\" text-anchor=\"" + anchor +
               "\" font-family=\"sans-serif\" font-size=\"11\" fill=\"" + colour + "\">" + std::to_string(pass.number) +
               ": " + iso.substr(0, 10) + " " + iso.substr(11, 8) + (pass.cutAtStart ? " (cut)" : "") + "</text>\n";
    }
    return svg + "</g>\n";
}

}  // namespace

PlotPoint skyPlotPoint(const SkyPlotLayout& layout, double azimuthDeg, double elevationDeg) {
    const double r = layout.radius * (90.0 - elevationDeg) / 90.0;
    const double az = azimuthDeg * kRadiansPerDegree;
    return {layout.centreX + r * std::sin(az), layout.centreY - r * std::cos(az)};
}

std::string skyPlotSvg(const PassPrediction& prediction, std::string_view title, const SkyPlotLayout& layout) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(layout.width) + "\" height=\"" +
           number(layout.height) + "\" viewBox=\"0 0 " + number(layout.width) + " " + number(layout.height) +
           "\" data-centre-x=\"" + number(layout.centreX) + "\" data-centre-y=\"" + number(layout.centreY) +
           "\" data-radius=\"" + number(layout.radius) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(layout.centreX) +
           "\" y=\"24\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#000\">" +
           escapeXml(title) + "</text>\n";
    svg += grid(layout);
    const double minEle = prediction.limits.minEle;
    if (minEle > -90.0 && minEle < 90.0 && minEle != 0.0 && minEle != 30.0 && minEle != 60.0) {
        svg += "<circle class=\"limit\" data-elevation=\"" + number(minEle) + "\" cx=\"" + number(layout.centreX) +
               "\" cy=\"" + number(layout.centreY) + "\" r=\"" + number(layout.radius * (90.0 - minEle) / 90.0) +
               "\" fill=\"none\" stroke=\"#c66\" stroke-width=\"1\" stroke-dasharray=\"6,3\"/>\n";
    }
    for (const Pass& pass : prediction.passes) svg += passDrawing(layout, prediction, pass);
    const double y = layout.height - 16.0;
    svg += "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#333\">\n";
    svg += "<line x1=\"20\" y1=\"" + number(y - 4) + "\" x2=\"50\" y2=\"" + number(y - 4) +
           "\" stroke=\"#333\" stroke-width=\"3.5\"/><text x=\"56\" y=\"" + number(y) + "\">observable</text>\n";
    svg += "<line x1=\"150\" y1=\"" + number(y - 4) + "\" x2=\"180\" y2=\"" + number(y - 4) +
           "\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"5,4\"/><text x=\"186\" y=\"" + number(y) +
           "\">not observable</text>\n";
    svg += "<circle cx=\"310\" cy=\"" + number(y - 4) + "\" r=\"5\" fill=\"#333\"/><text x=\"320\" y=\"" + number(y) +
           "\">rise (UTC)</text>\n";
    svg += "<text x=\"" + number(layout.width - 20) + "\" y=\"" + number(y - 22.0) +
           "\" text-anchor=\"end\">north up, east right; rings every 30\u00b0; dashed ring: minimum elevation</text>\n</g>\n";
    return svg + "</svg>\n";
}

void writeSkyPlot(const std::string& fileName, const PassPrediction& prediction, std::string_view title) {
    writeWholeFile(fileName, skyPlotSvg(prediction, title), "sky plot");
}

}  // namespace navlo
