// The recognised grids of a scene as the web page carries them
// (html_page_grid.cpp): instead of their quads and mesh lines, the lattice
// (the columns' x, the rows' z, a height per point), per pass of quads its
// present-cell bitmap and one colour per present cell, and the mesh's edge
// bitmaps; the page's script builds indexed triangles over the shared
// points and the mesh's lines along the lattice's edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenevu/records.h"

namespace scenevu {

struct DrawList;
struct Scene;

struct PageGrids {
  // Indices into Scene::grids of the grids the page carries as lattices,
  // and for each whether its mesh goes as edges too (else its lines stay
  // among the records).
  std::vector<std::uint32_t> grids;
  std::vector<bool> with_mesh;
  // The records left out of the page's arrays, per kind of record, in order.
  std::vector<Range> left_out[kRecordKinds];
};

PageGrids page_grids(const Scene& scene, const DrawList& draw);

// The grid table of the page's header (after the coarse swaps): the count,
// kGridWireShare of appearance.h, the detail limit of its levels (see
// html_page_grid.cpp), then per grid rows, cols, passes, flags (1 with its
// mesh, 2 drawn from levels of detail when fine), the mesh's line range,
// colour and width, and per pass its record range and whether its quads face down.
void append_grid_table(std::vector<std::uint8_t>& header, const Scene& scene, const PageGrids& grids);

// The arrays of grid k of grids, which follow the page's records: the
// lattice (xs, zs, heights), per pass the cell bitmap and the colours, and
// with the mesh its bitmaps of edges along a row and along a column. Floats
// and colours go byte plane by byte plane, the heights each XORed with
// its row's previous point, which the zlib stream then packs far better.
std::vector<std::uint8_t> grid_arrays(const Scene& scene, const PageGrids& grids, std::size_t k);

}  // namespace scenevu
