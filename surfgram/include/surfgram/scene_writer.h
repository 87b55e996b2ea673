// The scene of a grid: every element of the scene file in the fixed order
// of the format, written through a scene output opened on a file (which
// appears only once complete) or on a string in memory.
#pragma once

#include <vector>

#include "surfgram/color_map.h"
#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// Writes the whole scene of grid under settings to out (not committed: the
// caller commits or discards it). The grid is as the run leaves it after
// apply_log_scale and force_value_range. Returns the colour map's notes, in
// the order of the cells, for the caller to report.
std::vector<ColorNote> write_scene(SceneOutput& out, const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
