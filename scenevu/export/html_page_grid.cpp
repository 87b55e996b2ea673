/*
 * Picks the surface grids that can travel as lattices and turns them into bytes. page_grids
 * chooses them and gathers the record ranges they replace; append_grid_table and grid_arrays then
 * work from its result, so they need the same scene, whose grids, quads and thin lines they index
 * through it. The arrays carry no lengths of their own: the rows, columns, passes, mesh flag and
 * record ranges in the table say where each one ends.
 */
#include "scenevu/export/html_page_grid.h"

#include <algorithm>
#include <cstring>

#include "scenevu/draw_list.h"
#include "scenevu/model/grid_pyramid.h"
#include "scenevu/quad_normals.h"
#include "scenevu/scene.h"
#include "scenevu/surface_grid.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

namespace {

// A grid whose mean cell is at most half this many pixels on the picture is
// drawn, as the renderer draws it, from the coarsest level of detail whose
// cells are at most this many pixels, its mesh as a tint.
constexpr float kDetailCellPixels = 2.0f;

// Every batch's range of kind holds r whole or not at all.
bool whole_in_batches(const DrawList& draw, RecordKind kind, Range r) {
  // Ranges are half open. For r = [10, 20), a batch with [0, 10) or [20, 30) is clear of it and
  // one with [5, 25) holds it, but [15, 30) would cut it in two and gives false.
  return std::all_of(draw.batches.begin(), draw.batches.end(), [&](const Batch& b) {
    const Range br = b.records[kind];
    return br.end <= r.begin || br.begin >= r.end || (br.begin <= r.begin && r.end <= br.end);
  });
}

// The mesh goes as edges when its lines are thin, all of one colour and
// width, and each one lies along the edge it names.
bool mesh_as_edges(const Scene& scene, const DrawList& draw, const SurfaceGrid& g) {
  if (!g.has_mesh || g.mesh.kind != kThinLineRecords || g.mesh.records.empty()) return false;
  // The edges take the place of the line records, so there must be one for each.
  if (g.mesh.edges.size() != g.mesh.records.end - g.mesh.records.begin) return false;
  if (!whole_in_batches(draw, kThinLineRecords, g.mesh.records)) return false;
  const LineRecord& first = scene.thin_lines[g.mesh.records.begin];
  for (std::uint32_t r = g.mesh.records.begin; r < g.mesh.records.end; ++r) {
    const LineRecord& l = scene.thin_lines[r];
    // The table has room for one colour and one width per mesh, so a single differing line keeps
    // the whole mesh among the records. Widths are compared by their bits, the form in which they
    // are written.
    if (l.color != first.color || std::memcmp(&l.thick, &first.thick, sizeof l.thick) != 0) return false;
  }
  return true;
}

void append_bytes(std::vector<std::uint8_t>& out, const void* data, std::size_t bytes) {
  const std::size_t at = out.size();
  out.resize(at + bytes);
  // An empty vector's data() may be null, which memcpy must not be given even for no bytes.
  if (bytes > 0) std::memcpy(out.data() + at, data, bytes);
}
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { append_bytes(out, &v, 4); }

// Words byte plane by byte plane: the first bytes of all, then the second...
void append_planes(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& words) {
  // The words 0x04030201 and 0x08070605 come out as 01 05 02 06 03 07 04 08.
  const std::size_t at = out.size(), n = words.size();
  out.resize(at + 4 * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t b = 0; b < 4; ++b) out[at + b * n + i] = static_cast<std::uint8_t>(words[i] >> (8 * b));
}

std::uint32_t bits_of(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Bits, 32 to a word, padded to a whole word.
void append_bitmap(std::vector<std::uint8_t>& out, const std::vector<bool>& bits) {
  // 33 bits take (33 + 31) / 32 = 2 words, with bit 32 as the lowest bit of the second.
  std::vector<std::uint32_t> words((bits.size() + 31) / 32, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) words[i / 32] |= 1u << (i % 32);
  append_bytes(out, words.data(), words.size() * 4);
}

}  // namespace

PageGrids page_grids(const Scene& scene, const DrawList& draw) {
  PageGrids out;
  for (std::uint32_t k = 0; k < scene.grids.size(); ++k) {
    const SurfaceGrid& g = scene.grids[k];
    // all_of holds for an empty list, so a grid without passes has to be dropped before the test.
    if (g.quads.empty()) continue;
    // One split pass rules out the whole grid. Empty passes do too, as append_grid_table reads the
    // first quad of each.
    const bool passes_whole = std::all_of(g.quads.begin(), g.quads.end(), [&](const GridQuads& p) {
      return !p.records.empty() && whole_in_batches(draw, kQuadRecords, p.records);
    });
    if (!passes_whole) continue;
    out.grids.push_back(k);
    const bool mesh = mesh_as_edges(scene, draw, g);
    // Pushed in step with grids, so that one index serves both vectors.
    out.with_mesh.push_back(mesh);
    for (const GridQuads& p : g.quads) out.left_out[kQuadRecords].push_back(p.records);
    if (mesh) out.left_out[kThinLineRecords].push_back(g.mesh.records);
  }
  // The ranges were pushed grid by grid, which need not be the order of their records.
  for (std::vector<Range>& v : out.left_out)
    std::sort(v.begin(), v.end(), [](Range a, Range b) { return a.begin < b.begin; });
  return out;
}

void append_grid_table(std::vector<std::uint8_t>& h, const Scene& scene, const PageGrids& grids) {
  append_u32(h, static_cast<std::uint32_t>(grids.grids.size()));
  append_u32(h, bits_of(kGridWireShare));
  append_u32(h, bits_of(kDetailCellPixels));
  for (std::size_t k = 0; k < grids.grids.size(); ++k) {
    const SurfaceGrid& g = scene.grids[grids.grids[k]];
    const bool mesh = grids.with_mesh[k];
    // Stands in for the first line when there is no mesh, so an entry keeps its eight words before
    // the passes.
    const LineRecord none{};
    const LineRecord& first = mesh ? scene.thin_lines[g.mesh.records.begin] : none;
    for (std::uint32_t v :
         {g.lattice.rows, g.lattice.cols, static_cast<std::uint32_t>(g.quads.size()),
          (mesh ? 1u : 0u) | (grid_has_pyramid(g, scene.quads) ? 2u : 0u), mesh ? g.mesh.records.begin : 0u,
          mesh ? g.mesh.records.end : 0u, first.color, bits_of(first.thick)})
      append_u32(h, v);
    for (const GridQuads& p : g.quads) {
      // The first quad's normal speaks for the whole pass.
      const bool down = face_normal(scene.quads[p.records.begin]).y < 0;
      for (std::uint32_t v : {p.records.begin, p.records.end, p.row_step ? 1u : 0u, down ? 1u : 0u})
        append_u32(h, v);
    }
  }
}

std::vector<std::uint8_t> grid_arrays(const Scene& scene, const PageGrids& grids, std::size_t k) {
  const SurfaceGrid& g = scene.grids[grids.grids[k]];
  const GridLattice& l = g.lattice;
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> words;
  for (const std::vector<float>* v : {&l.xs, &l.zs}) {
    words.clear();
    for (float f : *v) words.push_back(bits_of(f));
    append_planes(out, words);
  }
  words.assign(l.points(), 0);
  for (std::uint32_t i = 0; i < l.rows; ++i) {
    std::uint32_t before = 0;
    for (std::uint32_t j = 0; j < l.cols; ++j) {
      // Neighbours of like height share their top bits, which the XOR clears: 1.0 (0x3f800000)
      // followed by 1.5 (0x3fc00000) leaves 0x00400000. Each row starts against 0, so its first
      // height stays whole and rows decode independently.
      const std::uint32_t b = bits_of(l.height(i, j));
      words[std::size_t{i} * l.cols + j] = b ^ before;
      before = b;
    }
  }
  append_planes(out, words);
  // Cells lie between points: 3 rows of 4 points have 2 * 3 = 6.
  const std::size_t cells = std::size_t{l.rows - 1} * (l.cols - 1);
  for (const GridQuads& p : g.quads) {
    std::vector<bool> present(cells);
    for (std::size_t c = 0; c < cells; ++c) present[c] = p.has_cell(c);
    append_bitmap(out, present);
    words.clear();
    for (std::uint32_t r = p.records.begin; r < p.records.end; ++r)
      words.push_back(scene.quads[r].corner[0].extra);
    append_planes(out, words);
  }
  if (grids.with_mesh[k]) {
    std::vector<bool> along_row(l.points()), along_column(l.points());
    // The low bit of an edge is its direction and the rest its point: 13 is the edge along the
    // column at point 6, 12 the one along the row there.
    for (std::uint32_t e : g.mesh.edges) ((e & 1) != 0 ? along_column : along_row)[e >> 1] = true;
    append_bitmap(out, along_row);
    append_bitmap(out, along_column);
  }
  return out;
}

}  // namespace scenevu
