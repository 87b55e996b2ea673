// The plot space: extents, forced value range, and the six factors that map
// matrix coordinates into the plot cube (-50 .. 50 on each scene axis).
#pragma once

#include "input/matrix.h"
#include "scene/plot_settings.h"

namespace surfgram {

struct PlotSpace {
  // Extents of the column and row coordinates (zmin, zmax live in Grid).
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  float xscale = 0, yscale = 0, zscale = 0;
  float xshift = 0, yshift = 0, zshift = 0;

  // Scene coordinates of column c, value v and row r, each computed in
  // double and rounded to single precision once.
  float X(double c) const { return static_cast<float>((c + xshift) * static_cast<double>(xscale)); }
  float Y(double v) const { return static_cast<float>((v + zshift) * static_cast<double>(zscale)); }
  float Z(double r) const { return static_cast<float>((r + yshift) * static_cast<double>(yscale)); }
};

// Sets the extents, forces the value range (clamping the grid) when one was
// given, widens the extents for bar graphs, and computes the factors.
PlotSpace make_plot_space(Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
