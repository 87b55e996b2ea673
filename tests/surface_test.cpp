/*
 * Compares the scene text of the surface writers, character by character, with expected lines. A
 * test builds a small grid, runs a writer through scene_text and either matches the whole result
 * or splits it with lines_of and checks single lines. Expected corners come from a PlotSpace made
 * from the same grid and settings as the block under test, so those checks cover order and layout,
 * while the literal coordinates in the first test pin the numbers themselves.
 */
#include <gtest/gtest.h>

#include "surfgram/scene/surface.h"
#include "tests/scene_test_util.h"

using namespace surfgram;
using namespace surfgram::testing;

namespace {

// Builds its own PlotSpace from the arguments, so a caller that also needs expected coordinates
// must make one from the same grid and settings. The colour notes are dropped; no test here looks
// at them.
std::string surface_block(const Grid& grid, const PlotSettings& settings) {
  const PlotSpace space = make_plot_space(grid, settings);
  std::vector<ColorNote> notes;
  return scene_text([&](SceneOutput& out) { write_surface_definition(out, grid, space, settings, notes); });
}

// The quad text of the corners (r, c) in the given order, each corner at
// column_x(c), Y(matrix[r][c]), Z(r).
std::string quad(const Grid& grid, const PlotSpace& space, std::vector<std::pair<int, int>> corners) {
  // The spaces before each vertex and before the closing tag are part of the compared text. There
  // is no line end, because lines_of strips it from the other side.
  std::string text = "<quad>";
  for (auto [r, c] : corners) {
    text += " <vrt x=\"" + g(space.column_x(c)) + "\" y=\"" + g(space.value_y(grid.matrix[r][c])) + "\" z=\"" +
            g(space.row_z(r)) + "\"/>";
  }
  return text + " </quad>";
}

// The values 0 to 3 are evenly spaced in y: 99.9666 / 3 = 33.3222, so value 1 lies at -49.9833 +
// 33.3222 = -16.6611. The cell's colour comes from its mean, 1.5, the middle of the range.
TEST(Surface, TwoByTwoExample) {
  auto grid = make_grid({{0, 1}, {2, 3}});
  EXPECT_EQ(surface_block(*grid, PlotSettings{}),
            "<def_obj kind=\"plot3d\">\n"
            "<col r=\"0.3\" g=\"0.5\" b=\"0.3\" t=\"1\"/>\n"
            "<col r=\"0.111111\" g=\"0.888889\" b=\"0\" t=\"1\"/>\n"
            "<quad> <vrt x=\"-49.9501\" y=\"-49.9833\" z=\"49.9501\"/>"
            " <vrt x=\"49.9501\" y=\"-16.6611\" z=\"49.9501\"/>"
            " <vrt x=\"49.9501\" y=\"49.9833\" z=\"-49.9501\"/>"
            " <vrt x=\"-49.9501\" y=\"16.6611\" z=\"-49.9501\"/> </quad>\n"
            "<col r=\"0.0\" g=\"0.0\" b=\"0.1\" t=\"1.0\"/>\n"
            "<quad> <vrt x=\"-49.9501\" y=\"-49.9833\" z=\"49.9501\"/>"
            " <vrt x=\"-49.9501\" y=\"16.6611\" z=\"-49.9501\"/>"
            " <vrt x=\"49.9501\" y=\"49.9833\" z=\"-49.9501\"/>"
            " <vrt x=\"49.9501\" y=\"-16.6611\" z=\"49.9501\"/> </quad>\n"
            "</def_obj>\n\n");
}

struct DirectionCase {
  const char* what;
  float xdir, ydir, zdir;
  // True when xdir * ydir is positive: -revx gives -1 * -1 = 1, the default 1 * -1 = -1. zdir
  // plays no part, which the two -revz rows check.
  bool first_pass_row_step;
};

const DirectionCase kDirections[] = {
    {"default", 1, -1, 1, false},     {"-revx", -1, -1, 1, true},  {"-revy", 1, 1, 1, true},
    {"-revx -revy", -1, 1, 1, false}, {"-revz", 1, -1, -1, false}, {"-revx -revz", -1, -1, -1, true},
};

TEST(Surface, VertexOrderFollowsTheSignOfXdirTimesYdir) {
  // Both orders start at the same corner and go round the cell in opposite directions, so the two
  // passes draw it with opposite windings.
  const std::vector<std::pair<int, int>> row_step = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<std::pair<int, int>> column_step = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const DirectionCase& c : kDirections) {
    SCOPED_TRACE(c.what);
    auto grid = make_grid({{0, 1}, {2, 3}});
    PlotSettings settings;
    settings.xdir = c.xdir;
    settings.ydir = c.ydir;
    settings.zdir = c.zdir;
    // Without the colour line per cell, a one-cell block has seven lines, the last one empty, and
    // its quads are at indexes 2 and 4.
    settings.rainbow = false;
    const PlotSpace space = make_plot_space(*grid, settings);
    const auto lines = lines_of(surface_block(*grid, settings));
    ASSERT_EQ(lines.size(), 7u);
    const auto& first = c.first_pass_row_step ? row_step : column_step;
    const auto& second = c.first_pass_row_step ? column_step : row_step;
    EXPECT_EQ(lines[2], quad(*grid, space, first));
    EXPECT_EQ(lines[4], quad(*grid, space, second));
  }
}

TEST(Surface, ColorsDoNotDependOnTheValueDirection) {
  auto up = make_grid({{0, 1, 5}, {2, 3, 4}});
  auto down = make_grid({{0, 1, 5}, {2, 3, 4}});
  PlotSettings reversed;
  reversed.zdir = -1;
  const auto a = lines_of(surface_block(*up, PlotSettings{}));
  const auto b = lines_of(surface_block(*down, reversed));
  ASSERT_EQ(a.size(), b.size());
  // Only colour lines are compared, since the quads' y coordinates may differ with zdir. The cell
  // means here are 1.5 and 3.25.
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].rfind("<col", 0) == 0) {
      EXPECT_EQ(a[k], b[k]) << "line " << k;
    }
  }
}

struct LayoutCase {
  int nrows, ncols;
  bool rainbow;
};

// 3 x 4 and 4 x 3 would expose swapped rows and columns; 2 x 2 is a single cell.
const LayoutCase kLayouts[] = {
    {2, 2, true}, {2, 2, false}, {3, 4, true}, {3, 4, false}, {4, 3, true}, {5, 2, false},
};

// Every line of the block in order: both passes hold one quad per cell in
// row order, the first pass with its colour line before each quad only with
// rainbow.
TEST(Surface, BlockLayoutAndCellOrder) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(::testing::Message() << c.nrows << " x " << c.ncols << " rainbow " << c.rainbow);
    auto grid = make_numbered_grid(c.nrows, c.ncols);
    PlotSettings settings;
    settings.rainbow = c.rainbow;
    const PlotSpace space = make_plot_space(*grid, settings);
    const auto lines = lines_of(surface_block(*grid, settings));

    std::size_t k = 0;
    // Past the end it yields a marker that equals no expected line, so a short block fails the
    // comparisons instead of reading out of range.
    auto next = [&]() -> std::string { return k < lines.size() ? lines[k++] : "<missing>"; };
    EXPECT_EQ(next(), "<def_obj kind=\"plot3d\">");
    EXPECT_EQ(next(), "<col r=\"0.3\" g=\"0.5\" b=\"0.3\" t=\"1\"/>");
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        EXPECT_EQ(next(), "<col r=\"0.0\" g=\"0.0\" b=\"0.1\" t=\"1.0\"/>");
      }
      for (int i = 0; i + 1 < c.nrows; ++i) {
        for (int j = 0; j + 1 < c.ncols; ++j) {
          if (pass == 0 && c.rainbow) {
            float red, green, blue;
            // In the 3 x 4 grid the first cell holds 0, 1, 16 and 25, mean 10.5, while its
            // diagonals average 12.5 and 8.5, so a colour taken from two opposite corners would
            // show.
            const float mean = (grid->matrix[i][j] + grid->matrix[i][j + 1] + grid->matrix[i + 1][j] +
                                grid->matrix[i + 1][j + 1]) /
                               4;
            color_rainbow(mean, grid->zmin, grid->zmax, red, green, blue);
            EXPECT_EQ(next(), "<col r=\"" + g(red) + "\" g=\"" + g(green) + "\" b=\"" + g(blue) + "\" t=\"1\"/>");
          }
          // Default directions: column-step first, row-step second.
          const std::vector<std::pair<int, int>> column_step = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
          const std::vector<std::pair<int, int>> row_step = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
          EXPECT_EQ(next(), quad(*grid, space, pass == 0 ? column_step : row_step));
        }
      }
    }
    EXPECT_EQ(next(), "</def_obj>");
    EXPECT_EQ(next(), "");
    // Catches surplus lines. A 3 x 4 grid has 6 cells: 2 + 12 + 1 + 6 + 2 = 23 lines with rainbow,
    // 17 without.
    EXPECT_EQ(k, lines.size());
  }
}

TEST(Surface, InstanceLine) {
  EXPECT_EQ(scene_text([](SceneOutput& out) { write_surface_instance(out, PlotSettings{}); }),
            "\n<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" "
            "yang=\"0\" zang=\"0\" />\n\n");
}

// Both writers must leave out even their blank lines.
TEST(Surface, NothingWhenSurfaceIsOff) {
  auto grid = make_grid({{0, 1}, {2, 3}});
  PlotSettings settings;
  settings.surface = false;
  EXPECT_EQ(surface_block(*grid, settings), "");
  EXPECT_EQ(scene_text([&](SceneOutput& out) { write_surface_instance(out, settings); }), "");
}

}  // namespace
