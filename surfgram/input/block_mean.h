// Grids larger than the value grid, reduced by block means: rows are taken
// in blocks of ceil(R / 1000), columns in blocks of ceil(C / 999), and each
// cell of the result is the mean of the block's values that are not missing.
#pragma once

#include <string>
#include <vector>

#include "surfgram/grid.h"
#include "surfgram/read_options.h"

namespace surfgram {

// The most rows and columns the value grid takes from a file that is not in
// the plain or indexed layout.
inline constexpr long long kMaxGridRows = MAX_POINTS;
inline constexpr long long kMaxGridColumns = MAX_POINTS - 1;

// How a rows x cols source maps onto the value grid.
struct BlockShape {
  long long rows = 0, cols = 0;  // the source
  long long row_block = 1, col_block = 1;
  int out_rows = 0, out_cols = 0;  // the result
  bool reduced() const { return row_block > 1 || col_block > 1; }
};

// rows and cols at least 0, up to the largest long long.
BlockShape block_shape(long long rows, long long cols);

// The line printed after the progress line for a reduced grid, with its line
// end: " (3601 rows x 3601 columns averaged in blocks of 4 x 4 to 901 x 901)".
std::string block_note(const BlockShape& shape);

// After a read of the source: the result's counts in grid and, for a
// reduced grid, the note in result.
void set_read_counts(const BlockShape& shape, Grid& grid, ReadResult& result);

// The mean of count values summed to sum, rounded to float once; the missing
// value (NaN) when count is 0.
float block_cell_mean(double sum, long long count);

// The means of a source read row by row, top to bottom, each row left to
// right. Each cell's values are summed in double precision in that order;
// only the sums of the row block under way are held.
class BlockMean {
 public:
  // Fills grid.matrix row by row; the caller sets the counts.
  BlockMean(const BlockShape& shape, Grid& grid);

  // The next value of the current row (at most cols of them); NaN is a
  // missing value.
  void add(double v) {
    if (v == v) {
      sum_[out_col_] += v;
      ++count_[out_col_];
    }
    if (++in_block_ == shape_.col_block) {
      in_block_ = 0;
      ++out_col_;
    }
  }

  // After the last value of each row (exactly cols values).
  void end_row();

  // A whole row of cols values at once, then its end: the same sums, in the
  // same order, as add() of each value and end_row(). Only at the start of
  // a row.
  void add_row(const double* values);

  // After the last row: a last, partial row block gets its means.
  void finish();

  // Rows of the result filled so far.
  int rows_done() const { return out_row_; }

 private:
  void flush_row_block();

  BlockShape shape_;
  Grid& grid_;
  std::vector<double> sum_;
  std::vector<long long> count_;
  long long in_block_ = 0;       // values of the current column block so far
  int out_col_ = 0;              // the column block under way
  long long rows_in_block_ = 0;  // source rows of the current row block so far
  int out_row_ = 0;
};

}  // namespace surfgram
