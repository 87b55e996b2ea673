// The colour bar beside the plot.
#pragma once

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// The colour bar, in the foreground frame: a vertical strip of colour steps
// from the colour of the bottom of the value range (below) to that of its
// top, a thin frame, and the value axis' ticks and labels to its right.
void write_color_bar(SceneOutput& out, const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
