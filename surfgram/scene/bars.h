// Bars and pillars, one per cell.
#pragma once

#include <vector>

#include "surfgram/color_map.h"
#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// Bars or pillars; nothing for any other kind.
// The colour map's notes are appended to notes, as for the surface.
void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings,
                std::vector<ColorNote>& notes);

}  // namespace surfgram
