// The axis box, its ticks and tick labels.
#pragma once

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// Axis box, then ticks and tick labels of the x, y and z axes.
void write_axes(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings);

}  // namespace surfgram
