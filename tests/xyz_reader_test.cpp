// x y z points: the lattice their x and y values make, its holes, the
// points off it, and the same scene as the table of the same coordinates
// and values.
#include "surfgram/input/xyz_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "surfgram/input_reader.h"
#include "surfgram/scene_writer.h"
#include "tests/scene_test_util.h"

using namespace surfgram;

namespace {

// The table of every case below that reads: x 0, 0.5, 2 over y 10, 20.
constexpr const char* kTable =
    ",0,0.5,2\n"
    "10,1,2,3\n"
    "20,4,5,6\n";

std::string scene_of(const Grid& grid) {
  return surfgram::testing::scene_text([&](SceneOutput& out) { write_scene(out, grid, PlotSettings{}); });
}

TEST(XyzReader, ReadsAsTheTableOfTheSameCoordinatesAndValues) {
  const char* cases[] = {
      // Scan lines, x fastest.
      "0 10 1\n0.5 10 2\n2 10 3\n\n0 20 4\n0.5 20 5\n2 20 6\n",
      // Scan lines, y fastest, tabs, CRLF, a comment.
      "# x y z\r\n0\t10\t1\r\n0\t20\t4\r\n\r\n0.5\t10\t2\r\n0.5\t20\t5\r\n\r\n2\t10\t3\r\n2\t20\t6\r\n",
      // Points in any order, commas, as numbers written otherwise.
      "0.5,10,2\n2,20,6\n0,20,4\n2.0,10,3\n5e-1,20,5\n0,1e1,1\n",
  };
  auto table = std::make_unique<Grid>();
  ASSERT_EQ(read_input_bytes(kTable, "t.csv", {}, *table).error, "");
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto points = std::make_unique<Grid>();
    const ReadResult r = read_input_bytes(text, "p.xyz", {}, *points);
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(points->same_as(*table));
    EXPECT_TRUE(scene_of(*points) == scene_of(*table));
  }
}

TEST(XyzReader, LatticesAndHoles) {
  struct Case {
    const char* text;
    int rows, cols;
    std::vector<double> x, y;
    int holes;  // cells of the missing value
    const char* note;
  } cases[] = {
      // Falling x as the file gives it; y unevenly stepped.
      {"3 1 0\n2 1 0\n1 1 0\n\n3 5 0\n2 5 0\n1 5 0\n",
       2,
       3,
       {3, 2, 1},
       {1, 5},
       0,
       " (x y z points on a lattice of 3 x by 2 y values: x coordinates 3 to 1, y coordinates 1 to 5)\n"},
      // Out of order: rising.
      {"2 1 0\n1 5 0\n2 5 0\n1 1 0\n3 1 0\n3 5 0\n", 2, 3, {1, 2, 3}, {1, 5}, 0, nullptr},
      // A lattice point left out, and one given as nan.
      {"1 1 0\n2 1 0\n3 1 nan\n1 2 0\n3 2 0\n1 3 0\n2 3 0\n3 3 0\n",
       3,
       3,
       {1, 2, 3},
       {1, 2, 3},
       2,
       " (x y z points on a lattice of 3 x by 3 y values: x coordinates 1 to 3, y coordinates 1 to 3, 1 hole)\n"},
      // Cell numbers for coordinates: no coordinates on the axes.
      {"0 0 1\n1 0 1\n0 1 1\n1 1 1\n", 2, 2, {}, {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = std::make_unique<Grid>();
    const ReadResult r = read_xyz_text(c.text, "p", {}, *grid);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(grid->nrows, c.rows);
    EXPECT_EQ(grid->ncols, c.cols);
    EXPECT_EQ(grid->columns.coordinates, c.x);
    EXPECT_EQ(grid->rows.coordinates, c.y);
    int holes = 0;
    for (int i = 0; i < grid->nrows; ++i)
      for (int j = 0; j < grid->ncols; ++j) holes += std::isnan(grid->matrix[i][j]) ? 1 : 0;
    EXPECT_EQ(holes, c.holes);
    if (c.note != nullptr) {
      EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
    }
  }
}

TEST(XyzReader, AFirstLineOfNamesNamesTheAxes) {
  auto grid = std::make_unique<Grid>();
  ASSERT_EQ(read_xyz_text("lon,lat,\"t\"\n1,5,0\n2,5,0\n1,6,0\n2,6,0\n", "p", {}, *grid).error, "");
  EXPECT_EQ(grid->columns.name, "lon");
  EXPECT_EQ(grid->rows.name, "lat");
  EXPECT_EQ(grid->nrows, 2);
}

TEST(XyzReader, PointsOffTheLatticeAreErrorsThatNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"1 1 0\n2 1 0\n1 2 0\n2 2 0\n1.5 2 0\n",
       "Error: Line 5 is off the lattice of the x y z points: no other point has x 1.5.\n"},
      {"1 1 0\n2 1 0\n1 2 0\n2 2.01 0\n",
       "Error: Line 3 is off the lattice of the x y z points: no other point has y 2.\n"},
      {"1 1 0\n2 1 0\n1 2 0\n2 2 0\n\n2 1 7\n", "Error: Line 6 gives the point x 2, y 1 again (line 2).\n"},
      {"1 1 0\n2 1 0 4\n", "Error: Line 2 of 'p' holds 4 fields, not the 3 of an x y z point.\n"},
      {"1 1 0\n2 x 0\n", "Error: Bad coordinate 'x' (line 2).\n"},
      {"1 1 0\n2 1 y\n", "Error: Bad value 'y' (line 2).\n"},
      {"# nothing\n\n", "Error: No data in 'p'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = std::make_unique<Grid>();
    EXPECT_EQ(read_xyz_text(c.text, "p", {}, *grid).error, c.error);
  }
}

TEST(XyzReader, LargeLatticesAreReducedByBlockMeans) {
  std::string text;
  for (int y = 0; y < 1500; ++y)
    for (int x = 0; x < 3; ++x)
      text += std::to_string(x) + " " + std::to_string(2 * y) + " " + std::to_string(2 * y) + "\n";
  auto grid = std::make_unique<Grid>();
  const ReadResult r = read_xyz_text(text, "p", {}, *grid);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(grid->nrows, 750);
  EXPECT_EQ(grid->ncols, 3);
  EXPECT_EQ(grid->matrix[0][0], 1.0f);
  ASSERT_EQ(grid->rows.coordinates.size(), 750u);
  EXPECT_EQ(grid->rows.coordinates[1], 5.0);
  EXPECT_EQ(r.notes[0], " (1500 rows x 3 columns averaged in blocks of 2 x 1 to 750 x 3)\n");
}

TEST(XyzReader, ScanLinesKnownByTheirContent) {
  struct Case {
    const char* text;
    bool complete;
    bool xyz;
  } cases[] = {
      {"0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n", true, true},
      {"0 0 1\n1 0 1\n\n\n0 1 1\n1 1 1\n\n", true, true},
      {"# t\n0,0,1\n1,0,1\n\n0,1,1\n1,1,1\n", true, true},
      {"x y z\n0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n", true, true},
      {"0 0 1\nx y z\n1 0 1\n\n0 1 1\n1 1 1\n", true, false},
      // The last block cut by the end of the start.
      {"0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n\n0 2 1\n1 2", false, true},
      {"0 0 1\n1 0 1\n\n0 1 1\n", true, false},       // blocks of unequal length
      {"0 0 1\n1 0 1\n0 1 1\n1 1 1\n", true, false},  // one block
      {"0 0 1 2\n1 0 1 2\n\n0 1 1 2\n1 1 1 2\n", true, false},
      {"0 0 1\n1 0 x\n\n0 1 1\n1 1 1\n", true, false},
      {"0 0 1\n\n0 1 1\n", true, false},  // blocks of one line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(looks_like_xyz_scan_lines(c.text, c.complete), c.xyz);
  }
}

// Read in the grid layout, a file of x y z points gets a note that names
// -xyz; a table of three columns that is no lattice gets none.
TEST(XyzReader, AThreeColumnGridOfPointsSaysSo) {
  ReadOptions grid_option;
  grid_option.grid = true;
  struct Case {
    const char* name;
    const char* text;
    bool note;
  } cases[] = {
      {"p.dat", "0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n", true},
      {"p.csv", "x,y,z\n0,0,1\n1,0,1\n0,1,1\n1,1,1\n", true},
      {"p.csv", "1,2,3\n4,5,6\n7,8,9\n1,3,5\n", false},
      {"p.csv", "0,0,1,1\n1,0,1,1\n0,1,1,1\n1,1,1,1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = std::make_unique<Grid>();
    const ReadResult r = read_input_bytes(c.text, c.name, grid_option, *grid);
    ASSERT_EQ(r.error, "");
    const std::string note =
        " (three numbers a line, as x y z points on a lattice of 2 x 2: -xyz reads them so)\n";
    EXPECT_EQ(!r.notes.empty() && r.notes.back() == note, c.note);
  }
}

}  // namespace
