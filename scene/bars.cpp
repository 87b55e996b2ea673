#include "scene/scene.h"

namespace surfgram {

void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                const PlotSettings& settings, std::FILE* console) {
  (void)out, (void)grid, (void)space, (void)settings, (void)console;  // TODO
}

}  // namespace surfgram
