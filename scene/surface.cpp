/*
 * Both functions leave the output untouched and return at once; the void casts only keep
 * unused-parameter warnings away.
 */
#include "scene/scene.h"

namespace surfgram {

void write_surface_definition(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                              const PlotSettings& settings, std::FILE* console) {
  (void)out, (void)grid, (void)space, (void)settings, (void)console;  // TODO
}

void write_surface_instance(SceneOutput& out, const PlotSettings& settings) {
  (void)out, (void)settings;  // TODO
}

}  // namespace surfgram
