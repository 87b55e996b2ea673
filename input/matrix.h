// The value grid and its range: what the matrix reader fills and every
// scene writer reads.
#pragma once

namespace surfgram {

inline constexpr int MAX_POINTS = 1000;

struct Grid {
  // matrix[i][j]: i is the row (scene depth), j the column (scene x).
  float matrix[MAX_POINTS][MAX_POINTS];
  int nrows = 0;
  int ncols = 0;
  float zmin = 9e19f;
  float zmax = -9e19f;

  // Back to the state of a value-initialized grid: every cell 0, no range.
  void reset();
};

}  // namespace surfgram
