#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "surfgram/color_map.h"
#include "surfgram/scene/axis_ticks.h"
#include "surfgram/scene/color_bar.h"
#include "surfgram/scene/color_line.h"

namespace surfgram {

namespace {

// The strip in the foreground frame (x 0 .. 100 across the picture, y up
// with 4 at the top edge; the default 1000 x 800 picture reaches down to
// -76, a 16 : 9 window to -52): in the right margin, clear of the plot box,
// which reaches x 84 at most in the default picture, and well below the
// title.
constexpr double kLeft = 87, kRight = 90;
constexpr double kBottom = -50, kTop = -12;
// Steps of the strip: enough that no step shows in the picture.
constexpr int kSteps = 128;
// Tick marks from the strip's right edge out to kTickEnd; labels from
// kLabelX, no wider than kLabelRoom.
constexpr double kTickEnd = 91;
constexpr double kLabelX = 91.6;
constexpr double kLabelRoom = 8;
// Label scale: capitals 7.9 x scale high (16 pixels at the default width);
// every character takes 7.5 x scale along the text.
constexpr double kLabelScale = 0.2;

void put_line(SceneOutput& out, double x1, double y1, double x2, double y2) {
  out.put("<drawline x1=\"");
  out.num(x1);
  out.put("\" y1=\"");
  out.num(y1);
  out.put("\" z1=\"0\"  x2=\"");
  out.num(x2);
  out.put("\" y2=\"");
  out.num(y2);
  out.put("\" z2=\"0\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>\n");
}

void put_vertex(SceneOutput& out, double x, double y) {
  out.put(" <vrt x=\"");
  out.num(x);
  out.put("\" y=\"");
  out.num(y);
  out.put("\" z=\"0\"/>");
}

// The y of fraction p of the strip.
double strip_y(double p) { return kBottom + (kTop - kBottom) * p; }

}  // namespace

void write_color_bar(SceneOutput& out, const Grid& grid, const PlotSettings& settings) {
  // Step k takes the colour of fraction k / (kSteps - 1), so that the
  // bottom step has the colour of 0 and the top one that of 1. A range of
  // zero width colours everything as its middle, and so does the strip.
  const bool flat = grid.zmax == grid.zmin;
  for (int k = 0; k < kSteps; ++k) {
    const double f = flat ? 0.5 : static_cast<double>(k) / (kSteps - 1);
    float red, green, blue;
    map_color(settings.colormap, f, red, green, blue);
    write_color_line(out, red, green, blue);
    // Counter-clockwise as seen, so that the front faces the viewer.
    const double y0 = strip_y(static_cast<double>(k) / kSteps);
    const double y1 = strip_y(static_cast<double>(k + 1) / kSteps);
    out.put("<quad>");
    put_vertex(out, kLeft, y0);
    put_vertex(out, kRight, y0);
    put_vertex(out, kRight, y1);
    put_vertex(out, kLeft, y1);
    out.put(" </quad>\n");
  }
  put_line(out, kLeft, kBottom, kRight, kBottom);
  put_line(out, kRight, kBottom, kRight, kTop);
  put_line(out, kRight, kTop, kLeft, kTop);
  put_line(out, kLeft, kTop, kLeft, kBottom);

  // The value axis' ticks, at the heights where their values' colours
  // stand; long labels get a smaller scale to stay inside the picture.
  const std::vector<AxisTick> ticks = value_axis_ticks(grid, settings);
  std::size_t longest = 1;
  for (const AxisTick& tick : ticks) {
    char text[kMaxNumberChars];
    if (tick.labelled) longest = std::max(longest, static_cast<std::size_t>(format_g(text, tick.shown) - text));
  }
  const float scale = static_cast<float>(std::min(kLabelScale, kLabelRoom / (7.5 * static_cast<double>(longest))));
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const AxisTick& tick = ticks[k];
    const double p = std::clamp(height_fraction(tick.at, grid.zmin, grid.zmax), 0.0, 1.0);
    const double y = strip_y(p);
    put_line(out, kRight, y, kTickEnd, y);
    if (!tick.labelled) continue;
    out.put("<text name=\"bar");
    out.num(static_cast<int>(k));
    out.put("\" x=\"");
    out.num(kLabelX);
    out.put("\" y=\"");
    // Centred on the tick: the anchor is the baseline.
    out.num(y - 0.5 * 7.9 * static_cast<double>(scale));
    out.put("\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"");
    out.num(scale);
    out.put("\" thickness=\"1\">");
    out.num(tick.shown);
    out.put("</text>\n");
  }
}

}  // namespace surfgram
