// Polar sky plot of predicted passes as an SVG picture.
//
// Convention: the station's sky as on a map of the horizon seen from above,
// north up and east to the right (azimuth grows clockwise): a point at azimuth
// az and elevation el lies at radius R (90 - el) / 90 from the centre (the
// zenith) in the direction az clockwise from up. Rings every 30 degrees of
// elevation, the horizon the outer ring, a dashed ring at the minimum
// elevation. Each pass is drawn in its own colour as its track, the
// observable parts as solid thick lines and the rest as thin dashed lines, the
// parts in the Earth's shadow dotted grey over them, a tick across the track
// at every whole minute, its rise marked by a dot labelled with the pass
// number and rise time, its set by a square labelled with the set time, and
// the minute nearest the culmination labelled. An object that never sets in
// the span (a geostationary one) gets a label listing its eclipses. Labels are
// placed clear of each other and inside the picture (plot_labels.hpp); a
// legend says what observable means in the run.
#pragma once

#include <string>
#include <string_view>

#include "access/pass_prediction.hpp"
#include "io/output_file.hpp"  // writeWholeFile

namespace navlo {

struct SkyPlotLayout {
    double width = 1000.0;
    double height = 800.0;
    double centreX = 360.0;
    double centreY = 340.0;
    double radius = 270.0;  // the horizon
};

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

// Picture coordinates (y down) of a point of the sky, degrees.
PlotPoint skyPlotPoint(const SkyPlotLayout& layout, double azimuthDeg, double elevationDeg);

// The whole picture; `title` is written at the top.
std::string skyPlotSvg(const PassPrediction& prediction, std::string_view title, const SkyPlotLayout& layout = {});

// Writes the picture to a file; a file that cannot be written gives a message
// and a stop of the run (status 1), and no partial file is left.
void writeSkyPlot(const std::string& fileName, const PassPrediction& prediction, std::string_view title);

}  // namespace navlo
