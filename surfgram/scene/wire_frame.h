// The wire-frame grid lines.
#pragma once

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// The wire-frame grid lines; nothing without wireframe.
void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings);

}  // namespace surfgram
