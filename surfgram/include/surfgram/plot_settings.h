// Everything taken from the command line. Filled once by parse_options and
// only read afterwards; the initializers are the defaults.
#pragma once

#include <optional>
#include <string>

namespace surfgram {

// The kind of bar graph, from -bar N.
enum class BarKind {
  kNone,     // 0: no bar graph
  kBoxes,    // 1: rectangular bars
  kPillars,  // 2: round pillars
  kUnknown,  // any other number: no bars drawn, but the extents widen as for bars
};

// A map of the height colours: its place in the table of colour maps
// (color_map.cpp; colour_map_list() in color_map.h names them). Place 0, the
// rainbow map, is the default; the others are found by name.
enum class ColorMap : unsigned char { kRainbow = 0 };

// A range the user gave: its lower and upper end, lo <= hi as the options
// leave them.
struct GivenRange {
  float lo, hi;
};

struct PlotSettings {
  std::optional<std::string> input_path;  // first free argument
  std::optional<std::string> scene_path;  // -o: the scene file to write
  bool interactive = true;                // -ni clears it
  bool rainbow = true;                    // -norain clears it
  bool surface = true;                    // -wire and -bar clear it
  bool wireframe = true;                  // -surface and -bar clear it
  BarKind bar_graph = BarKind::kNone;     // -bar N
  float xdir = +1.0f;                     // -revx negates
  float ydir = -1.0f;                     // -revy negates
  float zdir = +1.0f;                     // -revz negates
  // The ranges the user gave (-zrange, -xrange, -yrange), their ends in
  // order; none when not given.
  std::optional<GivenRange> zrange, xrange, yrange;
  float bg_red = 0.5f, bg_green = 0.5f, bg_blue = 0.6f;
  std::optional<std::string> title;  // present and empty differs from absent
  std::string xlabel = "X";
  std::string ylabel = "Y";
  bool xlabel_given = false, ylabel_given = false;  // -xlabel, -ylabel
  // The coordinates, labels and names of the grid's axes (GridAxis) on the
  // axes; -nocoords clears it, and the axes count cells.
  bool file_axes = true;
  std::string zlabel = "Z";
  bool zlabel_given = false;  // -zlabel: over the values' name (Grid::value_name)
  // The height colours (-colormap NAME), the colour bar (-colorbar), and the
  // logarithmic value axis (-logz), which takes -zrange in values.
  ColorMap colormap = ColorMap::kRainbow;
  bool colorbar = false;
  bool logz = false;
  bool help_shown = false;  // -h, --help or --version was given
};

// Whether there is a colour bar: -colorbar with height colours (one plain
// colour has no scale) on a surface, bars or pillars (the wire-frame grid
// has one colour).
inline bool color_bar_shown(const PlotSettings& settings) {
  const bool colored = settings.surface || settings.bar_graph == BarKind::kBoxes ||
                       settings.bar_graph == BarKind::kPillars;
  return settings.colorbar && settings.rainbow && colored;
}

}  // namespace surfgram
