#include "surfgram/input/block_mean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace surfgram;

namespace {

TEST(BlockMean, Shapes) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  struct Case {
    long long rows, cols;
    long long row_block, col_block;
    int out_rows, out_cols;
  } cases[] = {
      {1000, 999, 1, 1, 1000, 999},  // the largest grid as it is
      {1001, 999, 2, 1, 501, 999},
      {1000, 1000, 1, 2, 1000, 500},
      {3601, 3601, 4, 4, 901, 901},
      {5000, 5000, 5, 6, 1000, 834},
      {2, 1000000, 1, 1002, 2, 999},  // 998 whole blocks and a last one of 4 columns
      {0, 0, 1, 1, 0, 0},
      // The largest sizes a header can give: no overflow in the rounding up.
      {kMax, kMax, 9223372036854776, 9232604641496273, 1000, 999},
      {kMax, 0, 9223372036854776, 1, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    const BlockShape s = block_shape(c.rows, c.cols);
    EXPECT_EQ(s.row_block, c.row_block);
    EXPECT_EQ(s.col_block, c.col_block);
    EXPECT_EQ(s.out_rows, c.out_rows);
    EXPECT_EQ(s.out_cols, c.out_cols);
    EXPECT_EQ(s.reduced(), c.row_block > 1 || c.col_block > 1);
  }
  EXPECT_EQ(block_note(block_shape(3601, 3601)),
            " (3601 rows x 3601 columns averaged in blocks of 4 x 4 to 901 x 901)\n");
}

// A 5 x 5 source in blocks of 2 x 2: uneven last blocks, missing values, a
// block of only missing values, and the order of the sums.
TEST(BlockMean, Means) {
  const float N = NAN;
  const std::vector<std::vector<double>> source = {
      {1, 2, 3, 4, 5}, {3, 4, N, N, 6}, {1e16, 1, N, N, 7}, {-1e16, 0, N, N, 8}, {9, 10, 11, N, 12},
  };
  BlockShape shape;
  shape.rows = shape.cols = 5;
  shape.row_block = shape.col_block = 2;
  shape.out_rows = shape.out_cols = 3;
  auto grid = std::make_unique<Grid>();
  BlockMean mean(shape, *grid);
  for (const auto& row : source) {
    for (double v : row) mean.add(v);
    mean.end_row();
  }
  mean.finish();
  EXPECT_EQ(mean.rows_done(), 3);
  const std::vector<std::vector<float>> want = {
      {2.5f, 3.5f, 5.5f},
      {0.0f, N, 7.5f},  // 1e16 + 1 - 1e16 + 0, summed row by row, is 0
      {9.5f, 11, 12},
  };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
      if (std::isnan(want[i][j])) {
        EXPECT_TRUE(std::isnan(grid->matrix[i][j]));
      } else {
        EXPECT_EQ(grid->matrix[i][j], want[i][j]);
      }
    }
  }
  EXPECT_EQ(grid->zmin, 0.0f);
  EXPECT_EQ(grid->zmax, 12.0f);
}

// The mean is rounded to float once, from the double sum.
TEST(BlockMean, RoundedOnce) {
  EXPECT_EQ(block_cell_mean(1.0 + 1e-8, 1), 1.0f);
  EXPECT_EQ(block_cell_mean(0.1 + 0.2, 3), static_cast<float>((0.1 + 0.2) / 3));
  EXPECT_TRUE(std::isnan(block_cell_mean(0, 0)));
}

}  // namespace
