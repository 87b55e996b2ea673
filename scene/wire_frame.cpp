#include "scene/scene.h"

namespace surfgram {

void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                      const PlotSettings& settings) {
  (void)out, (void)grid, (void)space, (void)settings;  // TODO
}

}  // namespace surfgram
