// The value grid and its range: what the matrix reader fills and every
// scene writer reads.
#pragma once

namespace surfgram {

inline constexpr int MAX_POINTS = 1000;

// The range of a grid that holds no value yet: any value widens it.
inline constexpr float kEmptyRangeMin = 9e19f;
inline constexpr float kEmptyRangeMax = -9e19f;

struct Grid {
  // matrix[i][j]: i is the row (scene depth), j the column (scene x).
  float matrix[MAX_POINTS][MAX_POINTS];
  int nrows = 0;
  int ncols = 0;
  float zmin = kEmptyRangeMin;
  float zmax = kEmptyRangeMax;

  // Back to the state of a value-initialized grid: every cell 0, no range.
  void reset();

  // The range of no value, from which widen() finds the range of the values.
  void clear_range() {
    zmin = kEmptyRangeMin;
    zmax = kEmptyRangeMax;
  }

  // Adds a value to the range: strict tests, so a missing value (NaN)
  // changes neither end.
  void widen(float v) {
    if (v < zmin) zmin = v;
    if (v > zmax) zmax = v;
  }
};

}  // namespace surfgram
