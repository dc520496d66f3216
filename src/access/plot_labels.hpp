// Text labels of the SVG plots placed without overlap: each label is tried at
// growing distances and in several directions around its anchor, and takes
// the first spot where its box lies inside the picture and clear of every
// box placed before it (other labels, markers, the title and the legend).
//
// Boxes come from the advance widths of the sans-serif face the pictures
// name (DejaVu Sans, the usual fallback for "sans-serif"), rounded up, and
// 1.2 em of height around the text's middle.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navlo {

struct LabelBox {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool overlaps(const LabelBox& other) const {
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};

// Width (px) of a text at a font size (px), an upper estimate for DejaVu Sans.
double labelTextWidth(std::string_view text, double fontSize);

struct PlacedLabel {
    bool placed = false;
    double x = 0.0;  // middle of the text
    double baseline = 0.0;
    LabelBox box;
    bool displaced = false;  // far from the anchor: draw a leader line
};

class LabelPlacer {
public:
    // Labels must lie inside `area`.
    explicit LabelPlacer(const LabelBox& area) : area_(area) {}
    // A region labels must stay clear of.
    void block(const LabelBox& box) { taken_.push_back(box); }
    // Places a label of `text` near the anchor, preferring the direction
    // (dx, dy) from it; nothing is placed when no spot is free.
    PlacedLabel place(std::string_view text, double fontSize, double anchorX, double anchorY, double dx, double dy);

private:
    bool free(const LabelBox& box) const;
    LabelBox area_;
    std::vector<LabelBox> taken_;
};

// The SVG text element of a placed label (class "label", its box in data-box)
// over a white, half-transparent backing rectangle, and a leader line from
// the anchor when the label was moved away from it.
std::string labelSvg(const PlacedLabel& label, std::string_view text, double fontSize, std::string_view colour,
                     double anchorX, double anchorY, std::string_view kind);

std::string escapeXml(std::string_view text);
// Number with two decimals, as the pictures write coordinates.
std::string svgNumber(double value);
// Colour of the k-th pass (0-based): twenty distinct hand-picked colours
// that read on white, then distinct hues.
std::string passColour(std::size_t k);

}  // namespace navlo
