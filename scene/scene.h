// The element writers of the scene file, in the order a run calls them.
// Each takes the scene output and what it reads; nothing else touches the
// file.
#pragma once

#include <optional>
#include <string>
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
void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                      const PlotSettings& settings);

// The surface's instance line; nothing without surface.
void write_surface_instance(SceneOutput& out, const PlotSettings& settings);

// Bars or pillars; nothing for any other kind.
// The colour map's notes are appended to notes, as for the surface.
void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                const PlotSettings& settings, std::vector<ColourNote>& notes);

// Axis box, then ticks and tick labels of the x, y and z axes.
void write_axes(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                const PlotSettings& settings);

// The title (when given) and the three axis labels.
void write_labels(SceneOutput& out, const PlotSettings& settings);

// The height colour map: blue at the bottom of the range through green and
// red to white at the top. Returns a note when the stored blue exceeds 1.
std::optional<ColourNote> color_rainbow(float value, float lower, float upper, float& red,
                                        float& green, float& blue);

// The line a run prints for a note: "value=%g, x=%g, b=%g\n" of the value,
// the fraction and the blue.
std::string colour_note_line(const ColourNote& note);

// The tick step (1, 2 or 5 times a power of ten) nearest (hi - lo) / n, and
// the first tick: the smallest whole multiple of the step not below lo (k
// times the step for a whole k, so +0 where k is 0).
float find_best_axis_increment(float lo, float hi, int n, float* first_tick);

}  // namespace surfgram
