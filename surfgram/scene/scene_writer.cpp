/*
 * Writes one whole scene in a fixed order, computing the plot space once so that surface, wire
 * frame, bars and axes all share the same mapping.
 */
#include "surfgram/scene_writer.h"

#include "surfgram/plot_space.h"
#include "surfgram/scene/axes.h"
#include "surfgram/scene/bars.h"
#include "surfgram/scene/header.h"
#include "surfgram/scene/labels.h"
#include "surfgram/scene/surface.h"
#include "surfgram/scene/wire_frame.h"

namespace surfgram {

std::vector<ColorNote> write_scene(SceneOutput& out, const Grid& grid, const PlotSettings& settings) {
  const PlotSpace space = make_plot_space(grid, settings);
  // The surface definition and the bars are handed the same list, which then goes to the caller.
  std::vector<ColorNote> notes;
  write_header(out, settings);
  write_surface_definition(out, grid, space, settings, notes);
  write_wire_frame(out, grid, space, settings);
  write_surface_instance(out, settings);
  write_bars(out, grid, space, settings, notes);
  write_axes(out, grid, space, settings);
  write_labels(out, grid, settings);
  return notes;
}

}  // namespace surfgram
