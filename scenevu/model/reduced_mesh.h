// The coarse copy of a run of quads that the reduced frames draw
// (reduced_mesh.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"

namespace scenevu {

// The coarse copy of quads [range): vertex clustering on a grid of cells
// along the longest side of their bounding box, the two sides of the surface
// apart; triangles as quad records whose corner 3 repeats corner 2, in the
// mean colour of their clusters, with the clusters' normals packed. Where
// the clusters promise more than about budget triangles (a noisy surface
// folds through many cubes), the cells are made coarser, down to min_cells.
// Reads only the records' positions and colours.
PagedArray<QuadRecord> reduce_quads(const PagedArray<QuadRecord>& quads, Range range, int cells,
                                    std::size_t budget = SIZE_MAX, int min_cells = 1);

}  // namespace scenevu
