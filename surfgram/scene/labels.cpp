#include <algorithm>
#include <string>
#include <string_view>

#include "common/number_format.h"

#include "surfgram/scene/color_bar.h"
#include "surfgram/scene/labels.h"

namespace surfgram {

namespace {

// Longer texts get a smaller scale: numerator / (L + offset), rounded to
// single precision before it is printed or used in a position.
float text_scale(double numerator, double length, double offset) {
  return static_cast<float>(numerator / (length + offset));
}

// The attribute text that makes a short x or y label face the camera.
std::string_view face_attribute(std::size_t length) {
  return length <= 2 ? std::string_view("\" face=\"camera") : std::string_view("");
}

void write_title(SceneOutput& out, const std::string& title) {
  const double length = static_cast<double>(title.size());
  const float scale = text_scale(20, length, 50);
  const double x = 50 - scale * (1.5 * length) / 0.4;
  out.put("<text name=\"graph_title\" x=\"");
  out.num(x);
  out.put("\" y=\"-1.5\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"");
  out.num(scale);
  out.put("\" thickness=\"2\"> ");
  out.put(title);
  out.put(" </text>\n");
}

// The x and y labels lie on the floor and share their scale, face rule and
// layout. head runs up to the computed coordinate, middle from it to the
// colour; sign is -1 for the x label, which moves toward lower x, and +1 for
// the y label.
void write_floor_label(SceneOutput& out, std::string_view head, std::string_view middle, double sign,
                       const std::string& label) {
  const double length = static_cast<double>(label.size());
  const float scale = text_scale(25, length, 70);
  out.put(head);
  out.num((sign * 1.5 * length) * scale / 0.4);
  out.put(middle);
  out.put("\" r=\"0\" g=\"0\" b=\"0\" scale=\"");
  out.num(scale);
  out.put("\" thickness=\"1");
  out.put(face_attribute(label.size()));
  out.put("\"> ");
  out.put(label);
  out.put(" </text>\n");
}

// The value axis label always faces the camera; from two characters on it
// is turned upright.
void write_z_label(SceneOutput& out, const std::string& label) {
  const double length = static_cast<double>(label.size());
  const float scale = text_scale(23, length, 70);
  const double y = (-1.5 * length) * scale / 0.4;
  out.put("<text name=\"zlabel\" x=\"-60\" y=\"");
  out.num(y);
  out.put("\" z=\"60\" xang=\"0\" yang=\"0\" zang=\"");
  out.put(label.size() <= 1 ? "0" : "90");
  out.put("\" r=\"0\" g=\"0\" b=\"0\" scale=\"");
  out.num(scale);
  out.put("\" thickness=\"1\" face=\"camera\"> ");
  out.put(label);
  out.put(" </text>\n");
}

// An axis label: the one given, else the name the file gives the axis, else
// the default.
const std::string& axis_label(const std::string& label, bool given, const GridAxis& axis,
                              const PlotSettings& settings) {
  return given || !settings.file_axes || axis.name.empty() ? label : axis.name;
}

// How much further out an axis label moves past the tick labels the file
// gives (longer than the cell numbers): 1.3 units a character of the
// longest, as the tick labels move; 0 for an axis of numbers alone.
double label_room(const GridAxis& axis, int count, bool range_given, const PlotSettings& settings) {
  if (!settings.file_axes || range_given) return 0;
  const std::size_t n = static_cast<std::size_t>(count);
  std::size_t longest = 0;
  if (axis.labels.size() == n) {
    for (const std::string& l : axis.labels) longest = std::max(longest, l.size());
  } else if (axis.coordinates.size() == n) {
    longest = 7;  // "-84.25": a tick's number between coordinates of six digits
  }
  return 1.3 * static_cast<double>(longest);
}

std::string number(double v) {
  char text[kMaxNumberChars];
  return std::string(text, format_g(text, v));
}

}  // namespace

void write_labels(SceneOutput& out, const Grid& grid, const PlotSettings& settings) {
  const bool bar = color_bar_shown(settings);
  if (settings.title || bar) {
    out.put("\n<bgfgstate state = \"F\"/>\n");
    if (settings.title) write_title(out, *settings.title);
    if (bar) write_color_bar(out, grid, settings);
    out.put("<bgfgstate state = \"B\"/>\n\n");
  }
  const std::string& xlabel = axis_label(settings.xlabel, settings.xlabel_given, grid.columns, settings);
  const std::string& ylabel = axis_label(settings.ylabel, settings.ylabel_given, grid.rows, settings);
  const double x_out = label_room(grid.columns, grid.ncols, settings.xrange.has_value(), settings);
  const double y_out = label_room(grid.rows, grid.nrows, settings.yrange.has_value(), settings);
  if (x_out == 0) {
    write_floor_label(out, "<text name=\"xlabel\" x=\"",
                      "\" y=\"-58.5\" z=\"54.5\" xang=\"0\" yang=\"0\" zang=\"0", -1, xlabel);
  } else {
    const std::string middle = "\" y=\"" + number(-58.5 - x_out / 2) + "\" z=\"" + number(54.5 + x_out) +
                               "\" xang=\"0\" yang=\"0\" zang=\"0";
    write_floor_label(out, "<text name=\"xlabel\" x=\"", middle, -1, xlabel);
  }
  if (y_out == 0) {
    write_floor_label(out, "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"",
                      "\" xang=\"0\" yang=\"90\" zang=\"0", +1, ylabel);
  } else {
    const std::string head = "<text name=\"ylabel\" x=\"" + number(54.5 + y_out) + "\" y=\"" +
                             number(-58.5 - y_out / 2) + "\" z=\"";
    write_floor_label(out, head, "\" xang=\"0\" yang=\"90\" zang=\"0", +1, ylabel);
  }
  const bool value_named = !settings.zlabel_given && settings.file_axes && !grid.value_name.empty();
  write_z_label(out, value_named ? grid.value_name : settings.zlabel);
}

}  // namespace surfgram
