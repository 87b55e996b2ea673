/*
 * Clears a grid in place, leaving an inverted, empty value range.
 */
#include "input/matrix.h"

#include <cstring>

namespace surfgram {

void Grid::reset() {
  std::memset(matrix, 0, sizeof matrix);
  nrows = 0;
  ncols = 0;
  zmin = 9e19f;
  zmax = -9e19f;
}

}  // namespace surfgram
