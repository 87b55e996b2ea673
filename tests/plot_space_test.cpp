/*
 * Checks how a grid is placed in the scene: the scale and shift of each axis, forced and
 * logarithmic value ranges, the scene header and coordinates read from the file. apply_log_scale
 * and force_value_range change the grid in place, so the tests build a new grid where they need
 * the original values. For a logarithmic axis the logarithms come first and the forced range after
 * them.
 */
#include "surfgram/plot_space.h"

#include <gtest/gtest.h>

#include <cmath>

#include "surfgram/scene/header.h"
#include "tests/scene_test_util.h"

using namespace surfgram;

namespace {

using surfgram::testing::make_grid;

TEST(PlotSpace, FactorsInSinglePrecision) {
  auto g = make_grid({{0, 1}, {2, 3}});
  PlotSettings s;
  PlotSpace p = make_plot_space(*g, s);
  EXPECT_EQ(p.column_max, 1.0f);
  EXPECT_EQ(p.row_max, 1.0f);
  // The last column index is 1, and 0.001 is added before dividing. The division is done in double
  // and rounded to float once, so the comparison can be exact.
  EXPECT_EQ(p.column_scale, static_cast<float>(100.0 / 1.001));
  EXPECT_EQ(p.row_scale, -p.column_scale);
  EXPECT_EQ(p.value_scale, static_cast<float>(100.0 / 3.001));
  EXPECT_EQ(p.column_shift, -0.5f);
  EXPECT_EQ(p.value_shift, -1.5f);
  // Index 0 plus the shift of -0.5, times the scale of about 99.9, gives about -49.95.
  EXPECT_EQ(p.column_x(0), static_cast<float>(-0.5 * p.column_scale));

  s.bar_graph = BarKind::kUnknown;  // any kind but none widens the extents
  s.xdir = -1;
  p = make_plot_space(*g, s);
  // Two columns now span 2 instead of 1, so the shift becomes -1; xdir turns only the sign of the
  // scale.
  EXPECT_EQ(p.column_max, 2.0f);
  EXPECT_EQ(p.column_scale, static_cast<float>(-100.0 / 2.001));
  EXPECT_EQ(p.column_shift, -1.0f);
}

TEST(PlotSpace, ForcedRangeClamps) {
  auto g = make_grid({{-3, 0, 2}, {9, 5, std::nanf("")}});
  PlotSettings s;
  s.zrange = GivenRange{0, 5};
  force_value_range(*g, s);
  EXPECT_EQ(g->zmin, 0.0f);
  EXPECT_EQ(g->zmax, 5.0f);
  EXPECT_EQ(g->matrix[0][0], 0.0f);
  EXPECT_EQ(g->matrix[0][2], 2.0f);
  EXPECT_EQ(g->matrix[1][0], 5.0f);
  // Clamping passes a missing value by; it must not turn into a range end.
  EXPECT_TRUE(std::isnan(g->matrix[1][2]));

  // Equal given values leave the data range alone.
  g = make_grid({{-3, 0}, {2, 9}});
  s.zrange = GivenRange{5, 5};
  force_value_range(*g, s);
  EXPECT_EQ(g->zmin, -3.0f);
  EXPECT_EQ(g->matrix[1][1], 9.0f);
}

TEST(PlotSpace, LogScaleLeavesOutValuesAtOrBelowZero) {
  const float nan = std::nanf("");
  auto g = make_grid({{100, 0, 0.01f}, {-5, nan, 1000}});
  EXPECT_EQ(apply_log_scale(*g), 2);  // 0 and -5; the NaN was missing already
  EXPECT_EQ(g->matrix[0][0], 2.0f);
  EXPECT_TRUE(std::isnan(g->matrix[0][1]));
  // 0.01f is not exactly 0.01, so the expected value is derived from the float itself rather than
  // written as -2.
  EXPECT_EQ(g->matrix[0][2], static_cast<float>(std::log10(static_cast<double>(0.01f))));
  EXPECT_TRUE(std::isnan(g->matrix[1][0]));
  EXPECT_TRUE(std::isnan(g->matrix[1][1]));
  EXPECT_EQ(g->matrix[1][2], 3.0f);
  EXPECT_EQ(g->zmin, g->matrix[0][2]);
  EXPECT_EQ(g->zmax, 3.0f);

  // A forced range is given in values and forced in logarithms.
  PlotSettings s;
  s.logz = true;
  s.zrange = GivenRange{1, 100};
  // The grid already holds logarithms, so 1 to 100 becomes 0 to 2: the value near -2 is raised to
  // 0 and the 3 lowered to 2.
  force_value_range(*g, s);
  EXPECT_EQ(g->zmin, 0.0f);
  EXPECT_EQ(g->zmax, 2.0f);
  EXPECT_EQ(g->matrix[0][2], 0.0f);
  EXPECT_EQ(g->matrix[1][2], 2.0f);

  // Nothing above 0: no range at all.
  g = make_grid({{0, -1}, {-2, 0}});
  EXPECT_EQ(apply_log_scale(*g), 4);
  // Written as a negation so that it holds for reversed limits and for NaN alike.
  EXPECT_FALSE(g->zmin <= g->zmax);
}

TEST(PlotSpace, Header) {
  PlotSettings s;
  std::string text;
  SceneOutput out;
  // The output writes into text, which is declared first and so outlives it; text is read only
  // after commit.
  out.open_memory(&text);
  write_header(out, s);
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(text,
            "<set_camera>\n"
            " <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n"
            " <position x=\"120\" y=\"130\" z=\"140\" />\n"
            " <pointat x=\"0\" y=\"-5\" z=\"0\" />\n"
            "</set_camera>\n"
            "<bgcolor r=\"0.5\" g=\"0.5\" b=\"0.6\"/>\n");
}

}  // namespace

namespace {

// The file's coordinates: falling ones turn the axis round, uneven ones
// give each column (row) its place; a given range or -nocoords leaves the
// axis as the cell numbers have it.
TEST(PlotSpace, CoordinatesPlaceTheCells) {
  auto g = make_grid({{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
  PlotSettings s;
  // The same grid without coordinates, as the measure for the cases below.
  const PlotSpace plain = make_plot_space(*g, s);

  g->columns.coordinates = {10, 20, 30, 40};
  g->rows.coordinates = {36.7, 36.6, 36.5};
  PlotSpace p = make_plot_space(*g, s);
  EXPECT_EQ(p.column_scale, plain.column_scale);
  EXPECT_EQ(p.row_scale, -plain.row_scale);
  EXPECT_TRUE(p.column_places.empty());
  EXPECT_TRUE(p.row_places.empty());

  g->columns.coordinates = {0, 1, 2, 6};
  p = make_plot_space(*g, s);
  // Places are scaled to the index range: 6 goes to the last index, 3, so each coordinate is
  // halved. The outer columns thus stay where they were, and only the inner ones move.
  EXPECT_EQ(p.column_places, (std::vector<double>{0, 0.5, 1, 3}));
  EXPECT_EQ(p.column_x(p.column_at(3)), plain.column_x(3));

  s.yrange = GivenRange{0, 1};
  s.file_axes = false;
  p = make_plot_space(*g, s);
  // The falling row coordinates are still in the grid, yet the sign is the plain one again.
  EXPECT_EQ(p.row_scale, plain.row_scale);
  EXPECT_TRUE(p.column_places.empty());
}

}  // namespace
