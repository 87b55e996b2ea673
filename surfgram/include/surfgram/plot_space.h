// The plot space: extents, the forced value range, and the six factors that map
// the data's columns, rows and values into the plot cube (-50 .. 50 on each
// scene axis), named by the data axis they map.
#pragma once

#include <cmath>
#include <vector>

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"

namespace surfgram {

struct PlotSpace {
  // Extents of the column and row coordinates (zmin, zmax live in Grid).
  float column_min = 0, column_max = 0, row_min = 0, row_max = 0;
  float column_scale = 0, row_scale = 0, value_scale = 0;
  float column_shift = 0, row_shift = 0, value_shift = 0;
  // Where each column (row) stands in column (row) units, when the grid's
  // coordinates place them unevenly; empty: column j stands at j.
  std::vector<double> column_places, row_places;

  double column_at(int j) const { return column_places.empty() ? j : column_places[static_cast<std::size_t>(j)]; }
  double row_at(int i) const { return row_places.empty() ? i : row_places[static_cast<std::size_t>(i)]; }

  // Scene coordinates of column c (scene x), value v (scene y, up) and row r
  // (scene z, depth), each computed in double and rounded to single
  // precision once.
  float column_x(double c) const {
    return static_cast<float>((c + column_shift) * static_cast<double>(column_scale));
  }
  float value_y(double v) const {
    return static_cast<float>((v + value_shift) * static_cast<double>(value_scale));
  }
  float row_z(double r) const { return static_cast<float>((r + row_shift) * static_cast<double>(row_scale)); }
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

// The coordinates of the grid's columns (rows) that the axes show: those of
// the file, one per column (row), unless -nocoords or -xrange (-yrange) was
// given; null when none.
const std::vector<double>* column_coordinates(const Grid& grid, const PlotSettings& settings);
const std::vector<double>* row_coordinates(const Grid& grid, const PlotSettings& settings);

// Sets the extents, widens them for bar graphs, and computes the factors
// from the extents and the grid's value range. An axis with coordinates
// runs from its lowest coordinate to its highest (falling coordinates turn
// the axis round, as -revx or -revy do), and each column (row) stands at its
// coordinate: by its number when they are evenly spaced, else at its place
// in column_places (row_places).
PlotSpace make_plot_space(const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
