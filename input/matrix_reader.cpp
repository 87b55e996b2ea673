/*
 * Holds the one grid of the process, built on first use.
 */
#include "input/matrix_reader.h"

#include <cstring>

namespace surfgram {

void Grid::reset() {
  std::memset(matrix, 0, sizeof matrix);
  nrows = 0;
  ncols = 0;
  zmin = 9e19f;
  zmax = -9e19f;
}

// Static storage keeps the grid's 4,000,000 bytes of cells off the stack.
Grid& the_grid() {
  static Grid grid;
  return grid;
}

std::string read_matrix_text(std::string_view text, Grid& grid) {
  (void)text, (void)grid;
  return "TODO\n";
}

std::string read_file(const std::string& path, Grid& grid) {
  (void)path, (void)grid;
  return "TODO\n";
}

}  // namespace surfgram
