#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "surfgram/scene/axes.h"
#include "surfgram/scene/axis_step.h"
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
  bool given;                    // a range stretched over the matrix extent
  int n;                         // intervals aimed at
  float extent_min, extent_max;  // matrix (or value) extent of the axis
  // When given: the numbers at extent 0 and at extent_max (lo and hi for a
  // user's range; the first and the last coordinate, either way round, for
  // the file's).
  double first = 0, last = 0;
};

// The x or y axis: the user's pair when given, else the coordinates from the
// file (from half a step before the first to half a step after the last
// with bars, whose cells span a unit each), else the matrix extent with at
// most one interval per matrix step.
AxisRange matrix_axis_range(const std::optional<GivenRange>& given, const std::vector<double>* coordinates,
                            float extent_min, float extent_max, bool bars) {
  if (given) return {given->lo, given->hi, true, 10, extent_min, extent_max, given->lo, given->hi};
  if (coordinates) {
    double first = coordinates->front(), last = coordinates->back();
    if (bars) {
      const double half = (last - first) / static_cast<double>(coordinates->size() - 1) / 2;
      first -= half;
      last += half;
    }
    const float a = static_cast<float>(first), b = static_cast<float>(last);
    return {std::min(a, b), std::max(a, b), true, 10, extent_min, extent_max, first, last};
  }
  const int n = extent_max < 10 ? static_cast<int>(extent_max + 1) : 10;
  return {extent_min, extent_max, false, n, extent_min, extent_max};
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
void write_tick_label(SceneOutput& out, Axis axis, const AxisRange& r, int k, const AxisTick& tick,
                      std::string_view label, float u, float c) {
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
      u = r.last == r.first ? 0.0f : static_cast<float>((t - r.first) * r.extent_max / (r.last - r.first));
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
    if (tick.labelled) {
      char text[kMaxNumberChars];
      const std::string_view label(text, static_cast<std::size_t>(format_g(text, tick.shown) - text));
      write_tick_label(out, axis, r, static_cast<int>(k), tick, label, u, c);
    }
  }
}

// Width of a character of a tick label on the axis, and the room between
// two labels.
constexpr double kLabelCharWidth = 7.5 * 0.25;
constexpr double kLabelGap = 2.5;

// How many columns (rows) one tick of a text-labelled axis of count
// columns (rows) steps: 1, 2 or 5 times a power of ten, the least that
// leaves the labels room along the 100 units of the axis.
int label_stride(const std::vector<std::string>& labels) {
  std::size_t longest = 1;
  for (const std::string& l : labels) longest = std::max(longest, l.size());
  const double room = static_cast<double>(longest) * kLabelCharWidth + kLabelGap;
  const long long count = static_cast<long long>(labels.size());
  for (long long power = 1;; power *= 10) {
    for (const long long m : {1, 2, 5}) {
      const long long stride = m * power;
      const long long ticks = (count + stride - 1) / stride;
      if (static_cast<double>(ticks) * room <= 100 || stride >= count) return static_cast<int>(stride);
    }
  }
}

// An axis labelled by the file's names: a tick on every stride-th column
// (row), at its middle with bars, each labelled with its name.
void write_text_axis(SceneOutput& out, Axis axis, const AxisRange& r, const std::vector<std::string>& labels,
                     bool bars, const PlotSpace& space) {
  const int stride = label_stride(labels);
  for (int j = 0; j < static_cast<int>(labels.size()); j += stride) {
    const float u = static_cast<float>(j + (bars ? 0.5 : 0.0));
    const float c = axis == Axis::kX ? space.column_x(u) : space.row_z(u);
    write_tick_lines(out, axis, c);
    const AxisTick tick{static_cast<double>(j), u, true};
    write_tick_label(out, axis, r, j, tick, labels[static_cast<std::size_t>(j)], u, c);
  }
}

// The x or y axis: the file's names when it gives one for every column
// (row) and no range is given, else numbers.
void write_matrix_axis(SceneOutput& out, Axis axis, const std::optional<GivenRange>& given,
                       const std::vector<double>* coordinates, const GridAxis& file_axis, int count, bool bars,
                       bool file_axes, float extent_min, float extent_max, const PlotSpace& space) {
  const AxisRange r = matrix_axis_range(given, coordinates, extent_min, extent_max, bars);
  if (!given && file_axes && file_axis.labels.size() == static_cast<std::size_t>(count)) {
    write_text_axis(out, axis, r, file_axis.labels, bars, space);
    return;
  }
  std::vector<AxisTick> ticks = axis_ticks(r.lo, r.hi, r.n);
  if (!given && coordinates) {
    // Coordinates far from 0 by small steps (longitudes): each label is the
    // first tick plus k steps, so that rounding in the running sum does not
    // show ("-84.0801" for -84.08).
    float first = 0;
    const float step = find_best_axis_increment(r.lo, r.hi, r.n, &first);
    for (std::size_t k = 0; k < ticks.size(); ++k)
      ticks[k].shown = static_cast<double>(first) + static_cast<double>(k) * static_cast<double>(step);
  }
  write_axis_ticks(out, axis, r, ticks, space);
}

}  // namespace

void write_axes(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings) {
  out.put(kAxisBox);
  const bool bars = settings.bar_graph != BarKind::kNone;
  write_matrix_axis(out, Axis::kX, settings.xrange, column_coordinates(grid, settings), grid.columns, grid.ncols,
                    bars, settings.file_axes, space.column_min, space.column_max, space);
  write_matrix_axis(out, Axis::kY, settings.yrange, row_coordinates(grid, settings), grid.rows, grid.nrows, bars,
                    settings.file_axes, space.row_min, space.row_max, space);
  write_axis_ticks(out, Axis::kZ, AxisRange{grid.zmin, grid.zmax, false, 10, grid.zmin, grid.zmax},
                   value_axis_ticks(grid, settings), space);
}

}  // namespace surfgram
