/*
 * Shrinks a table that exceeds the grid's limits by averaging rectangular blocks of its values.
 * block_shape() chooses the block sizes, and BlockMean keeps one running sum and count per output
 * column, writing a grid row each time row_block input rows have ended. finish() has to follow the
 * last row, because a shorter last block is until then only in the sums.
 */
#include "surfgram/input/block_mean.h"

#include <algorithm>
#include <limits>

namespace surfgram {

namespace {

// a / b rounded up, for a >= 0 and b > 0; without a + b - 1, which overflows
// for a near the top of the range.
long long ceil_div(long long a, long long b) { return a / b + (a % b != 0); }

}  // namespace

BlockShape block_shape(long long rows, long long cols) {
  BlockShape s;
  s.rows = rows;
  s.cols = cols;
  // Rounding up gives the smallest block that brings the count within the limit: one row too many
  // already makes blocks of 2.
  s.row_block = rows > kMaxGridRows ? ceil_div(rows, kMaxGridRows) : 1;
  s.col_block = cols > kMaxGridColumns ? ceil_div(cols, kMaxGridColumns) : 1;
  s.out_rows = static_cast<int>(ceil_div(rows, s.row_block));
  s.out_cols = static_cast<int>(ceil_div(cols, s.col_block));
  return s;
}

std::string block_note(const BlockShape& s) {
  return " (" + std::to_string(s.rows) + " rows x " + std::to_string(s.cols) + " columns averaged in blocks of " +
         std::to_string(s.row_block) + " x " + std::to_string(s.col_block) + " to " + std::to_string(s.out_rows) +
         " x " + std::to_string(s.out_cols) + ")\n";
}

void set_read_counts(const BlockShape& shape, Grid& grid, ReadResult& result) {
  grid.nrows = shape.out_rows;
  grid.ncols = shape.out_cols;
  if (shape.reduced()) result.notes.push_back(block_note(shape));
}

float block_cell_mean(double sum, long long count) {
  // A block without values stays missing instead of dividing by zero; one holding 1, NaN and 3 has
  // count 2 and mean 2.
  if (count == 0) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(sum / static_cast<double>(count));
}

BlockMean::BlockMean(const BlockShape& shape, Grid& grid)
    : shape_(shape),
      grid_(grid),
      sum_(static_cast<std::size_t>(shape.out_cols), 0.0),
      count_(static_cast<std::size_t>(shape.out_cols), 0) {}

void BlockMean::end_row() {
  in_block_ = 0;
  out_col_ = 0;
  if (++rows_in_block_ == shape_.row_block) flush_row_block();
}

void BlockMean::add_row(const double* values) {
  for (int J = 0; J < shape_.out_cols; ++J) {
    // The last block may be narrower: 10 columns in blocks of 4 give 0 to 3, 4 to 7 and 8 to 9.
    const long long j0 = J * shape_.col_block, j1 = std::min(shape_.cols, j0 + shape_.col_block);
    double sum = sum_[static_cast<std::size_t>(J)];
    long long count = count_[static_cast<std::size_t>(J)];
    for (long long j = j0; j < j1; ++j) {
      // Only a NaN differs from itself, so missing values enter neither sum nor count.
      if (values[j] == values[j]) {
        sum += values[j];
        ++count;
      }
    }
    sum_[static_cast<std::size_t>(J)] = sum;
    count_[static_cast<std::size_t>(J)] = count;
  }
  end_row();
}

void BlockMean::finish() {
  // Without the test, a row count that divides evenly would add a row of NaN.
  if (rows_in_block_ > 0) flush_row_block();
}

void BlockMean::flush_row_block() {
  if (out_row_ < MAX_POINTS) {
    float* row = grid_.matrix[out_row_];
    for (int j = 0; j < shape_.out_cols; ++j) {
      row[j] = block_cell_mean(sum_[static_cast<std::size_t>(j)], count_[static_cast<std::size_t>(j)]);
      grid_.widen(row[j]);
    }
  }
  ++out_row_;
  rows_in_block_ = 0;
  std::fill(sum_.begin(), sum_.end(), 0.0);
  std::fill(count_.begin(), count_.end(), 0);
}

}  // namespace surfgram
