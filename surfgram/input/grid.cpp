#include "surfgram/grid.h"

#include <cstring>

namespace surfgram {

void Grid::reset() {
  std::memset(matrix, 0, sizeof matrix);
  nrows = 0;
  ncols = 0;
  clear_range();
}

}  // namespace surfgram
