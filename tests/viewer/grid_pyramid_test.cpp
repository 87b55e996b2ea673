// The levels of detail of a grid: the same words however many threads make
// them and wherever they are written, normals from the lattice's heights as
// the quads' own, and only the levels asked for.

#include "scenevu/model/grid_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "scenevu/quad_normals.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

// A bumpy surface of rows x cols values in the plain layout, nan where hole
// says.
std::string surface(int rows, int cols, bool (*hole)(int, int) = nullptr) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    if (i > 0) text += "next\n";
    for (int j = 0; j < cols; ++j)
      text += hole && hole(i, j)
                  ? std::string("nan\n")
                  : std::to_string(std::sin(i * 0.31) * std::cos(j * 0.23) * 10 + 0.3 * ((i * j) % 7)) + "\n";
  }
  return text;
}

bool holes(int i, int j) { return (i / 9 + j / 7) % 4 == 0 && i % 9 > 2; }

// The words of every level and pass, and where they went: room hands out
// memory of its own and keeps each pass's words by step, pass and kind.
struct Rooms {
  std::map<std::tuple<std::uint32_t, std::size_t, bool>, std::vector<std::uint32_t>> words;
  std::size_t asked = 0;
  void into(GridPyramidOptions& o) {
    o.room = [this](std::uint32_t step, std::size_t pass, bool indices, std::size_t n) -> std::uint32_t* {
      ++asked;
      std::vector<std::uint32_t>& v = words[{step, pass, indices}];
      EXPECT_TRUE(v.empty()) << "asked twice: step " << step << ", pass " << pass;
      v.resize(n);
      return v.data();
    };
  }
};

void expect_same(const GridPyramid& got, const Rooms* rooms, const GridPyramid& want) {
  ASSERT_EQ(got.levels.size(), want.levels.size());
  std::size_t passes = 0;
  for (std::size_t k = 0; k < want.levels.size(); ++k) {
    const GridLevel &a = got.levels[k], &b = want.levels[k];
    SCOPED_TRACE(::testing::Message() << "level of step " << b.step);
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.cols, b.cols);
    EXPECT_EQ(a.triangles, b.triangles);
    ASSERT_EQ(a.passes.size(), b.passes.size());
    for (std::size_t p = 0; p < b.passes.size(); ++p, ++passes) {
      if (rooms) {
        EXPECT_TRUE(a.passes[p].points.empty() && a.passes[p].indices.empty());
        EXPECT_EQ(rooms->words.at({b.step, p, false}), b.passes[p].points);
        EXPECT_EQ(rooms->words.at({b.step, p, true}), b.passes[p].indices);
      } else {
        EXPECT_EQ(a.passes[p].points, b.passes[p].points);
        EXPECT_EQ(a.passes[p].indices, b.passes[p].indices);
      }
    }
  }
  if (rooms) {
    EXPECT_EQ(rooms->asked, 2 * passes);
  }
}

TEST(GridPyramid, TheLevelsAreTheSameHoweverMadeAndWhereverTheyGo) {
  struct Case {
    const char* name;
    std::string scene;
  };
  const std::vector<Case> cases = {
      {"whole", testing::surfgram_scene(surface(83, 61), {})},
      {"holes", testing::surfgram_scene(surface(83, 61, holes), {})},
      {"-revx, surface only", testing::surfgram_scene(surface(70, 90), {"-revx", "-surfaceplot"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testing::load(c.scene);
    ASSERT_TRUE(r->ok);
    ASSERT_EQ(r->scene.grids.size(), 1u);
    compute_quad_normals(r->scene, 2);
    const SurfaceGrid& grid = r->scene.grids[0];
    for (bool from_heights : {true, false})
      for (std::uint32_t first_step : {2u, 4u}) {
        SCOPED_TRACE(::testing::Message() << (from_heights ? "normals from the heights" : "the quads' normals")
                                          << ", from the level of step " << first_step);
        GridPyramidOptions options;
        options.normals_from_heights = from_heights;
        options.first_step = first_step;
        const GridPyramid want = build_grid_pyramid(grid, r->scene.quads, 1, options);
        for (unsigned threads : {3u, 8u}) {
          expect_same(build_grid_pyramid(grid, r->scene.quads, threads, options), nullptr, want);
          Rooms rooms;
          GridPyramidOptions into = options;
          rooms.into(into);
          expect_same(build_grid_pyramid(grid, r->scene.quads, threads, into), &rooms, want);
        }
      }
  }
}

// A point's normal in a level's words: floats 4 to 6 of its 8.
float normal_at(const GridLevelPass& pass, std::size_t point, int axis) {
  float v;
  std::memcpy(&v, &pass.points[point * 8 + 4 + axis], sizeof v);
  return v;
}

// The normals a level takes from the lattice's heights are those it takes
// from the quads' normals, within their packing into 24 bits, at every
// point: the lattice's rows are made a few at a time for the level's rows.
TEST(GridPyramid, NormalsFromTheHeightsAreTheQuadsNormals) {
  for (bool (*hole)(int, int) : {static_cast<bool (*)(int, int)>(nullptr), holes}) {
    SCOPED_TRACE(hole ? "holes" : "whole");
    auto r = testing::load(testing::surfgram_scene(surface(150, 97, hole), {}));
    ASSERT_TRUE(r->ok);
    ASSERT_EQ(r->scene.grids.size(), 1u);
    compute_quad_normals(r->scene, 2);
    GridPyramidOptions options;
    const GridPyramid quads = build_grid_pyramid(r->scene.grids[0], r->scene.quads, 4, options);
    options.normals_from_heights = true;
    const GridPyramid heights = build_grid_pyramid(r->scene.grids[0], r->scene.quads, 4, options);
    ASSERT_EQ(quads.levels.size(), heights.levels.size());
    const GridLevel &a = quads.levels[0], &b = heights.levels[0];
    double worst = 0;
    for (std::size_t p = 0; p < a.passes.size(); ++p)
      for (std::size_t point = 0; point < std::size_t{a.rows} * a.cols; ++point)
        for (int axis = 0; axis < 3; ++axis)
          worst = std::max(worst, double(std::abs(normal_at(a.passes[p], point, axis) -
                                                  normal_at(b.passes[p], point, axis))));
    EXPECT_LT(worst, 3e-3);
  }
}

// With last_step, the levels end at it, or later at the first that draws at
// most coarser_above triangles; without, at the coarsest.
TEST(GridPyramid, CoarserLevelsOnlyWhileTheLevelDrawsMoreThanAsked) {
  auto r = testing::load(testing::surfgram_scene(surface(130, 129), {"-surfaceplot"}));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->scene.grids.size(), 1u);
  const SurfaceGrid& grid = r->scene.grids[0];
  const std::vector<std::uint32_t> all = grid_pyramid_steps(grid.lattice.rows, grid.lattice.cols);
  ASSERT_EQ(all.back(), 64u);
  const std::size_t at_4 = build_grid_pyramid(grid, r->scene.quads, 2).levels[1].triangles;
  ASSERT_EQ(at_4, std::size_t{33} * 32 * 2 * 2);  // 34 x 33 points, both sides
  struct Case {
    std::uint32_t first_step, last_step;
    std::size_t coarser_above;
    std::uint32_t last;
  };
  const Case cases[] = {
      {2, 0, 0, 64},   {2, 4, SIZE_MAX, 4}, {2, 4, 0, 64},
      {2, 4, at_4, 4}, {2, 4, at_4 - 1, 8}, {4, 16, SIZE_MAX, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.first_step << ", last " << c.last_step << ", coarser above "
                                      << c.coarser_above);
    GridPyramidOptions options;
    options.first_step = c.first_step;
    options.last_step = c.last_step;
    options.coarser_above = c.coarser_above;
    const GridPyramid p = build_grid_pyramid(grid, r->scene.quads, 2, options);
    ASSERT_FALSE(p.levels.empty());
    EXPECT_EQ(p.levels.back().step, c.last);
    for (std::size_t k = 0; k < p.levels.size(); ++k) {
      EXPECT_EQ(p.levels[k].step, all[k]);
      EXPECT_EQ(p.levels[k].passes.empty(), p.levels[k].step < c.first_step);
    }
  }
}

}  // namespace
}  // namespace scenevu
