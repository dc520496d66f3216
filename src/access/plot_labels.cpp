/*
 * Estimates label widths from per-character em advances, then places labels for the SVG plots.
 * LabelPlacer keeps the plot area and a growing list of taken boxes. Each place() call searches
 * rings of spots around the anchor, then falls back to a 4 px grid scan of the whole area.
 * Accepted boxes join the taken list, so labels placed earlier keep their spots and the order of
 * calls decides which labels get moved. labelSvg turns a placed label into SVG text over a backing
 * rectangle, with a leader line when the label was displaced.
 */
#include "access/plot_labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace navlo {

namespace {

// Advance width in em of a character of DejaVu Sans, rounded up by class.
double advanceEm(unsigned char c) {
    if (c >= '0' && c <= '9') return 0.64;
    switch (c) {
        case ' ': case '.': case ',': return 0.32;
        case ':': case ';': case '/': case '\'': return 0.34;
        case '-': return 0.37;
        case '(': case ')': case '[': case ']': return 0.40;
        case 'M': return 0.87;
        case 'W': return 1.0;
        case 'm': return 0.98;
        case 'w': return 0.82;
        case 'I': case 'J': case 'i': case 'j': case 'l': return 0.30;
        case 'f': case 't': case 'r': return 0.42;
        default: break;
    }
    if (c >= 'A' && c <= 'Z') return 0.79;
    if (c >= 'a' && c <= 'z') return 0.64;
    if (c >= 0x80) return 0.5;  // bytes of a multi-byte character (about 1 em per character)
    // Symbols not listed above, such as '#' or '%', take the widest class value, which keeps the
    // width an upper estimate.
    return 0.84;
}

}  // namespace

// Sums the per-byte em advances and scales them by the font size. For example, "12:30" at 10 px is
// 4×0.64 + 0.34 = 2.90 em, or 29 px. An empty text gives 0.
double labelTextWidth(std::string_view text, double fontSize) {
    double em = 0.0;
    for (const char c : text) em += advanceEm(static_cast<unsigned char>(c));
    return em * fontSize;
}

// Touching the area's edge still counts as inside. Because overlaps uses strict inequalities,
// boxes that only share an edge do not collide.
bool LabelPlacer::free(const LabelBox& box) const {
    if (box.x0 < area_.x0 || box.y0 < area_.y0 || box.x1 > area_.x1 || box.y1 > area_.y1) return false;
    return std::none_of(taken_.begin(), taken_.end(), [&](const LabelBox& t) { return t.overlaps(box); });
}

PlacedLabel LabelPlacer::place(std::string_view text, double fontSize, double anchorX, double anchorY, double dx,
                               double dy) {
    // One pixel of padding on each side in both dimensions, around a box centred on the candidate
    // point.
    const double width = labelTextWidth(text, fontSize) + 2.0;
    const double height = 1.2 * fontSize + 2.0;
    // With no preferred direction the search starts at angle 0, straight to the right of the
    // anchor.
    const double preferred = (dx == 0.0 && dy == 0.0) ? 0.0 : std::atan2(dy, dx);
    const auto boxAt = [&](double cx, double cy) {
        return LabelBox{cx - 0.5 * width, cy - 0.5 * height, cx + 0.5 * width, cy + 0.5 * height};
    };
    const auto accept = [&](double cx, double cy, bool displaced) {
        PlacedLabel label;
        label.placed = true;
        label.x = cx;
        // Putting the baseline 0.35 em below the box centre makes the text sit visually centred in
        // its 1.2 em box.
        label.baseline = cy + 0.35 * fontSize;
        label.box = boxAt(cx, cy);
        label.displaced = displaced;
        // Recording the box here makes every later place() call avoid this label.
        taken_.push_back(label.box);
        return label;
    };
    // Rings of candidates around the anchor, the preferred direction first,
    // then alternately to either side of it.
    constexpr std::array<double, 10> kGaps = {6.0, 12.0, 20.0, 30.0, 44.0, 60.0, 80.0, 105.0, 135.0, 170.0};
    constexpr int kDirections = 24;
    for (const double gap : kGaps) {
        for (int k = 0; k < kDirections; ++k) {
            // The step runs 0, -1, 1, -2, 2, … 11, -12, so directions alternate around the
            // preferred one in 15° steps and k=23 reaches the opposite side.
            const int step = (k + 1) / 2 * (k % 2 == 0 ? 1 : -1);
            const double angle = preferred + step * (2.0 * 3.141592653589793 / kDirections);
            const double ux = std::cos(angle);
            const double uy = std::sin(angle);
            // The box's edge nearest the anchor lies `gap` away from it.
            const double cx = anchorX + ux * (gap + 0.5 * width * std::abs(ux));
            const double cy = anchorY + uy * (gap + 0.5 * height * std::abs(uy));
            // Spots found at gaps of 30 px and beyond count as displaced, so labelSvg draws a
            // leader line to them.
            if (free(boxAt(cx, cy))) return accept(cx, cy, gap > 25.0);
        }
    }
    // Anywhere in the area, the free spot nearest the anchor.
    double bestDistance = 1e300;
    double bestX = 0.0;
    double bestY = 0.0;
    // Only centres that keep the whole box inside the area are tried. The distance test runs
    // first, so free() is called only for spots nearer than the best found so far.
    for (double cy = area_.y0 + 0.5 * height; cy <= area_.y1 - 0.5 * height; cy += 4.0) {
        for (double cx = area_.x0 + 0.5 * width; cx <= area_.x1 - 0.5 * width; cx += 4.0) {
            const double distance = std::hypot(cx - anchorX, cy - anchorY);
            if (distance < bestDistance && free(boxAt(cx, cy))) {
                bestDistance = distance;
                bestX = cx;
                bestY = cy;
            }
        }
    }
    // If the best distance is still 1e300, no grid spot was free or the box was larger than the
    // area. The default PlacedLabel then has placed false and nothing is recorded.
    if (bestDistance < 1e300) return accept(bestX, bestY, true);
    return {};
}

std::string svgNumber(double value) {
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

std::string labelSvg(const PlacedLabel& label, std::string_view text, double fontSize, std::string_view colour,
                     double anchorX, double anchorY, std::string_view kind) {
    const LabelBox& b = label.box;
    std::string svg;
    if (label.displaced) {
        // Clamping the anchor into the box gives the box point nearest the anchor, so the leader
        // line stops at the box edge instead of its centre.
        const double px = std::clamp(anchorX, b.x0, b.x1);
        const double py = std::clamp(anchorY, b.y0, b.y1);
        svg += "<line class=\"leader\" x1=\"" + svgNumber(anchorX) + "\" y1=\"" + svgNumber(anchorY) + "\" x2=\"" +
               svgNumber(px) + "\" y2=\"" + svgNumber(py) + "\" stroke=\"" + std::string(colour) +
               "\" stroke-width=\"0.8\" stroke-opacity=\"0.7\"/>\n";
    }
    svg += "<rect class=\"label-back\" x=\"" + svgNumber(b.x0) + "\" y=\"" + svgNumber(b.y0) + "\" width=\"" +
           svgNumber(b.x1 - b.x0) + "\" height=\"" + svgNumber(b.y1 - b.y0) +
           "\" fill=\"white\" fill-opacity=\"0.8\"/>\n";
    // data-box repeats the placement box, so each label's extent can be read back from the
    // picture.
    svg += "<text class=\"label\" data-kind=\"" + std::string(kind) + "\" data-box=\"" + svgNumber(b.x0) + " " +
           svgNumber(b.y0) + " " + svgNumber(b.x1) + " " + svgNumber(b.y1) + "\" x=\"" + svgNumber(label.x) +
           "\" y=\"" + svgNumber(label.baseline) + "\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"" +
           svgNumber(fontSize) + "\" fill=\"" + std::string(colour) + "\">" + escapeXml(text) + "</text>\n";
    return svg;
}

std::string passColour(std::size_t k) {
    static constexpr std::array<const char*, 20> kColours = {
        "#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2", "#7f7f00", "#393b79",
        "#b5651d", "#006d5b", "#c51b7d", "#4d4d4d", "#6a3d9a", "#1b9e77", "#a50f15", "#0b5394", "#b8860b", "#5e8c31"};
    // Indices 0 to 19 take the fixed palette.
    if (k < kColours.size()) return kColours[k];
    // Hues a golden angle apart, two lightnesses: never the same twice.
    const double hue = std::fmod(static_cast<double>(k) * 137.50776405003785, 360.0);
    char text[48];
    std::snprintf(text, sizeof text, "hsl(%.3f,70%%,%d%%)", hue, k % 2 == 0 ? 35 : 45);
    return text;
}

}  // namespace navlo
