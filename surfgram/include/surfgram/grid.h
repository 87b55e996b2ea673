// The value grid and its range: what the matrix reader fills and every
// scene writer reads.
#pragma once

#include <string>
#include <vector>

namespace surfgram {

inline constexpr int MAX_POINTS = 1000;

// The range of a grid that holds no value yet: any value widens it.
inline constexpr float kEmptyRangeMin = 9e19f;
inline constexpr float kEmptyRangeMax = -9e19f;

// What the file says about one axis of the grid (its columns or its rows):
// a coordinate for each, or a text label for each, and the axis' name. A
// reader that knows none leaves it empty, and the axis counts cells; any
// reader may fill it (a table's header row and first column, an array
// file's coordinate arrays, a raster's geotransform).
struct GridAxis {
  std::string name;  // "lat", "month": the axis label unless one is given
  // One per column (row) of the grid, strictly rising or strictly falling;
  // after block means, the mean coordinate of each block.
  std::vector<double> coordinates;
  // One per column (row), when the file names them instead (printable
  // text); after block means, the first name of each block.
  std::vector<std::string> labels;

  bool empty() const { return name.empty() && coordinates.empty() && labels.empty(); }
  bool operator==(const GridAxis&) const = default;
  void clear() {
    name.clear();
    coordinates.clear();
    labels.clear();
  }
};

struct Grid {
  // matrix[i][j]: i is the row (scene depth), j the column (scene x).
  float matrix[MAX_POINTS][MAX_POINTS];
  int nrows = 0;
  int ncols = 0;
  float zmin = kEmptyRangeMin;
  float zmax = kEmptyRangeMax;
  // The axes of the columns (scene x) and of the rows (scene depth).
  GridAxis columns, rows;
  // What the values are, "elevation (m)": the value label unless one is
  // given; empty when the file does not say.
  std::string value_name;

  // Back to the state of a value-initialized grid: every cell 0, no range,
  // no axes.
  void reset();

  // The same cells bit for bit (a NaN matches only the same NaN), counts,
  // range and axes.
  bool same_as(const Grid& other) const;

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
