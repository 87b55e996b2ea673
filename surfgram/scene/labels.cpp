#include <string_view>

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

}  // namespace

void write_labels(SceneOutput& out, const Grid& grid, const PlotSettings& settings) {
  const bool bar = color_bar_shown(settings);
  if (settings.title || bar) {
    out.put("\n<bgfgstate state = \"F\"/>\n");
    if (settings.title) write_title(out, *settings.title);
    if (bar) write_color_bar(out, grid, settings);
    out.put("<bgfgstate state = \"B\"/>\n\n");
  }
  write_floor_label(out, "<text name=\"xlabel\" x=\"", "\" y=\"-58.5\" z=\"54.5\" xang=\"0\" yang=\"0\" zang=\"0",
                    -1, axis_label(settings.xlabel, settings.xlabel_given, grid.columns, settings));
  write_floor_label(out, "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"", "\" xang=\"0\" yang=\"90\" zang=\"0",
                    +1, axis_label(settings.ylabel, settings.ylabel_given, grid.rows, settings));
  write_z_label(out, settings.zlabel);
}

}  // namespace surfgram
