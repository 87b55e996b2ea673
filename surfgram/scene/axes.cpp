#include <cstddef>
#include <string_view>
#include <vector>

#include "surfgram/scene/axes.h"
#include "surfgram/scene/axis_ticks.h"

namespace surfgram {

namespace {

// The open box: the floor's four edges, three uprights and the top edges of
// the two back walls. Identical in every scene file.
constexpr std::string_view kAxisBox =
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n\n"
    "\n<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "\n<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n"
    "<drawline x1=\"-50\" y1=\"50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n";

// The rest of every tick line after its last coordinate.
constexpr std::string_view kTickEndSpaced = "\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />\n";
constexpr std::string_view kTickEnd = "\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>\n";
// The rest of every tick label after its position, up to its text.
constexpr std::string_view kLabelStyle =
    "\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">";

enum class Axis { kX, kY, kZ };

// What one axis shows: the range of its numbers and how they map onto the
// matrix extent.
struct AxisRange {
  float lo, hi;                  // the numbers the ticks show
  bool given;                    // a user range stretched over the matrix extent
  int n;                         // intervals aimed at
  float extent_min, extent_max;  // matrix (or value) extent of the axis
};

// The x or y axis: the user's pair when given, else the matrix extent with
// at most one interval per matrix step.
AxisRange matrix_axis_range(const std::optional<GivenRange>& given, float extent_min, float extent_max) {
  if (!given) {
    const int n = extent_max < 10 ? static_cast<int>(extent_max + 1) : 10;
    return {extent_min, extent_max, false, n, extent_min, extent_max};
  }
  return {given->lo, given->hi, true, 10, extent_min, extent_max};
}

// The two thin lines of one tick at scene coordinate c.
void write_tick_lines(SceneOutput& out, Axis axis, float c) {
  switch (axis) {
    case Axis::kX:
      out.put("<drawline x1=\"");
      out.num(c);
      out.put("\" y1=\"-50\" z1=\"50\"  x2=\"");
      out.num(c);
      out.put("\" y2=\"-50\" z2=\"-50");
      out.put(kTickEndSpaced);
      out.put("<drawline x1=\"");
      out.num(c);
      out.put("\" y1=\"-50\" z1=\"-50\"  x2=\"");
      out.num(c);
      out.put("\" y2=\"50\" z2=\"-50");
      out.put(kTickEndSpaced);
      break;
    case Axis::kY:
      out.put("<drawline x1=\"50\" y1=\"-50\" z1=\"");
      out.num(c);
      out.put("\"  x2=\"-50\" y2=\"-50\" z2=\"");
      out.num(c);
      out.put(kTickEndSpaced);
      out.put("<drawline x1=\"-50\" y1=\"-50\" z1=\"");
      out.num(c);
      out.put("\"  x2=\"-50\" y2=\"50\" z2=\"");
      out.num(c);
      out.put(kTickEndSpaced);
      break;
    case Axis::kZ:
      out.put("<drawline x1=\"50\" y1=\"");
      out.num(c);
      out.put("\" z1=\"-50\"  x2=\"-50\" y2=\"");
      out.num(c);
      out.put("\" z2=\"-50");
      out.put(kTickEnd);
      out.put("<drawline x1=\"-50\" y1=\"");
      out.num(c);
      out.put("\" z1=\"50\"  x2=\"-50\" y2=\"");
      out.num(c);
      out.put("\" z2=\"-50");
      out.put(kTickEnd);
      break;
  }
}

// The label of tick k, at scene coordinate c and matrix coordinate u.
// Positions are computed in double from the single-precision values and
// move the text away from the box as it grows longer.
void write_tick_label(SceneOutput& out, Axis axis, const AxisRange& r, int k, const AxisTick& tick, float u,
                      float c) {
  char text[kMaxNumberChars];
  const std::string_view label(text, static_cast<std::size_t>(format_g(text, tick.shown) - text));
  const double length = static_cast<double>(label.size());
  const double fraction_span = static_cast<double>(r.extent_max) - r.extent_min;

  switch (axis) {
    case Axis::kX: {
      const double x = c - 1.3 * length + 1.5 - 3 * (static_cast<double>(u) - r.extent_min) / fraction_span;
      out.put("\n<text name=\"x");
      out.num(k);
      out.put("\" x=\"");
      out.num(x);
      out.put("\" y=\"-52\" z=\"53\" xang=\"0\" yang=\"0\" zang=\"0");
      break;
    }
    case Axis::kY: {
      const double z = c + 1.3 * length - 1.5 + 3 * (static_cast<double>(u) - r.extent_min) / fraction_span;
      out.put("\n<text name=\"y");
      out.num(k);
      out.put("\" x=\"52\" y=\"-52\" z=\"");
      out.num(z);
      out.put("\" xang=\"0\" yang=\"90\" zang=\"0");
      break;
    }
    case Axis::kZ: {
      // All values equal: the tick sits at the bottom of the range and the
      // fraction term is 0 rather than a division by zero.
      const double fraction =
          fraction_span == 0 ? 0.0 : 3 * (static_cast<double>(tick.at) - r.extent_min) / fraction_span;
      out.put("\n<text name=\"z");
      out.num(k);
      out.put("\" x=\"");
      out.num(-51.5 - 1.3 * length);
      out.put("\" y=\"");
      out.num(c + 1.5 - fraction);
      out.put("\" z=\"");
      out.num(51.5 + 1.3 * length);
      out.put("\" xang=\"0\" yang=\"0\" zang=\"0");
      break;
    }
  }
  out.put(kLabelStyle);
  out.put(label);
  out.put("</text>\n");
}

// The ticks of one axis: two lines per tick and the labels.
void write_axis_ticks(SceneOutput& out, Axis axis, const AxisRange& r, const std::vector<AxisTick>& ticks,
                      const PlotSpace& space) {
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const AxisTick& tick = ticks[k];
    const float t = tick.at;
    float u = t;
    if (r.given) {
      u = r.hi == r.lo ? 0.0f
                       : static_cast<float>((static_cast<double>(t) - r.lo) * r.extent_max /
                                            (static_cast<double>(r.hi) - r.lo));
    }
    float c = 0;
    switch (axis) {
      case Axis::kX:
        c = space.column_x(u);
        break;
      case Axis::kY:
        c = space.row_z(u);
        break;
      case Axis::kZ:
        c = space.value_y(t);
        break;
    }
    write_tick_lines(out, axis, c);
    if (tick.labelled) write_tick_label(out, axis, r, static_cast<int>(k), tick, u, c);
  }
}

// The x or y axis.
void write_matrix_axis(SceneOutput& out, Axis axis, const AxisRange& r, const PlotSpace& space) {
  write_axis_ticks(out, axis, r, axis_ticks(r.lo, r.hi, r.n), space);
}

}  // namespace

void write_axes(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings) {
  out.put(kAxisBox);
  write_matrix_axis(out, Axis::kX, matrix_axis_range(settings.xrange, space.column_min, space.column_max), space);
  write_matrix_axis(out, Axis::kY, matrix_axis_range(settings.yrange, space.row_min, space.row_max), space);
  write_axis_ticks(out, Axis::kZ, AxisRange{grid.zmin, grid.zmax, false, 10, grid.zmin, grid.zmax},
                   value_axis_ticks(grid, settings), space);
}

}  // namespace surfgram
