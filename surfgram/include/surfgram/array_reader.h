// A grid of values that is already in memory, as an array library holds
// one (NumPy's strided arrays, and what pandas and xarray hand out), read
// in place into a Grid with the same conversions, checks, messages and
// block means as an .npy file of the same values.
#pragma once

#include <string>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

struct ArrayValues {
  int dimensions = 2;          // only 2 can be plotted
  std::string type;            // as an .npy header gives it: "<f8", ">i2", "|b1", ...
  const void* data = nullptr;  // the value of row 0, column 0
  long long rows = 0, cols = 0;
  long long row_step = 0, col_step = 0;  // bytes from a value to the next row's, column's (any sign)
  // Missing values besides NaN, or null: one byte per value, not 0 where
  // the value is missing; its steps as the values'.
  const void* mask = nullptr;
  long long mask_row_step = 0, mask_col_step = 0;
};

// Reads the values into grid (freshly reset) as read_npy_file reads an .npy
// file of them: row i of the array is matrix[i], each value rounded to
// single precision once, NaN and masked values missing; an infinite value
// is an error; more than 1000 rows or 999 columns are reduced by block
// means, with the note that says so. name stands for the array in messages.
// An array of fewer than 2 rows or columns gives the counts and no values.
ReadResult read_array(const ArrayValues& array, const std::string& name, Grid& grid);

}  // namespace surfgram
