// Surfaces recognised as grids (surface_grid.cpp): a lattice of points, the
// passes of quads that fill its cells and the lines along its edges, kept
// beside the scene's generic records so that drawing can use the lattice
// where there is one. docs/scene-format.md ("Grids") states the rule.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scenevu/records.h"

namespace scenevu {

// rows x cols points; point (i, j) lies at (xs[j], height(i, j), zs[i]) in
// the coordinates of the records that make it. xs and zs are strictly
// monotonic; a height is NaN where no record gives the point (a hole).
struct GridLattice {
  std::uint32_t rows = 0, cols = 0;
  std::vector<float> xs, zs;
  std::vector<float> heights;  // row by row
  float height(std::uint32_t i, std::uint32_t j) const { return heights[std::size_t{i} * cols + j]; }
  bool has(std::uint32_t i, std::uint32_t j) const { return !std::isnan(height(i, j)); }
  std::size_t points() const { return std::size_t{rows} * cols; }
};

// A pass of quads over the lattice: cell (i, j) has the corners (i, j),
// (i + 1, j), (i + 1, j + 1), (i, j + 1). The quads are records
// [records.begin, records.end) of Scene::quads, cells in row order; a cell
// without a quad is a hole. The k-th set bit of cells is the cell of quad
// records.begin + k.
struct GridQuads {
  Range records;
  bool row_step = true;  // corners in the order above; false: (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j)
  std::vector<std::uint64_t> cells;  // (rows - 1) x (cols - 1) bits, row by row
  bool has_cell(std::size_t cell) const { return (cells[cell / 64] >> (cell % 64) & 1) != 0; }
};

// The lines along the lattice's edges: records [records.begin, records.end)
// of Scene::lines (wide) or Scene::thin_lines. edges[k] is the edge of line
// records.begin + k: 2 p + d for the edge from point p = i cols + j to
// (i, j + 1) (d = 0) or to (i + 1, j) (d = 1).
struct GridMesh {
  RecordKind kind = kThinLineRecords;
  Range records;
  std::vector<std::uint32_t> edges;
};

struct SurfaceGrid {
  GridLattice lattice;
  // The type whose content holds the quads and, when it is placed once at
  // the origin of the scene unturned, or is a layer's root, also the lines.
  std::uint32_t type = 0;
  std::vector<GridQuads> quads;  // the faces (first) and the underside, as found
  bool has_mesh = false;
  std::uint32_t mesh_type = 0;  // the type whose content holds the mesh's lines
  GridMesh mesh;
};

// Lattices with fewer points than this on a side are not taken as grids.
inline constexpr std::uint32_t kGridMinSide = 3;

struct Scene;

// How recognize_grids splits the long passes over a run of records among
// threads: into parts of at least part_records records, on up to threads
// threads (0: the usable cores, at most 8). The grids are the same however
// they are split.
struct GridSearch {
  unsigned threads = 0;
  std::size_t part_records = 65536;
};

// The grids of a scene as loaded (its instances not yet expanded; every
// loader calls it last), into Scene::grids.
void recognize_grids(Scene& scene, const GridSearch& search = {});

// Moves the meshes' line ranges past the lines that layout_texts put in
// before them (Scene::text_lines); a mesh with a text's lines inside is no
// longer one.
void move_meshes_past_texts(Scene& scene);

}  // namespace scenevu
