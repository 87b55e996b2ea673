// The scene file's header: camera and background.
#pragma once

#include "surfgram/plot_settings.h"
#include "surfgram/scene_output.h"

namespace surfgram {

// Camera and background.
void write_header(SceneOutput& out, const PlotSettings& settings);

}  // namespace surfgram
