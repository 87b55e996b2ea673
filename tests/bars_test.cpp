/*
 * Checks the bar graph writer by turning small grids into scene text and comparing names, sizes,
 * positions, colours and line order with worked results. The tests take settings from
 * bar_settings(), pass them through bars(), and either compare the whole text or split it with
 * lines_of() and pick out single attributes. The fixed line indexes rest on one layout: for each
 * cell an empty line and a definition, then the object that places the solids, then its instance
 * in the scene. A change to that layout shifts the indexes even where the numbers stay right.
 */
#include <gtest/gtest.h>

#include "surfgram/scene/bars.h"
#include "tests/scene_test_util.h"

using namespace surfgram;
using namespace surfgram::testing;

namespace {

PlotSettings bar_settings(BarKind kind) {
  PlotSettings settings;
  settings.bar_graph = kind;
  settings.surface = false;
  settings.wireframe = false;
  return settings;
}

// The plot space comes from the same grid and settings as the bars, so a changed axis direction
// reaches both. Colour notes are collected because write_bars() takes a list for them, but only
// the scene text is returned.
std::string bars(const Grid& grid, const PlotSettings& settings) {
  const PlotSpace space = make_plot_space(grid, settings);
  std::vector<ColorNote> notes;
  return scene_text([&](SceneOutput& out) { write_bars(out, grid, space, settings, notes); });
}

// The graph instance sits at the origin without rotation, so the bar coordinates in the expected
// texts are also their places in the scene.
const std::string kClose =
    "</def_obj>\n\n"
    "<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" "
    "zang=\"0\" />\n\n";

TEST(Bars, TwoByTwoBoxes) {
  // Extents 2 and 2: every box is 0.5 * 100 / 2.001 wide and long and
  // stands on the centre of its cell; heights run from the floor at -50.
  auto grid = make_grid({{0, 1}, {2, 3}});
  // The value range is widened by 0.001 to 3.001, half of it below the lowest value, so even value
  // 0 gets a solid: 0.0005 * 100 / 3.001 = 0.0166588. Value 1 gives 1.0005 * 100 / 3.001 =
  // 33.3389, and its centre is -50 + 33.3389 / 2 = -33.3306. Its colour fraction is 1/3, so green
  // is (1/3) / 0.45 = 0.740741.
  EXPECT_EQ(bars(*grid, bar_settings(BarKind::kBoxes)),
            "\n<def_box kind=\"box0_0\" length=\"24.9875\" width=\"24.9875\" height=\"0.0166588\" "
            "r=\"0\" g=\"0\" b=\"1\" transp=\"1\"/>\n"
            "\n<def_box kind=\"box0_1\" length=\"24.9875\" width=\"24.9875\" height=\"33.3389\" "
            "r=\"0\" g=\"0.740741\" b=\"0.259259\" transp=\"1\"/>\n"
            "\n<def_box kind=\"box1_0\" length=\"24.9875\" width=\"24.9875\" height=\"66.6611\" "
            "r=\"0.481481\" g=\"0.518519\" b=\"0\" transp=\"1\"/>\n"
            "\n<def_box kind=\"box1_1\" length=\"24.9875\" width=\"24.9875\" height=\"99.9833\" "
            "r=\"1\" g=\"1\" b=\"1\" transp=\"1\"/>\n"
            "<def_obj kind=\"plot3d\">\n"
            "<inst_obj name=\"bar0_0\" kind=\"box0_0\"  x=\"-24.9875\" y=\"-49.9917\" "
            "z=\"24.9875\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
            "<inst_obj name=\"bar0_1\" kind=\"box0_1\"  x=\"24.9875\" y=\"-33.3306\" "
            "z=\"24.9875\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
            "<inst_obj name=\"bar1_0\" kind=\"box1_0\"  x=\"-24.9875\" y=\"-16.6694\" "
            "z=\"-24.9875\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
            "<inst_obj name=\"bar1_1\" kind=\"box1_1\"  x=\"24.9875\" y=\"-0.00832939\" "
            "z=\"-24.9875\" xang=\"0\" yang=\"0\" zang=\"0\" />\n" +
                kClose);
}

TEST(Bars, TwoByTwoPillars) {
  auto grid = make_grid({{0, 1}, {2, 3}});
  const auto lines = lines_of(bars(*grid, bar_settings(BarKind::kPillars)));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[1],
            "<def_cylinder kind=\"cyl0_0\" radius=\"12.4938\" nslices=\"32\" height=\"0.0166588\" "
            "r=\"0\" g=\"0\" b=\"1\" transp=\"1\"/>");
  EXPECT_EQ(lines[10],
            "<inst_obj name=\"bar0_1\" kind=\"cyl0_1\"  x=\"24.9875\" y=\"-33.3306\" "
            "z=\"24.9875\" xang=\"0\" yang=\"0\" zang=\"0\" />");
}

TEST(Bars, SlicesByGridSize) {
  struct Case {
    int nrows, ncols, slices;
  };
  // The larger side decides, not the number of cells: 3 x 4 and 6 x 2 both have 12 cells, yet get
  // 12 and 6 slices. The cases sit on both sides of each step, 3 to 4 and 5 to 6.
  const Case kCases[] = {{2, 2, 32}, {3, 3, 32}, {3, 4, 12}, {4, 3, 12}, {5, 5, 12},
                         {6, 2, 6},  {2, 6, 6},  {5, 6, 6},  {10, 10, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.nrows << " x " << c.ncols);
    auto grid = make_numbered_grid(c.nrows, c.ncols);
    for (const std::string& line : lines_of(bars(*grid, bar_settings(BarKind::kPillars)))) {
      if (line.rfind("<def_cylinder", 0) == 0) {
        EXPECT_EQ(attribute(line, "nslices"), std::to_string(c.slices));
      }
    }
  }
}

// Sizes stay positive on a reversed axis; positions follow the signed
// scales, so the layout is mirrored. A reversed value axis turns the
// heights over, every solid still starting at the floor.
TEST(Bars, ReversedAxes) {
  struct Case {
    const char* what;
    float xdir, ydir, zdir;
    const char* x00;  // centre of column 0
    const char* z00;  // centre of row 0
    // Cell (0, 0) holds the lowest value and cell (1, 1) the highest, so turning the value axis
    // over swaps these two heights.
    const char* height00;
    const char* height11;
  };
  const Case kCases[] = {
      {"default", 1, -1, 1, "-24.9875", "24.9875", "0.0166588", "99.9833"},
      {"-revx", -1, -1, 1, "24.9875", "24.9875", "0.0166588", "99.9833"},
      {"-revy", 1, 1, 1, "-24.9875", "-24.9875", "0.0166588", "99.9833"},
      {"-revz", 1, -1, -1, "-24.9875", "24.9875", "99.9833", "0.0166588"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto grid = make_grid({{0, 1}, {2, 3}});
    PlotSettings settings = bar_settings(BarKind::kBoxes);
    settings.xdir = c.xdir;
    settings.ydir = c.ydir;
    settings.zdir = c.zdir;
    const auto lines = lines_of(bars(*grid, settings));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(attribute(lines[1], "width"), "24.9875");
    EXPECT_EQ(attribute(lines[1], "length"), "24.9875");
    EXPECT_EQ(attribute(lines[1], "height"), c.height00);
    EXPECT_EQ(attribute(lines[7], "height"), c.height11);
    EXPECT_EQ(attribute(lines[9], "x"), c.x00);
    EXPECT_EQ(attribute(lines[9], "z"), c.z00);
    settings.bar_graph = BarKind::kPillars;
    // A pillar's radius is half the box width, 24.9875 / 2, and like the width it must not take
    // the sign of a reversed axis.
    EXPECT_EQ(attribute(lines_of(bars(*grid, settings))[1], "radius"), "12.4938");
  }
}

TEST(Bars, NoRainbowKeepsTheFixedColor) {
  for (BarKind kind : {BarKind::kBoxes, BarKind::kPillars}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto grid = make_numbered_grid(3, 4);
    PlotSettings settings = bar_settings(kind);
    settings.rainbow = false;
    int definitions = 0;
    for (const std::string& line : lines_of(bars(*grid, settings))) {
      // Keeps the definitions of solids only; the object's opening line also starts with "<def_"
      // but carries no colour.
      if (line.rfind("<def_", 0) != 0 || line.rfind("<def_obj", 0) == 0) continue;
      ++definitions;
      EXPECT_NE(line.find(" r=\"0.3\" g=\"0.5\" b=\"0.3\" transp=\"1\"/>"), std::string::npos) << line;
    }
    EXPECT_EQ(definitions, 12);
  }
}

TEST(Bars, AllValuesEqual) {
  // No range: every solid is 50 high with its middle at -25, and the colour
  // is the middle of the colour map.
  auto grid = make_grid({{7, 7, 7}, {7, 7, 7}});
  const auto lines = lines_of(bars(*grid, bar_settings(BarKind::kBoxes)));
  for (const std::string& line : lines) {
    if (line.rfind("<def_box", 0) == 0) {
      EXPECT_EQ(attribute(line, "height"), "50");
      // The middle fraction 0.5 lies just above the 0.45 band edge, so red is (0.5 - 0.45) / 0.45
      // = 0.111111 and green is the rest.
      EXPECT_EQ(attribute(line, "r"), "0.111111");
      EXPECT_EQ(attribute(line, "g"), "0.888889");
      EXPECT_EQ(attribute(line, "b"), "0");
    } else if (line.rfind("<inst_obj name=\"bar", 0) == 0) {
      EXPECT_EQ(attribute(line, "y"), "-25");
    }
  }
}

// The printed numbers are the values named: the height from the float h,
// not rounded again; the instance y from double arithmetic, neither rounded
// to float nor taken from the rounded h.
TEST(Bars, PrecisionOfHeightAndCentre) {
  struct Case {
    const char* what;
    float top;  // the value of cell (1, 1); the others are 0, 1, 2
    int line;   // the line of lines_of() to look at
    const char* name;
    const char* expected;
  };
  // Each value is chosen so that a stray rounding shows in six printed digits. With 5, y is -50
  // plus half of nearly 100, and the cancellation exposes the last bits of the height. With 20, y
  // is about -49.99875, on the border between two printed results. With 27, the height is about
  // 99.998148, just under the border at 99.99815, while floats near 100 lie about 0.0000076 apart.
  const Case kCases[] = {
      {"y not from the rounded h", 5, 12, "y", "-0.00499964"},
      {"y not rounded to float", 20, 9, "y", "-49.9988"},
      {"height not rounded to float", 27, 7, "height", "99.9981"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto grid = make_grid({{0, 1}, {2, c.top}});
    const auto lines = lines_of(bars(*grid, bar_settings(BarKind::kBoxes)));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(attribute(lines[c.line], c.name), c.expected);
  }
}

TEST(Bars, LineOrder) {
  // 2 x 3 pillars: six definitions each after an empty line, the object of
  // six instances in row order, the closing line and the instance line.
  auto grid = make_numbered_grid(2, 3);
  const auto lines = lines_of(bars(*grid, bar_settings(BarKind::kPillars)));
  // Reduces definitions and bar instances to their names, so this test depends on order and
  // pairing but not on sizes or colours. Empty lines are kept because their places are part of the
  // layout.
  std::vector<std::string> shape;
  for (const std::string& line : lines) {
    if (line.empty()) {
      shape.push_back("");
    } else if (line.rfind("<def_cylinder", 0) == 0) {
      shape.push_back("def " + attribute(line, "kind"));
    } else if (line.rfind("<inst_obj name=\"bar", 0) == 0) {
      shape.push_back(attribute(line, "name") + " " + attribute(line, "kind"));
    } else {
      // Anything else is kept whole, so the object's lines must match exactly and an unexpected
      // line makes the comparison fail.
      shape.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "",
      "def cyl0_0",
      "",
      "def cyl0_1",
      "",
      "def cyl0_2",
      "",
      "def cyl1_0",
      "",
      "def cyl1_1",
      "",
      "def cyl1_2",
      "<def_obj kind=\"plot3d\">",
      "bar0_0 cyl0_0",
      "bar0_1 cyl0_1",
      "bar0_2 cyl0_2",
      "bar1_0 cyl1_0",
      "bar1_1 cyl1_1",
      "bar1_2 cyl1_2",
      "</def_obj>",
      "",
      "<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />",
      ""};
  EXPECT_EQ(shape, expected);
}

TEST(Bars, OtherKindsWriteNothing) {
  for (BarKind kind : {BarKind::kNone, BarKind::kUnknown}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto grid = make_grid({{0, 1}, {2, 3}});
    // The result must be fully empty: not even the object's opening and closing lines may appear
    // without bars.
    EXPECT_EQ(bars(*grid, bar_settings(kind)), "");
  }
}

}  // namespace
