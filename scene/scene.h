// The element writers of the scene file, in the order a run calls them.
// Each takes the scene output and what it reads; nothing else touches the
// file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/matrix.h"
#include "scene/plot_settings.h"
#include "scene/plot_space.h"
#include "scene/scene_output.h"

namespace surfgram {

// Camera and background.
void write_header(SceneOutput& out, const PlotSettings& settings);

// A value the colour map placed below its range, where the stored blue
// came out above 1: what the run reports about it.
struct ColourNote {
  float value;
  double fraction;  // the value's position in the range
  float blue;
};

// The surface mesh definition block (both passes); nothing without surface.
// The colour map's notes are appended to notes, in the order of the cells.
void write_surface_definition(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                              const PlotSettings& settings, std::vector<ColourNote>& notes);

// The wire-frame grid lines; nothing without wireframe.
void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings);

// The surface's instance line; nothing without surface.
void write_surface_instance(SceneOutput& out, const PlotSettings& settings);

// Bars or pillars; nothing for any other kind.
// The colour map's notes are appended to notes, as for the surface.
void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings,
                std::vector<ColourNote>& notes);

// Axis box, then ticks and tick labels of the x, y and z axes.
void write_axes(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings);

// The foreground frame, when there is a title or a colour bar: the title
// (when given) and the colour bar (when shown); then the three axis labels.
void write_labels(SceneOutput& out, const Grid& grid, const PlotSettings& settings);

// Whether there is a colour bar: -colorbar with height colours (one plain
// colour has no scale) on a surface, bars or pillars (the wire-frame grid
// has one colour).
bool color_bar_shown(const PlotSettings& settings);

// The colour bar, in the foreground frame: a vertical strip of colour steps
// from the colour of the bottom of the value range (below) to that of its
// top, a thin frame, and the value axis' ticks and labels to its right.
void write_color_bar(SceneOutput& out, const Grid& grid, const PlotSettings& settings);

// Where a value stands in the range, as every height colour takes it:
// (value - lower) / (upper - lower) in double, 0.5 when the bounds are equal.
double height_fraction(float value, float lower, float upper);

// The rainbow map at fraction f: blue at 0 through green and red to white at
// 1 and above; below 0 the low band's formulas go on.
void rainbow_colour(double f, float& red, float& green, float& blue);

// The height colour map: the rainbow colour of the value's fraction. Returns
// a note when the stored blue exceeds 1.
std::optional<ColourNote> color_rainbow(float value, float lower, float upper, float& red, float& green,
                                        float& blue);

// The colour of fraction f in a map. The rainbow map is rainbow_colour; the
// others limit f to 0 .. 1 and interpolate linearly between the two entries
// of their 256-entry table around f x 255 (gray is f itself), each channel
// rounded to float. A NaN f gives NaN channels.
void map_colour(ColourMap map, double f, float& red, float& green, float& blue);

// The height colour of a value in the range, in the chosen map; only the
// rainbow map gives notes.
inline std::optional<ColourNote> height_colour(ColourMap map, float value, float lower, float upper, float& red,
                                               float& green, float& blue) {
  if (map == ColourMap::kRainbow) return color_rainbow(value, lower, upper, red, green, blue);
  map_colour(map, height_fraction(value, lower, upper), red, green, blue);
  return std::nullopt;
}

// The map that -colormap NAME names (exact match), or none.
std::optional<ColourMap> colour_map_named(std::string_view name);

// The names, for a message: "rainbow, viridis, ... gray or coolwarm".
std::string colour_map_names();

// The line a run prints for a note: "value=%g, x=%g, b=%g\n" of the value,
// the fraction and the blue.
std::string colour_note_line(const ColourNote& note);

// The tick step (1, 2 or 5 times a power of ten) nearest (hi - lo) / n, and
// the first tick: the smallest whole multiple of the step not below lo (k
// times the step for a whole k, so +0 where k is 0).
float find_best_axis_increment(float lo, float hi, int n, float* first_tick);

// One tick of an axis: the number its label shows, where it stands in the
// axis' own units (with -logz the value axis' units are the log10 of the
// values), and whether it carries a label.
struct AxisTick {
  double shown;
  float at;
  bool labelled;
};

// The ticks of the range lo .. hi aimed at n intervals: from the first tick
// by the step until hi is passed, each the single-precision sum of the one
// before and the step, every second one labelled. None for a range without
// finite ends, exactly one for a range of zero width.
std::vector<AxisTick> axis_ticks(float lo, float hi, int n);

// The ticks of the value axis over the grid's range; the z axis and the
// colour bar both show them. Without -logz, axis_ticks of the range. With
// -logz, over a decade or more: the whole powers of ten, each labelled with
// its value (one in 2, 5, 10 ... over many decades); over less: the 1-2-5
// ticks of the values, each at its logarithm.
std::vector<AxisTick> value_axis_ticks(const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
