// Formatted coordinates of the grid, shared by the surface and the
// wire-frame writers: each distinct value is formatted once.
#pragma once

#include <array>

#include "surfgram/grid.h"
#include "surfgram/number_text.h"
#include "surfgram/plot_space.h"
#include "surfgram/scene_output.h"

namespace surfgram {

using RowText = std::array<NumberText, MAX_POINTS>;

// Scene x of every column, exactly as column_x(c) gives it (-0 on a reversed axis
// stays -0).
inline void format_columns(const PlotSpace& space, int ncols, RowText& out) {
  for (int j = 0; j < ncols; ++j) out[j] = NumberText(space.column_x(space.column_at(j)));
}

// Scene heights of one grid row.
inline void format_heights(const PlotSpace& space, const float* values, int ncols, RowText& out) {
  for (int j = 0; j < ncols; ++j) out[j] = NumberText(space.value_y(values[j]));
}

// A point as the text of its three scene coordinates.
struct PointText {
  const NumberText& x;
  const NumberText& y;
  const NumberText& z;
};

// The point's x, y and z, each after its attribute text (which closes the
// previous attribute, as in "\" y=\"").
template <std::size_t A, std::size_t B, std::size_t C>
inline char* append_point(char* p, const PointText& point, const char (&before_x)[A], const char (&before_y)[B],
                          const char (&before_z)[C]) {
  p = append(p, before_x);
  p = append(p, point.x);
  p = append(p, before_y);
  p = append(p, point.y);
  p = append(p, before_z);
  return append(p, point.z);
}

}  // namespace surfgram
