// Grid recognition: the scenes of every mode of surfgram are grids of the
// size of their matrix, with holes where values are missing; bars, pillars,
// hand-written scenes and a lattice with one corner moved are not.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/surface_grid.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

namespace fs = std::filesystem;

// The matrix of rows x cols values in the plain layout: a bumpy surface
// with no two neighbours at one height, nan where hole says.
std::string matrix(int rows, int cols, bool (*hole)(int, int) = nullptr) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    if (i > 0) text += "next\n";
    for (int j = 0; j < cols; ++j) {
      if (hole && hole(i, j)) {
        text += "nan\n";
        continue;
      }
      text += std::to_string(std::sin(i * 0.7) * std::cos(j * 0.45) * 10 + 0.01 * (i * cols + j)) + "\n";
    }
  }
  return text;
}

// The lines of the text that hold what and no missing value (which the
// viewer skips).
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos && line.find("nan") == std::string::npos) ++n;
  return n;
}

// The wire-frame's lines: the writer's are the only ones in its colour.
std::size_t wire_lines(const std::string& text) { return count(text, "b=\"0.3\" thick=\"1.0\""); }

// The surface's quads: the colour bar's are in the foreground, after
// bgfgstate.
std::size_t surface_quads(const std::string& text) {
  return count(text.substr(0, text.find("bgfgstate")), "<quad>");
}

// What a grid's quads and lines are as the writer's scene gives them.
struct Want {
  std::uint32_t rows, cols;
  std::size_t passes;  // passes of quads
  bool mesh;
};

void expect_grid(const std::string& text, const Want& want) {
  auto r = testing::load(text);
  ASSERT_TRUE(r->ok) << r->error.message;
  const Scene& s = r->scene;
  ASSERT_EQ(s.grids.size(), 1u);
  const SurfaceGrid& g = s.grids[0];
  EXPECT_EQ(g.lattice.rows, want.rows);
  EXPECT_EQ(g.lattice.cols, want.cols);
  ASSERT_EQ(g.quads.size(), want.passes);
  // Both passes hold every quad of the scene's surface, and their cells.
  std::size_t quads = 0;
  for (const GridQuads& q : g.quads) {
    std::size_t cells = 0;
    for (std::uint64_t w : q.cells) cells += static_cast<std::size_t>(std::popcount(w));
    EXPECT_EQ(cells, q.records.end - q.records.begin);
    quads += cells;
  }
  EXPECT_EQ(quads, surface_quads(text));
  EXPECT_EQ(g.has_mesh, want.mesh);
  if (want.mesh) {
    EXPECT_EQ(g.mesh.kind, kThinLineRecords);
    EXPECT_EQ(g.mesh.records.end - g.mesh.records.begin, wire_lines(text));
    EXPECT_EQ(g.mesh.edges.size(), wire_lines(text));
    // Each line lies along its edge: its ends within a tenth of a unit of
    // the edge's points, at their heights.
    for (std::size_t k = 0; k < g.mesh.edges.size(); ++k) {
      const LineRecord& l = s.thin_lines[g.mesh.records.begin + k];
      const std::uint32_t p = g.mesh.edges[k] / 2, i = p / want.cols, j = p % want.cols;
      const bool down = g.mesh.edges[k] % 2 == 1;
      const std::uint32_t i2 = down ? i + 1 : i, j2 = down ? j : j + 1;
      auto near = [&](float x, float y, float z, std::uint32_t pi, std::uint32_t pj) {
        return y == g.lattice.height(pi, pj) && std::abs(x - g.lattice.xs[pj]) < 0.11f &&
               std::abs(z - g.lattice.zs[pi]) < 0.11f;
      };
      ASSERT_TRUE((near(l.ax, l.ay, l.az, i, j) && near(l.bx, l.by, l.bz, i2, j2)) ||
                  (near(l.ax, l.ay, l.az, i2, j2) && near(l.bx, l.by, l.bz, i, j)))
          << "line " << k;
    }
  }
}

bool corner_hole(int i, int j) { return i == 0 && j == 0; }
bool middle_holes(int i, int j) { return (i == 3 && j == 4) || (i == 5 && j > 6); }

TEST(SurfaceGrid, EveryModeOfTheWriterIsAGridOfItsMatrix) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool (*hole)(int, int);
    Want want;
  };
  const std::vector<Case> cases = {
      {"default", {}, nullptr, {7, 9, 2, true}},
      {"surface only", {"-surfaceplot"}, nullptr, {7, 9, 2, false}},
      {"wire-frame only", {"-wireframe"}, nullptr, {7, 9, 0, true}},
      {"one colour", {"-norainbow"}, nullptr, {7, 9, 2, true}},
      {"colour bar and title", {"-colorbar", "-title", "T"}, nullptr, {7, 9, 2, true}},
      {"-revx", {"-revx"}, nullptr, {7, 9, 2, true}},
      {"-revy", {"-revy"}, nullptr, {7, 9, 2, true}},
      {"-revz", {"-revz"}, nullptr, {7, 9, 2, true}},
      {"-revx -revy wire-frame", {"-revx", "-revy", "-wireframe"}, nullptr, {7, 9, 0, true}},
      {"a hole at a corner", {}, corner_hole, {7, 9, 2, true}},
      {"holes inside", {}, middle_holes, {7, 9, 2, true}},
      {"holes, surface only", {"-surfaceplot"}, middle_holes, {7, 9, 2, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_grid(testing::surfgram_scene(matrix(7, 9, c.hole), c.options), c.want);
  }
}

TEST(SurfaceGrid, ABlockMeanGridIsAGridOfItsBlocks) {
  // 1003 rows in the grid layout are more than the plot takes: blocks of 2
  // rows, 502 of them, a hole where a whole block is missing.
  std::string rows;
  for (int i = 0; i < 1003; ++i) {
    for (int j = 0; j < 5; ++j)
      rows += (i / 2 == 100 && j == 2 ? "nan" : std::to_string(std::sin(i * 0.01 + j))) + " ";
    rows += "\n";
  }
  expect_grid(testing::surfgram_scene(rows, {"-grid"}), {502, 5, 2, true});
}

// The golden runs' scenes: those with 3 or more points a side are grids,
// the smaller and the bars and pillars are not.
TEST(SurfaceGrid, GoldenScenesOfTheWriter) {
  struct Grid {
    const char* name;
    Want want;
  };
  const std::vector<Grid> grids = {
      {"colorbar_title_viridis", {3, 3, 2, true}}, {"logz_values_at_or_below_0", {3, 4, 2, true}},
      {"plot_default_3x3", {3, 3, 2, true}},       {"plot_default_3x4", {3, 4, 2, true}},
      {"plot_norainbow_3x3", {3, 3, 2, true}},     {"plot_surfaceplot_3x3", {3, 3, 2, false}},
      {"plot_wireframe_3x4", {3, 4, 0, true}},     {"plot_zrange_clamp_3x3", {3, 3, 2, true}},
      {"xyz_grid_note", {6, 3, 2, true}},
  };
  std::size_t scenes = 0;
  for (const auto& dir : fs::directory_iterator(SURFGRAM_GOLDEN_DIR)) {
    const fs::path scene = dir.path() / "expected" / "data.scn";
    if (!fs::exists(scene)) continue;
    ++scenes;
    const std::string name = dir.path().filename().string();
    SCOPED_TRACE(name);
    const std::string text = testing::read_text(scene.string());
    auto it = std::find_if(grids.begin(), grids.end(), [&](const Grid& g) { return name == g.name; });
    if (it != grids.end()) {
      expect_grid(text, it->want);
    } else {
      auto r = testing::load(text);
      ASSERT_TRUE(r->ok);
      EXPECT_TRUE(r->scene.grids.empty());
    }
  }
  EXPECT_GT(scenes, 40u);
}

// A lattice of cells quads written by hand, row by row, the writer's way.
std::string hand_lattice(int rows, int cols, int moved_i = -1, int moved_j = -1, const char* move = "y") {
  std::string text;
  bool moved = false;
  auto corner = [&](int i, int j) {
    double x = j * 10, y = (i * 7 + j * 3) % 5, z = -i * 10;
    if (i == moved_i && j == moved_j) {
      (std::string(move) == "y" ? y : x) += 0.5;
      moved = true;
    }
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
  };
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < cols; ++j) {
      // Cell (i, j) in the order (i, j), (i, j+1), (i+1, j+1), (i+1, j); the
      // moved corner only in the first cell's copy of the point.
      std::string a = corner(i, j), b = corner(i, j + 1), c = corner(i + 1, j + 1), d = corner(i + 1, j);
      text += testing::quad(a.c_str(), b.c_str(), c.c_str(), d.c_str());
      if (moved) moved_i = moved_j = -1;
    }
  return text;
}

TEST(SurfaceGrid, ScenesThatAreNotGrids) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"bars", testing::read_text(testing::scene_dir() + "/bars.scn")},
      {"pillars", testing::read_text(testing::scene_dir() + "/pillars.scn")},
      {"lines", testing::kLineScene},
      {"a height moved", hand_lattice(4, 5, 1, 2, "y")},
      {"a corner moved off its column", hand_lattice(4, 5, 2, 1, "x")},
      {"two cells a side", hand_lattice(3, 2)},
      {"cells out of order", testing::quad("10 0 0", "20 0 0", "20 0 -10", "10 0 -10") +
                                 testing::quad("0 0 0", "10 0 0", "10 0 -10", "0 0 -10") +
                                 testing::quad("10 0 -10", "20 0 -10", "20 0 -20", "10 0 -20") +
                                 testing::quad("0 0 -10", "10 0 -10", "10 0 -20", "0 0 -20")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testing::load(c.text);
    ASSERT_TRUE(r->ok) << r->error.message;
    EXPECT_TRUE(r->scene.grids.empty()) << r->scene.grids.size() << " grids";
  }
  // The same hand-written lattice unmoved is one.
  auto r = testing::load(hand_lattice(4, 5));
  ASSERT_EQ(r->scene.grids.size(), 1u);
  EXPECT_EQ(r->scene.grids[0].lattice.rows, 4u);
  EXPECT_EQ(r->scene.grids[0].lattice.cols, 5u);
}

// The plot of a rows x cols matrix with its line-th wire-frame line's first
// end off by a fifth of a unit.
std::string line_moved(int rows, int cols, int line) {
  std::string text = testing::surfgram_scene(matrix(rows, cols), {});
  std::size_t at = 0;
  for (int k = 0; k < line; ++k) at = text.find("<drawline x1=\"", at + 1);
  at += std::string("<drawline x1=\"").size();
  std::size_t end = text.find('"', at);
  text.replace(at, end - at, std::to_string(std::stod(text.substr(at, end - at)) + 0.2));
  return text;
}

TEST(SurfaceGrid, AMeshWithALineMovedIsNoMesh) {
  auto r = testing::load(line_moved(5, 6, 10));
  ASSERT_EQ(r->scene.grids.size(), 1u);
  EXPECT_EQ(r->scene.grids[0].quads.size(), 2u);
  EXPECT_FALSE(r->scene.grids[0].has_mesh);
}

// Lines of texts laid out in front of the wire-frame move it along.
TEST(SurfaceGrid, TextLinesBeforeTheMeshMoveItsRange) {
  const std::string plot = testing::surfgram_scene(matrix(5, 6), {"-wireframe"});
  const std::string text = testing::text_element("AB", " thickness=\"1\"") + plot;
  auto before = testing::load(plot);
  auto after = testing::load(text);
  ASSERT_EQ(after->scene.grids.size(), 1u);
  ASSERT_FALSE(after->scene.text_lines[1].empty());
  const Range moved = after->scene.grids[0].mesh.records, was = before->scene.grids[0].mesh.records;
  EXPECT_EQ(moved.end - moved.begin, was.end - was.begin);
  EXPECT_EQ(moved.begin, was.begin + after->scene.text_lines[1][0].end - after->scene.text_lines[1][0].begin);
  const LineRecord &a = after->scene.thin_lines[moved.begin], &b = before->scene.thin_lines[was.begin];
  EXPECT_EQ(a.ax, b.ax);
  EXPECT_EQ(a.bz, b.bz);
}

// The parallel load finds the same grids as the whole parse.
TEST(SurfaceGrid, TheParallelLoadFindsTheSameGrids) {
  const std::string text = testing::surfgram_scene(matrix(40, 30, middle_holes), {});
  Scene whole, pieces;
  LoadError error;
  ASSERT_TRUE(parse_scene_buffer(text, whole, error));
  LoadOptions options;
  options.threads = 4;
  options.chunk_bytes = 4096;
  ASSERT_TRUE(parse_scene_parallel(text, pieces, error, options));
  ASSERT_EQ(whole.grids.size(), 1u);
  ASSERT_EQ(pieces.grids.size(), 1u);
  EXPECT_EQ(pieces.grids[0].lattice.rows, 40u);
  EXPECT_EQ(pieces.grids[0].mesh.edges, whole.grids[0].mesh.edges);
  EXPECT_EQ(pieces.grids[0].quads[1].cells, whole.grids[0].quads[1].cells);
}

// Floats as their bits, so that 0 and -0 differ and holes (NaN) match.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
  std::vector<std::uint32_t> out(v.size());
  std::transform(v.begin(), v.end(), out.begin(), [](float f) { return std::bit_cast<std::uint32_t>(f); });
  return out;
}

void expect_same_grids(const std::vector<SurfaceGrid>& got, const std::vector<SurfaceGrid>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const SurfaceGrid &a = got[k], &b = want[k];
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.lattice.rows, b.lattice.rows);
    EXPECT_EQ(a.lattice.cols, b.lattice.cols);
    EXPECT_EQ(bits(a.lattice.xs), bits(b.lattice.xs));
    EXPECT_EQ(bits(a.lattice.zs), bits(b.lattice.zs));
    EXPECT_EQ(bits(a.lattice.heights), bits(b.lattice.heights));
    ASSERT_EQ(a.quads.size(), b.quads.size());
    for (std::size_t p = 0; p < b.quads.size(); ++p) {
      EXPECT_EQ(a.quads[p].records.begin, b.quads[p].records.begin);
      EXPECT_EQ(a.quads[p].records.end, b.quads[p].records.end);
      EXPECT_EQ(a.quads[p].row_step, b.quads[p].row_step);
      EXPECT_EQ(a.quads[p].cells, b.quads[p].cells);
    }
    EXPECT_EQ(a.has_mesh, b.has_mesh);
    EXPECT_EQ(a.mesh_type, b.mesh_type);
    EXPECT_EQ(a.mesh.kind, b.mesh.kind);
    EXPECT_EQ(a.mesh.records.begin, b.mesh.records.begin);
    EXPECT_EQ(a.mesh.records.end, b.mesh.records.end);
    EXPECT_EQ(a.mesh.edges, b.mesh.edges);
  }
}

// A lattice of rows x cols points written by hand, cells in row order, whose
// points are all at height 0 and whose first column is at x = 0: each cell
// gives its far corners (row i + 1) the height -0 and its near ones 0, and
// rows after the first give their column 0 as x = -0. A point keeps the
// height of the first cell that reaches it (-0 from row 1 on), the column
// the x of the first row (0).
std::string signed_zero_lattice(int rows, int cols) {
  std::string text;
  auto corner = [](int i, int j, const char* y) {
    const std::string x = j == 0 ? (i == 0 ? "0" : "-0") : std::to_string(j * 10);
    return x + " " + y + " " + std::to_string(-i * 10);
  };
  for (int i = 0; i + 1 < rows; ++i)
    for (int j = 0; j + 1 < cols; ++j) {
      const std::string a = corner(i, j, "0"), b = corner(i, j + 1, "0"), c = corner(i + 1, j + 1, "-0"),
                        d = corner(i + 1, j, "-0");
      text += testing::quad(a.c_str(), b.c_str(), c.c_str(), d.c_str());
    }
  return text;
}

// However recognize_grids splits its passes among threads (down to parts of
// a record, parts that end anywhere in a row), the grids are the same,
// bit for bit, as on one thread: the heights and positions that the first
// quad to reach a point gives it, and the scenes that are no grid.
TEST(SurfaceGrid, TheGridsAreTheSameHoweverTheSearchIsSplit) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t grids;
  };
  const std::vector<Case> cases = {
      {"default", testing::surfgram_scene(matrix(23, 17), {}), 1},
      {"holes", testing::surfgram_scene(matrix(23, 17, middle_holes), {}), 1},
      {"surface only, -revx", testing::surfgram_scene(matrix(23, 17), {"-surfaceplot", "-revx"}), 1},
      {"-revy -revz", testing::surfgram_scene(matrix(23, 17), {"-revy", "-revz"}), 1},
      {"wire-frame only", testing::surfgram_scene(matrix(23, 17), {"-wireframe"}), 1},
      {"0 and -0", signed_zero_lattice(13, 11), 1},
      {"two lattices one after the other", hand_lattice(9, 7) + signed_zero_lattice(8, 12), 2},
      {"a height moved in a late row", hand_lattice(14, 9, 11, 4, "y"), 0},
      {"a corner moved off its column in a late row", hand_lattice(14, 9, 12, 2, "x"), 0},
      {"a mesh line moved in a late row", line_moved(23, 17, 500), 1},
  };
  const GridSearch one{1, std::size_t(1) << 30};
  const GridSearch splits[] = {{3, 1}, {8, 5}, {2, 40}, {5, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    LoadError error;
    ASSERT_TRUE(parse_scene_buffer(c.text, scene, error)) << error.message;
    recognize_grids(scene, one);
    const std::vector<SurfaceGrid> want = scene.grids;
    ASSERT_EQ(want.size(), c.grids);
    for (const GridSearch& split : splits) {
      SCOPED_TRACE(::testing::Message() << split.threads << " threads, parts of " << split.part_records);
      recognize_grids(scene, split);
      expect_same_grids(scene.grids, want);
    }
  }
  // The heights and the column that the first quads give.
  Scene scene;
  LoadError error;
  ASSERT_TRUE(parse_scene_buffer(signed_zero_lattice(13, 11), scene, error));
  recognize_grids(scene, {3, 1});
  ASSERT_EQ(scene.grids.size(), 1u);
  const GridLattice& l = scene.grids[0].lattice;
  EXPECT_FALSE(std::signbit(l.xs[0]));
  EXPECT_FALSE(std::signbit(l.height(0, 5)));
  EXPECT_TRUE(std::signbit(l.height(6, 5)));
}

}  // namespace
}  // namespace scenevu
