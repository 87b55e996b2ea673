// The plot space: extents, the forced value range, and the six factors that map
// matrix coordinates into the plot cube (-50 .. 50 on each scene axis).
#pragma once

#include <cmath>

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"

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

// The value at v on the logarithmic value axis: log10 in double precision,
// rounded to float once.
inline float log_of(double v) { return static_cast<float>(std::log10(v)); }

// The logarithmic value axis (-logz): every value becomes its log10, rounded
// to float, and a value at or below 0 a missing value (NaN); the range
// becomes that of the logarithms (none is left when no value is above 0).
// Returns how many values were at or below 0. A run calls it once, before
// force_value_range.
long apply_log_scale(Grid& grid);

// Forces the value range when one was given (-zrange with a lower value below
// the upper): it becomes the grid's range, and every value outside it is
// clamped to its nearer end (a NaN stays). With -logz the range is given in
// values and forced in their logarithms. A run calls it once, before
// make_plot_space.
void force_value_range(Grid& grid, const PlotSettings& settings);

// Sets the extents, widens them for bar graphs, and computes the factors
// from the extents and the grid's value range.
PlotSpace make_plot_space(const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
