// What the command line says about reading the input, and what a read
// reports besides the grid.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace surfgram {

// The first data line of a grid-layout file.
enum class HeaderChoice {
  kDetect,  // skipped when it holds no number, or exactly 0, 1, ..., C-1
  kSkip,    // -header: always skipped
  kRead,    // -noheader: always data
};

struct ReadOptions {
  bool grid = false;  // -grid: the grid layout whatever the file's name
  bool xyz = false;   // -xyz: x y z points whatever the file's name
  HeaderChoice header = HeaderChoice::kDetect;
  // Rasters: the band, counted from 1 (0: the first); -slice gives the same
  // number as the 2-D slice of a variable of more dimensions.
  int band = 0;
  bool band_as_slice = false;
  std::string variable;  // -var: the variable of a NetCDF or HDF5 file
  // -rownames: the first field of every row of a grid-layout file is the
  // row's name or coordinate, whatever the first line is.
  bool row_names = false;
  std::optional<std::string> array;  // -array: the array of a .npz archive to read
};

struct ReadResult {
  std::string error;               // empty on success, else one line with its line end
  std::vector<std::string> notes;  // lines for after the progress line, each with its line end
  std::string hint;                // after a failed plain-layout read: a line suggesting -grid
};

}  // namespace surfgram
