/*
 * Checks the line elements that write_wire_frame produces for a grid, from exact text to general
 * coverage. A 2 x 2 grid is compared with literal output, a 3 x 3 grid with a table of segments in
 * order, and several sizes are checked for drawing each grid edge once. The expected positions
 * come from a PlotSpace built from the same grid and settings as the one given to the writer, so
 * the later tests check order, nudges and coverage and leave the scaling to the literal example.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "surfgram/scene/wire_frame.h"
#include "tests/scene_test_util.h"

using namespace surfgram;
using namespace surfgram::testing;

namespace {

std::string wire_frame(const Grid& grid, const PlotSettings& settings) {
  const PlotSpace space = make_plot_space(grid, settings);
  return scene_text([&](SceneOutput& out) { write_wire_frame(out, grid, space, settings); });
}

TEST(WireFrame, TwoByTwoExample) {
  // The nudged 49.9501 + 0.1 is rounded to float before printing: 50.05,
  // not 50.0501.
  auto grid = make_grid({{0, 1}, {2, 3}});
  // Begins with the quote that closes z2, which is why each piece before it ends inside an open
  // attribute.
  const std::string tail = "\" t1=\"0.0\" t2=\"1e9\"   r=\"0\" g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n";
  EXPECT_EQ(wire_frame(*grid, PlotSettings{}),
            "<drawline x1=\"-49.9501\" y1=\"-49.9833\" z1=\"50.05\" "
            "x2=\"-49.8501\" y2=\"16.6611\" z2=\"-49.9501" +
                tail +
                "<drawline x1=\"-49.8501\" y1=\"16.6611\" z1=\"-49.9501\" "
                "x2=\"49.9501\" y2=\"49.9833\" z2=\"-49.8501" +
                tail +
                "<drawline x1=\"49.9501\" y1=\"49.9833\" z1=\"-49.8501\" "
                "x2=\"49.9501\" y2=\"-16.6611\" z2=\"50.05" +
                tail +
                "<drawline x1=\"49.9501\" y1=\"-16.6611\" z1=\"50.05\" "
                "x2=\"-49.9501\" y2=\"-49.9833\" z2=\"50.05" +
                tail);
}

// One end of a segment: a grid point and the axis its 0.1 nudge is on.
struct End {
  int r, c;
  char nudge;  // 'x' or 'z'
};

// Builds one end's three attributes, with n as the digit in their names. Only x or z is nudged; y
// stays the plain height of the value.
std::string end_text(const Grid& grid, const PlotSpace& space, End e, char n) {
  const float x = space.column_x(e.c);
  const float z = space.row_z(e.r);
  // The sum is taken in double and then narrowed to float, because the printed text has to match
  // digit for digit.
  const float nx = e.nudge == 'x' ? static_cast<float>(static_cast<double>(x) + 0.1) : x;
  const float nz = e.nudge == 'z' ? static_cast<float>(static_cast<double>(z) + 0.1) : z;
  return std::string("x") + n + "=\"" + g(nx) + "\" y" + n + "=\"" + g(space.value_y(grid.matrix[e.r][e.c])) +
         "\" z" + n + "=\"" + g(nz) + "\"";
}

TEST(WireFrame, ThreeByThreeSegmentOrder) {
  // Edges shared with an earlier cell are left out: cell (0, 1) has no segment 1 because segment 3
  // of cell (0, 0) already joins (1, 1) and (0, 1).
  const std::pair<End, End> kSegments[] = {
      // cell (0, 0): segments 1 to 4
      {{0, 0, 'z'}, {1, 0, 'x'}},
      {{1, 0, 'x'}, {1, 1, 'z'}},
      {{1, 1, 'z'}, {0, 1, 'z'}},
      {{0, 1, 'z'}, {0, 0, 'z'}},
      // cell (0, 1): segments 2 to 4
      {{1, 1, 'x'}, {1, 2, 'z'}},
      {{1, 2, 'z'}, {0, 2, 'z'}},
      {{0, 2, 'z'}, {0, 1, 'z'}},
      // cell (1, 0): segments 1 to 3
      {{1, 0, 'z'}, {2, 0, 'x'}},
      {{2, 0, 'x'}, {2, 1, 'z'}},
      {{2, 1, 'z'}, {1, 1, 'z'}},
      // cell (1, 1): segments 2 and 3
      {{2, 1, 'x'}, {2, 2, 'z'}},
      {{2, 2, 'z'}, {1, 2, 'z'}},
  };
  // Distinct values give each point its own height, so a swapped point shows in y as well.
  auto grid = make_grid({{0, 1, 4}, {9, 16, 25}, {36, 49, 64}});
  const PlotSettings settings;
  const PlotSpace space = make_plot_space(*grid, settings);
  const auto lines = lines_of(wire_frame(*grid, settings));
  // Must stop the test on a mismatch, since the loop indexes kSegments by line number.
  ASSERT_EQ(lines.size(), std::size(kSegments));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "segment " << k);
    const auto& [from, to] = kSegments[k];
    EXPECT_EQ(lines[k], "<drawline " + end_text(*grid, space, from, '1') + " " + end_text(*grid, space, to, '2') +
                            " t1=\"0.0\" t2=\"1e9\"   r=\"0\" g=\"0\" b=\"0.3\" thick=\"1.0\"/>");
  }
}

// Every grid edge exactly once. The cells of a numbered grid have distinct
// values, so a segment's scene y values name its grid points.
TEST(WireFrame, EveryEdgeOnce) {
  // Unequal sides in both directions expose a mix-up of rows and columns.
  const std::pair<int, int> kSizes[] = {{2, 2}, {3, 3}, {3, 4}, {4, 3}, {2, 6}, {6, 5}};
  for (auto [nrows, ncols] : kSizes) {
    SCOPED_TRACE(::testing::Message() << nrows << " x " << ncols);
    auto grid = make_numbered_grid(nrows, ncols);
    const PlotSettings settings;
    const PlotSpace space = make_plot_space(*grid, settings);
    std::map<std::string, int> point_of_y;
    for (int r = 0; r < nrows; ++r) {
      for (int c = 0; c < ncols; ++c) point_of_y[g(space.value_y(grid->matrix[r][c]))] = r * ncols + c;
    }
    // Two points with the same printed y would share one map entry and make the lookups below
    // ambiguous.
    ASSERT_EQ(point_of_y.size(), static_cast<std::size_t>(nrows * ncols));

    std::set<std::pair<int, int>> edges;
    const auto lines = lines_of(wire_frame(*grid, settings));
    for (const std::string& line : lines) {
      int a = point_of_y.at(attribute(line, "y1"));
      int b = point_of_y.at(attribute(line, "y2"));
      // With 4 columns, points 5 and 9 differ by one row and pass; 3 and 4 are a row end and the
      // next row's start, so they give 1 + 3 and fail.
      const int dr = std::abs(a / ncols - b / ncols), dc = std::abs(a % ncols - b % ncols);
      EXPECT_EQ(dr + dc, 1) << "not neighbours: " << line;
      // Ordering the pair makes an edge drawn backwards count as a repeat.
      EXPECT_TRUE(edges.insert({std::min(a, b), std::max(a, b)}).second) << "again: " << line;
    }
    // With neighbours only and no repeats, the full count means no edge is missing; 3 x 4 gives 2
    // * 4 + 3 * 3 = 17.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>((nrows - 1) * ncols + nrows * (ncols - 1)));
  }
}

TEST(WireFrame, OffWritesNothingAndRainbowDoesNotMatter) {
  auto grid = make_grid({{0, 1}, {2, 3}});
  PlotSettings settings;
  const std::string with_rainbow = wire_frame(*grid, settings);
  settings.rainbow = false;
  EXPECT_EQ(wire_frame(*grid, settings), with_rainbow);
  settings.wireframe = false;
  EXPECT_EQ(wire_frame(*grid, settings), "");
}

}  // namespace
