// The surface mesh: its definition block and its instance line.
#pragma once

#include <vector>

#include "surfgram/color_map.h"
#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// The surface mesh definition block (both passes); nothing without surface.
// The colour map's notes are appended to notes, in the order of the cells.
void write_surface_definition(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                              const PlotSettings& settings, std::vector<ColorNote>& notes);

// The surface's instance line; nothing without surface.
void write_surface_instance(SceneOutput& out, const PlotSettings& settings);

}  // namespace surfgram
