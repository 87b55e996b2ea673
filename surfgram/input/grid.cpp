/*
 * Clears a grid for another read and compares two grids bit for bit.
 */
#include "surfgram/grid.h"

#include <cstring>

namespace surfgram {

void Grid::reset() {
  std::memset(matrix, 0, sizeof matrix);
  nrows = 0;
  ncols = 0;
  clear_range();
  columns.clear();
  rows.clear();
  value_name.clear();
}

bool Grid::same_as(const Grid& other) const {
  // Bytes are compared, so equal NaN patterns match, which == would deny, and 0 differs from -0.
  return std::memcmp(matrix, other.matrix, sizeof matrix) == 0 && nrows == other.nrows && ncols == other.ncols &&
         std::memcmp(&zmin, &other.zmin, sizeof zmin) == 0 && std::memcmp(&zmax, &other.zmax, sizeof zmax) == 0 &&
         columns == other.columns && rows == other.rows && value_name == other.value_name;
}

}  // namespace surfgram
