// The title and the axis labels.
#pragma once

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// The foreground frame, when there is a title or a colour bar: the title
// (when given) and the colour bar (when shown); then the three axis labels.
void write_labels(SceneOutput& out, const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
