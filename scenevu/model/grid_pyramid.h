// Levels of detail of a grid's surface (grid_pyramid.cpp): the lattice with
// 2 x 2, 4 x 4, 8 x 8 ... cells merged, for drawing a grid whose cells are
// smaller than the pixels with about as many cells as there are pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/surface_grid.h"

namespace scenevu {

// One pass of the grid's quads at one level: per point of the level two
// texels of four words, (x, y, z, colour) and the point's normal (x, y, z,
// 0), floats as their bits; and the level's cells as indexed triangles, two
// per cell, each ending at the cell's corner (i + 1, j + 1), which holds the
// cell's colour (the last vertex of a triangle gives its colour), and
// turned as the pass's quads are.
// Both are empty where GridPyramidOptions::room took them.
struct GridLevelPass {
  std::vector<std::uint32_t> points;  // 8 words per point
  std::vector<std::uint32_t> indices;
};

// Level step merges step x step cells of the lattice: its point (i, j) is
// the lattice's point (min(i step, rows - 1), min(j step, cols - 1)), its
// height the mean of the heights around that point (weights 1/4, 1/2, 1/4
// along each side from the level below); a cell's colour is the mean of
// those of the cells it merges that are there, and a point's normal the
// mean (not made unit again, so that a rough surface stays as dark as its
// cells are on average) of the normals around it. A cell is there when any
// of the cells it merges is.
struct GridLevel {
  std::uint32_t step = 1;
  std::uint32_t rows = 0, cols = 0;   // points
  std::vector<GridLevelPass> passes;  // as SurfaceGrid::quads
  std::size_t triangles = 0;          // over all passes
  std::size_t cells() const { return std::size_t{rows - 1} * (cols - 1); }
};

struct GridPyramid {
  std::vector<GridLevel> levels;  // step 2, 4, 8 ... up to a level of a few cells on a side
  std::size_t bytes() const;
};

// Grids of fewer cells than this have no pyramid: they are drawn in full.
inline constexpr std::size_t kGridPyramidMinCells = 20000;

// True when grid has a pyramid: quads of at least kGridPyramidMinCells
// cells, all opaque (translucent quads are drawn in full, in their pass).
bool grid_has_pyramid(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads);

// How a pyramid is made. normals_from_heights: the points' normals of the
// first level come from the lattice's heights (the cells' face normals
// around each point, by compute_quad_normals's rule), so that the quads
// need no normals of their own; otherwise from the quads' corner normals.
// The two agree within the packing of the quads' normals (about 1e-3).
// Levels of a step below first_step are made (each level is made from the
// one below) but have no passes: a picture that draws one level needs no
// finer one. With last_step set, the levels of a larger step are made only
// while the level before draws more than coarser_above triangles: a picture
// drawn once needs no coarser level, and a reduced frame of its view goes
// coarser only while its level draws more than its budget.
// With room set, the points (indices false) and the indices of each pass of
// a level go where room(step, pass, indices, words) says: memory for that
// many words (a mapped buffer) that the build's threads fill, or null to
// keep them in the pass's vectors. It is called on the building thread, once
// for each, the first time maybe while the first level is made (it reads
// the quads then; no later call does).
struct GridPyramidOptions {
  bool normals_from_heights = false;
  std::uint32_t first_step = 2;
  std::uint32_t last_step = 0;  // 0: every level up to the coarsest
  std::size_t coarser_above = 0;
  std::function<std::uint32_t*(std::uint32_t step, std::size_t pass, bool indices, std::size_t words)> room;
};

// The pyramid of grid (grid_has_pyramid) over its quads, their normals
// computed or none, on up to threads threads.
GridPyramid build_grid_pyramid(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads, unsigned threads,
                               const GridPyramidOptions& options = {});

// The steps of the levels build_grid_pyramid makes for a lattice of rows x
// cols points: 2, 4, 8 ...
std::vector<std::uint32_t> grid_pyramid_steps(std::uint32_t rows, std::uint32_t cols);

}  // namespace scenevu
