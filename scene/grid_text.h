// Formatted coordinates of the grid, shared by the surface and the
// wire-frame writers: each distinct value is formatted once.
#pragma once

#include <array>

#include "input/matrix.h"
#include "scene/number_text.h"
#include "scene/plot_space.h"

namespace surfgram {

using RowText = std::array<NumberText, MAX_POINTS>;

// Scene x of every column, plus offset (added in double, the sum
// rounded to float once).
inline void format_columns(const PlotSpace& space, int ncols, double offset, RowText& out) {
  for (int j = 0; j < ncols; ++j) out[j] = NumberText(static_cast<float>(static_cast<double>(space.X(j)) + offset));
}

// Scene heights of one grid row.
inline void format_heights(const PlotSpace& space, const float* values, int ncols, RowText& out) {
  for (int j = 0; j < ncols; ++j) out[j] = NumberText(space.Y(values[j]));
}

}  // namespace surfgram
