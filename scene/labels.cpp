/*
 * Leaves the scene output as it is, whatever the settings.
 */
#include "scene/scene.h"

namespace surfgram {

void write_labels(SceneOutput& out, const PlotSettings& settings) {
  (void)out, (void)settings;  // TODO
}

}  // namespace surfgram
