// Grid recognition: which quads and lines of a scene make a lattice, by the
// rule of docs/scene-format.md ("Grids"). Quads first: runs of cells in row
// order over one lattice, a second such run over the same lattice being its
// underside; then the lines along the lattice's edges in the order the
// writer walks them; then lines alone that walk a lattice of their own (a
// wire-frame without faces). Each grid costs a float per point and a word
// per line, a few per cent of the records it describes.

#include "scenevu/surface_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "scenevu/model/run_parallel.h"
#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"

namespace scenevu {

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// How far a line's end may lie off its lattice point along x and along z:
// the writer moves the ends of its wire-frame a tenth of a unit off the
// surface.
constexpr float kLineEndSlack = 0.125f;

// The parts a pass over n records is split into (GridSearch).
struct Split {
  unsigned threads = 1;
  std::size_t part_records = 65536;
  unsigned parts(std::size_t n) const {
    return static_cast<unsigned>(std::clamp<std::size_t>(n / part_records, 1, threads));
  }
};

// A cell of the lattice as one quad gives it: the corners (i, j), (i, j+1),
// (i+1, j) and (i+1, j+1) as p00, p01, p10, p11.
struct Cell {
  const Corner *p00, *p01, *p10, *p11;
  float x0() const { return p00->x; }
  float x1() const { return p01->x; }
  float z0() const { return p00->z; }
  float z1() const { return p10->z; }
};

// The corner order of a run and the directions in which columns and rows
// advance on x and z.
struct Shape {
  bool row_step;
  bool x_up, z_up;
};

Cell cell_of(const QuadRecord& q, bool row_step) {
  const Corner* c = q.corner;
  if (row_step) return {&c[0], &c[3], &c[1], &c[2]};
  return {&c[0], &c[1], &c[3], &c[2]};
}

// True when q, read with the corner order row_step, is an axis-aligned cell.
bool is_cell(const Cell& c) {
  return c.p10->x == c.x0() && c.p11->x == c.x1() && c.p01->z == c.z0() && c.p11->z == c.z1() &&
         c.x0() != c.x1() && c.z0() != c.z1();
}

std::optional<Shape> shape_of(const QuadRecord& q) {
  for (bool row_step : {true, false}) {
    Cell c = cell_of(q, row_step);
    if (is_cell(c)) return Shape{row_step, c.x1() > c.x0(), c.z1() > c.z0()};
  }
  return std::nullopt;
}

bool fits(const QuadRecord& q, const Shape& s) {
  Cell c = cell_of(q, s.row_step);
  return is_cell(c) && (c.x1() > c.x0()) == s.x_up && (c.z1() > c.z0()) == s.z_up;
}

// cur's first corner, the point (i, j) of its cell, comes after prev's in
// row order: further along the same row, or on a later row.
bool comes_after(const QuadRecord& prev, const QuadRecord& cur, const Shape& s) {
  const Corner &a = prev.corner[0], &b = cur.corner[0];
  if (b.z == a.z) return s.x_up ? b.x > a.x : b.x < a.x;
  return s.z_up ? b.z > a.z : b.z < a.z;
}

// The distinct values, in the order of the lattice's index.
// Cells come in row order, so a value is most often the one looked up last
// or its neighbour, which are tried before a search.
class Positions {
 public:
  void add(float v) {
    // Neighbouring cells share a side: the value added last, again, is there.
    if (!sorted_.empty() && v == sorted_[hint_]) return;
    hint_ = find(v);
    if (hint_ == sorted_.size() || sorted_[hint_] != v) sorted_.insert(sorted_.begin() + hint_, v);
  }
  std::size_t size() const { return sorted_.size(); }
  // The index of v, which was added.
  std::uint32_t index(float v, bool up) {
    hint_ = find(v);
    const auto i = static_cast<std::uint32_t>(hint_);
    return up ? i : static_cast<std::uint32_t>(sorted_.size()) - 1 - i;
  }
  std::vector<float> in_order(bool up) const {
    std::vector<float> v = sorted_;
    if (!up) std::reverse(v.begin(), v.end());
    return v;
  }
  // Adds the values of later, as if added after these: of two equal values
  // (0 and -0) the one added first stays.
  void merge(const Positions& later) {
    std::vector<float> both;
    both.reserve(sorted_.size() + later.sorted_.size());
    std::set_union(sorted_.begin(), sorted_.end(), later.sorted_.begin(), later.sorted_.end(),
                   std::back_inserter(both));
    sorted_ = std::move(both);
    hint_ = 0;
  }

 private:
  // Where v is or would go.
  std::size_t find(float v) const {
    const std::size_t n = sorted_.size();
    for (std::size_t k : {hint_, hint_ + 1, hint_ - 1})
      if (k < n && sorted_[k] == v) return k;
    return static_cast<std::size_t>(std::lower_bound(sorted_.begin(), sorted_.end(), v) - sorted_.begin());
  }

  std::vector<float> sorted_;
  std::size_t hint_ = 0;
};

bool set_height(GridLattice& g, std::uint32_t i, std::uint32_t j, float y) {
  float& h = g.heights[std::size_t{i} * g.cols + j];
  if (std::isnan(h)) h = y;
  return h == y;
}

// Quads [begin, end), all of shape s in row order, as a pass over a lattice
// of their own; false when they are not one (a corner off the lattice, a
// point with two heights, too few cells, too many holes).
//
// Split into parts, each part gathers the positions of its quads, merged
// in order; then each part, of whole rows of cells, places its quads. A
// point takes its height from the first quad that reaches it: the parts'
// rows of cells follow each other, so only the points of a part's first
// row can be reached by the part before (its last row's far corners); the
// part's own writes there are made after all parts are done, in order.
// The words of cells at a part's ends are shared with its neighbours and
// are set then too.
bool quad_lattice(const PagedArray<QuadRecord>& quads, std::uint32_t begin, std::uint32_t end, const Shape& s,
                  GridLattice& lattice, GridQuads& pass, const Split& split) {
  const unsigned parts = split.parts(end - begin);
  std::vector<Positions> part_xs(parts), part_zs(parts);
  run_stretches(end - begin, parts, [&](unsigned part, std::size_t b, std::size_t e) {
    Positions xs, zs;  // here, not beside the other parts' (whose hints change all the time)
    for (std::size_t k = begin + b; k < begin + e; ++k) {
      Cell c = cell_of(quads[k], s.row_step);
      xs.add(c.x0());
      xs.add(c.x1());
      zs.add(c.z0());
      zs.add(c.z1());
    }
    part_xs[part] = std::move(xs);
    part_zs[part] = std::move(zs);
  });
  Positions xs = std::move(part_xs[0]), zs = std::move(part_zs[0]);
  for (unsigned part = 1; part < parts; ++part) {
    xs.merge(part_xs[part]);
    zs.merge(part_zs[part]);
  }
  if (xs.size() < kGridMinSide || zs.size() < kGridMinSide) return false;
  const std::size_t cells = (xs.size() - 1) * (zs.size() - 1);
  // At least a quarter of the cells are there: the lattice takes memory in
  // proportion to the quads.
  if (cells > 4 * std::size_t{end - begin}) return false;
  lattice.cols = static_cast<std::uint32_t>(xs.size());
  lattice.rows = static_cast<std::uint32_t>(zs.size());
  lattice.xs = xs.in_order(s.x_up);
  lattice.zs = zs.in_order(s.z_up);
  lattice.heights.assign(lattice.points(), kMissing);
  pass.records = Range{begin, end};
  pass.row_step = s.row_step;
  pass.cells.assign((cells + 63) / 64, 0);
  const std::uint32_t cell_cols = lattice.cols - 1;
  // The parts' first quads, each the first of a row of cells.
  std::vector<std::uint32_t> first(parts + 1, end);
  first[0] = begin;
  for (unsigned part = 1; part < parts; ++part) {
    std::uint32_t k =
        std::max(first[part - 1], begin + static_cast<std::uint32_t>(std::size_t{end - begin} * part / parts));
    while (k > begin && k < end && quads[k].corner[0].z == quads[k - 1].corner[0].z) ++k;
    first[part] = k;
  }
  struct Word {
    std::size_t at = SIZE_MAX;
    std::uint64_t bits = 0;
  };
  std::vector<Word> first_words(parts), last_words(parts);
  std::atomic<bool> ok{true};
  // The quads [from, to) of a part, their points in its first row i0 left
  // out when later is false and only those when it is true.
  auto place = [&](std::uint32_t from, std::uint32_t to, std::uint32_t i0, bool later, Positions& xs_at,
                   Positions& zs_at, Word* ends) {
    Word word;
    bool first_word = true;
    for (std::uint32_t k = from; k < to && ok.load(std::memory_order_relaxed); ++k) {
      Cell c = cell_of(quads[k], s.row_step);
      std::uint32_t j = xs_at.index(c.x0(), s.x_up), i = zs_at.index(c.z0(), s.z_up);
      if (later && i != i0) break;
      if (xs_at.index(c.x1(), s.x_up) != j + 1 || zs_at.index(c.z1(), s.z_up) != i + 1) {
        ok = false;
        break;
      }
      const bool near = later || i != i0;
      if ((near && (!set_height(lattice, i, j, c.p00->y) || !set_height(lattice, i, j + 1, c.p01->y))) ||
          (!later && (!set_height(lattice, i + 1, j, c.p10->y) || !set_height(lattice, i + 1, j + 1, c.p11->y)))) {
        ok = false;
        break;
      }
      if (later) continue;
      const std::size_t cell = std::size_t{i} * cell_cols + j;
      if (cell / 64 != word.at) {
        if (first_word && word.at != SIZE_MAX) {
          ends[0] = word;
          first_word = false;
        } else if (word.at != SIZE_MAX) {
          pass.cells[word.at] |= word.bits;
        }
        word = Word{cell / 64, 0};
      }
      word.bits |= std::uint64_t{1} << (cell % 64);
    }
    if (!later) (first_word ? ends[0] : ends[1]) = word;
  };
  // The row of cells of quad k.
  auto row_of = [&](std::uint32_t k, Positions& zs_at) { return zs_at.index(quads[k].corner[0].z, s.z_up); };
  run_parallel(parts, [&](unsigned part) {
    if (first[part] == first[part + 1]) return;
    Positions xs_at = xs, zs_at = zs;
    const std::uint32_t i0 = part == 0 ? kNone : row_of(first[part], zs_at);
    Word ends[2];
    place(first[part], first[part + 1], i0, false, xs_at, zs_at, ends);
    first_words[part] = ends[0];
    last_words[part] = ends[1];
  });
  for (unsigned part = 1; part < parts && ok; ++part)
    if (first[part] != first[part + 1]) {
      Positions xs_at = xs, zs_at = zs;
      Word ends[2];
      place(first[part], first[part + 1], row_of(first[part], zs_at), true, xs_at, zs_at, ends);
    }
  for (unsigned part = 0; part < parts; ++part)
    for (const Word& w : {first_words[part], last_words[part]})
      if (w.at != SIZE_MAX) pass.cells[w.at] |= w.bits;
  return ok;
}

// Heights compared as bits, so that a hole (NaN) matches a hole.
bool same_lattice(const GridLattice& a, const GridLattice& b) {
  return a.rows == b.rows && a.cols == b.cols && a.xs == b.xs && a.zs == b.zs &&
         a.heights.size() == b.heights.size() &&
         std::memcmp(a.heights.data(), b.heights.data(), a.heights.size() * sizeof(float)) == 0;
}

// The end of the run from quad k of shape s within [k, end): the first quad
// whose first corner does not come after the one before in row order; cells:
// whether every quad after k fits s. Past its first part_records quads, a
// long run is read in parts at the same time, each to its first break.
std::uint32_t run_end(const PagedArray<QuadRecord>& quads, std::uint32_t k, std::uint32_t end, const Shape& s,
                      const Split& split, bool& cells) {
  auto scan = [&](std::uint32_t from, std::uint32_t to, bool& fit) {
    std::uint32_t n = from;
    for (; n < to && comes_after(quads[n - 1], quads[n], s); ++n) fit = fit && fits(quads[n], s);
    return n;
  };
  cells = true;
  const std::uint32_t head = static_cast<std::uint32_t>(std::min<std::size_t>(end - k - 1, split.part_records));
  std::uint32_t n = scan(k + 1, k + 1 + head, cells);
  if (n < k + 1 + head || n == end) return n;
  const unsigned parts = split.parts(end - n);
  std::vector<std::uint32_t> breaks(parts);
  std::vector<char> fit(parts, 1);
  run_stretches(end - n, parts, [&](unsigned part, std::size_t b, std::size_t e) {
    bool f = true;
    breaks[part] = scan(n + static_cast<std::uint32_t>(b), n + static_cast<std::uint32_t>(e), f);
    fit[part] = f;
  });
  for (unsigned part = 0; part < parts; ++part) {
    cells = cells && fit[part];
    if (breaks[part] < n + static_cast<std::uint32_t>(std::size_t{end - n} * (part + 1) / parts))
      return breaks[part];
  }
  return end;
}

// The quad grids of one run of a type's content.
void find_quad_grids(const Scene& scene, std::uint32_t type, Range r, std::vector<SurfaceGrid>& grids,
                     std::size_t first_of_type, const Split& split) {
  const PagedArray<QuadRecord>& quads = scene.quads;
  const std::size_t min_cells = std::size_t{kGridMinSide - 1} * (kGridMinSide - 1);
  for (std::uint32_t k = r.begin; k < r.end;) {
    std::optional<Shape> s = shape_of(quads[k]);
    if (!s) {
      ++k;
      continue;
    }
    // The run: quads whose first corners come in row order. Each must be a
    // cell of the run's shape, or the run is no grid.
    bool cells = true;
    const std::uint32_t n = run_end(quads, k, r.end, *s, split, cells);
    SurfaceGrid grid;
    GridQuads pass;
    if (cells && n - k >= min_cells && quad_lattice(quads, k, n, *s, grid.lattice, pass, split)) {
      // A pass over a lattice already found in this type is its underside.
      SurfaceGrid* same = nullptr;
      for (std::size_t g = first_of_type; g < grids.size() && !same; ++g)
        if (grids[g].type == type && same_lattice(grids[g].lattice, grid.lattice)) same = &grids[g];
      if (same) {
        same->quads.push_back(std::move(pass));
      } else {
        grid.type = type;
        grid.quads.push_back(std::move(pass));
        grids.push_back(std::move(grid));
      }
    }
    k = n;
  }
}

// ---------------------------------------------------------------------------
// Lines along the lattice's edges.

// One edge as the writer walks it: from point (fi, fj) to (ti, tj).
struct Edge {
  std::uint32_t fi, fj, ti, tj;
  std::uint32_t code(std::uint32_t cols) const {
    std::uint32_t i = std::min(fi, ti), j = std::min(fj, tj);
    return 2 * (i * cols + j) + (fi != ti ? 1 : 0);
  }
};

// The writer's walk: every cell (i, j) in row order adds the edge on
// column 0 from (i, 0) down to (i + 1, 0) when j is 0, then (i + 1, j) to
// (i + 1, j + 1), then (i + 1, j + 1) up to (i, j + 1), then on row 0 the
// edge back from (0, j + 1) to (0, j) when i is 0. So every edge of the
// lattice comes once. f is called with each edge in turn and returns false
// to stop.
template <class F>
void walk_edges(std::uint32_t rows, std::uint32_t cols, F f) {
  for (std::uint32_t i = 0; i + 1 < rows; ++i)
    for (std::uint32_t j = 0; j + 1 < cols; ++j) {
      if (j == 0 && !f(Edge{i, 0, i + 1, 0})) return;
      if (!f(Edge{i + 1, j, i + 1, j + 1})) return;
      if (!f(Edge{i + 1, j + 1, i, j + 1})) return;
      if (i == 0 && !f(Edge{0, j + 1, 0, j})) return;
    }
}

// A point that no quad gives (every cell around it a hole) takes its
// height from the first line that reaches it.
bool near_point(const GridLattice& g, std::uint32_t i, std::uint32_t j, float x, float y, float z) {
  return (y == g.height(i, j) || !g.has(i, j)) && std::abs(x - g.xs[j]) <= kLineEndSlack &&
         std::abs(z - g.zs[i]) <= kLineEndSlack;
}

bool on_edge(const GridLattice& g, const Edge& e, const LineRecord& l) {
  return (near_point(g, e.fi, e.fj, l.ax, l.ay, l.az) && near_point(g, e.ti, e.tj, l.bx, l.by, l.bz)) ||
         (near_point(g, e.ti, e.tj, l.ax, l.ay, l.az) && near_point(g, e.fi, e.fj, l.bx, l.by, l.bz));
}

// The number of lines the writer's walk gives row 0 and each later row of
// cells, for cols columns.
std::uint32_t first_row_lines(std::uint32_t cols) { return 1 + 3 * (cols - 1); }
std::uint32_t row_lines(std::uint32_t cols) { return 1 + 2 * (cols - 1); }

// match_mesh on a lattice without holes: every edge has a line, edge q of
// the walk line start + q, so that rows of cells can be matched at the same
// time; false when they do not all match (match_mesh then walks them).
bool match_whole_mesh(const GridLattice& g, const PagedArray<LineRecord>& lines, std::uint32_t start,
                      std::uint32_t end, GridMesh& mesh, const Split& split) {
  const std::size_t edges = std::size_t{g.rows - 1} * g.cols + std::size_t{g.rows} * (g.cols - 1);
  if (edges > end - start) return false;
  // The first edge of row i of cells in the walk.
  auto row_start = [&](std::uint32_t i) {
    return i == 0 ? 0 : first_row_lines(g.cols) + std::size_t{i - 1} * row_lines(g.cols);
  };
  std::vector<std::uint32_t> codes(edges);
  std::atomic<bool> ok{true};
  const std::uint32_t cell_rows = g.rows - 1;
  run_stretches(cell_rows, std::min<unsigned>(split.parts(edges), cell_rows),
                [&](unsigned, std::size_t from, std::size_t to) {
                  std::size_t q = row_start(static_cast<std::uint32_t>(from));
                  auto match = [&](const Edge& e) {
                    if (!on_edge(g, e, lines[start + q])) return false;
                    codes[q++] = e.code(g.cols);
                    return true;
                  };
                  for (auto i = static_cast<std::uint32_t>(from); i < to && ok.load(std::memory_order_relaxed);
                       ++i)
                    for (std::uint32_t j = 0; j + 1 < g.cols; ++j)
                      if ((j == 0 && !match(Edge{i, 0, i + 1, 0})) || !match(Edge{i + 1, j, i + 1, j + 1}) ||
                          !match(Edge{i + 1, j + 1, i, j + 1}) || (i == 0 && !match(Edge{0, j + 1, 0, j}))) {
                        ok = false;
                        break;
                      }
                });
  if (!ok) return false;
  mesh.edges = std::move(codes);
  mesh.records = Range{start, start + static_cast<std::uint32_t>(edges)};
  return true;
}

// The lines from start on that walk the lattice's edges, every edge with
// both ends there drawn and none other; false when they do not. An edge
// with an end that no quad gives is drawn when the next line lies along
// it, which then gives that end its height.
bool match_mesh(GridLattice& lattice, const PagedArray<LineRecord>& lines, std::uint32_t start, std::uint32_t end,
                GridMesh& mesh, const Split& split) {
  const bool complete =
      std::none_of(lattice.heights.begin(), lattice.heights.end(), [](float h) { return std::isnan(h); });
  if (complete && split.parts(end - start) > 1 && match_whole_mesh(lattice, lines, start, end, mesh, split))
    return true;
  GridLattice filled;
  if (!complete) filled = lattice;
  GridLattice& g = complete ? lattice : filled;
  std::uint32_t at = start;
  bool ok = true;
  mesh.edges.clear();
  walk_edges(g.rows, g.cols, [&](const Edge& e) {
    const bool known = g.has(e.fi, e.fj) && g.has(e.ti, e.tj);
    if (at == end || !on_edge(g, e, lines[at])) {
      ok = !known;  // a hole: no line
      return ok;
    }
    const LineRecord& l = lines[at];
    const bool forward = near_point(g, e.fi, e.fj, l.ax, l.ay, l.az) &&
                         near_point(g, e.ti, e.tj, l.bx, l.by, l.bz);
    set_height(g, e.fi, e.fj, forward ? l.ay : l.by);
    set_height(g, e.ti, e.tj, forward ? l.by : l.ay);
    mesh.edges.push_back(e.code(g.cols));
    ++at;
    return true;
  });
  if (!ok || at == start) return false;
  if (!complete) lattice = std::move(filled);
  mesh.records = Range{start, at};
  return true;
}

// The first edge that has a line, or none.
std::optional<Edge> first_drawn_edge(const GridLattice& g) {
  std::optional<Edge> first;
  walk_edges(g.rows, g.cols, [&](const Edge& e) {
    if (!g.has(e.fi, e.fj) || !g.has(e.ti, e.tj)) return true;
    first = e;
    return false;
  });
  return first;
}

const PagedArray<LineRecord>& line_array(const Scene& scene, RecordKind kind) {
  return kind == kLineRecords ? scene.lines : scene.thin_lines;
}

// Searches the content of type for the lines of the grid's lattice.
bool find_mesh(const Scene& scene, std::uint32_t type, SurfaceGrid& grid, const Split& split) {
  std::optional<Edge> first = first_drawn_edge(grid.lattice);
  if (!first) return false;
  for (std::uint32_t s = scene.types[type].first_segment; s != kNone; s = scene.segments[s].next) {
    for (RecordKind kind : {kThinLineRecords, kLineRecords}) {
      const Range r = scene.segments[s].records[kind];
      const PagedArray<LineRecord>& lines = line_array(scene, kind);
      for (std::uint32_t k = r.begin; k < r.end; ++k) {
        if (!on_edge(grid.lattice, *first, lines[k])) continue;
        // One try per run: the walk is all there from its first line or not.
        if (!match_mesh(grid.lattice, lines, k, r.end, grid.mesh, split)) break;
        grid.mesh.kind = kind;
        grid.has_mesh = true;
        grid.mesh_type = type;
        return true;
      }
    }
  }
  return false;
}

// The layer root where type is placed once, at the origin and unturned, and
// nowhere else; kNone when it is not.
std::uint32_t placed_once_at_origin(const Scene& scene, std::uint32_t type) {
  std::uint32_t root = kNone, count = 0;
  for (const Segment& s : scene.segments)
    for (std::uint32_t k = s.instances.begin; k < s.instances.end; ++k) {
      const InstanceRecord& in = scene.instances[k];
      if (in.type != type) continue;
      ++count;
      bool plain = std::all_of(in.position, in.position + 3, [](float v) { return v == 0; }) &&
                   std::all_of(in.angles, in.angles + 3, [](float v) { return v == 0; });
      root = plain && (s.type == kBackLayer || s.type == kFrontLayer) ? s.type : kNone;
    }
  return count == 1 ? root : kNone;
}

// ---------------------------------------------------------------------------
// Lines alone: a wire-frame without faces.

bool same_end(float ax, float ay, float az, float bx, float by, float bz) {
  return ay == by && std::abs(ax - bx) <= kLineEndSlack && std::abs(az - bz) <= kLineEndSlack;
}

// The lattice that lines [start, start + count) walk for rows x cols points,
// none missing: each column's x and row's z the least among the line ends
// there (the writer moves ends toward larger x or z), each point's height
// that of its ends.
bool lattice_of_walk(const PagedArray<LineRecord>& lines, std::uint32_t start, std::uint32_t rows,
                     std::uint32_t cols, GridLattice& g) {
  g.rows = rows;
  g.cols = cols;
  g.xs.assign(cols, std::numeric_limits<float>::infinity());
  g.zs.assign(rows, std::numeric_limits<float>::infinity());
  g.heights.assign(g.points(), kMissing);
  std::uint32_t at = start;
  bool ok = true;
  auto put = [&](std::uint32_t i, std::uint32_t j, float x, float y, float z) {
    g.xs[j] = std::min(g.xs[j], x);
    g.zs[i] = std::min(g.zs[i], z);
    ok = ok && set_height(g, i, j, y);
  };
  walk_edges(rows, cols, [&](const Edge& e) {
    const LineRecord& l = lines[at++];
    put(e.fi, e.fj, l.ax, l.ay, l.az);
    put(e.ti, e.tj, l.bx, l.by, l.bz);
    return ok;
  });
  if (!ok) return false;
  auto monotonic = [](const std::vector<float>& v) {
    bool up = v[1] > v[0];
    for (std::size_t k = 1; k < v.size(); ++k)
      if (up ? !(v[k] > v[k - 1]) : !(v[k] < v[k - 1])) return false;
    return true;
  };
  return monotonic(g.xs) && monotonic(g.zs);
}

// A wire-frame from line start of [start, end): the writer's walk starts
// with the edge on column 0 from (0, 0) to (1, 0); the next row of cells
// starts, 1 + 3 (cols - 1) lines on, with the edge from (1, 0), and each
// later row 1 + 2 (cols - 1) lines after the one before. Every number of
// columns that fits is tried, the fewest first.
bool wire_frame_alone(const PagedArray<LineRecord>& lines, std::uint32_t start, std::uint32_t end,
                      SurfaceGrid& grid, const Split& split) {
  const LineRecord& l0 = lines[start];
  for (std::uint32_t cols = kGridMinSide; start + first_row_lines(cols) < end; ++cols) {
    const LineRecord& next = lines[start + first_row_lines(cols)];
    if (!same_end(l0.bx, l0.by, l0.bz, next.ax, next.ay, next.az)) continue;
    // Rows of cells while each starts where the one before went down to.
    std::uint32_t rows = 2, row_start = start, line_after = start + first_row_lines(cols);
    while (line_after + row_lines(cols) <= end) {
      const LineRecord& prev = lines[row_start];
      const LineRecord& cur = lines[line_after];
      if (!same_end(prev.bx, prev.by, prev.bz, cur.ax, cur.ay, cur.az)) break;
      row_start = line_after;
      line_after += row_lines(cols);
      ++rows;
    }
    // One row fewer when the last does not fit (lines after the wire-frame
    // that happen to start where it ended).
    for (std::uint32_t fewer = 0; fewer < 2 && rows >= kGridMinSide; ++fewer, --rows) {
      GridLattice g;
      if (lattice_of_walk(lines, start, rows, cols, g) && match_mesh(g, lines, start, end, grid.mesh, split)) {
        grid.lattice = std::move(g);
        return true;
      }
    }
  }
  return false;
}

bool in_meshes(const std::vector<SurfaceGrid>& grids, RecordKind kind, std::uint32_t line) {
  return std::any_of(grids.begin(), grids.end(), [&](const SurfaceGrid& g) {
    return g.has_mesh && g.mesh.kind == kind && g.mesh.records.begin <= line && line < g.mesh.records.end;
  });
}

}  // namespace

void recognize_grids(Scene& scene, const GridSearch& search) {
  Split split;
  split.threads = search.threads > 0 ? search.threads : std::min(8u, usable_cores());
  split.part_records = std::max<std::size_t>(1, search.part_records);
  std::vector<SurfaceGrid> grids;
  for (std::uint32_t type = 0; type < scene.types.size(); ++type) {
    const std::size_t first = grids.size();
    for (std::uint32_t s = scene.types[type].first_segment; s != kNone; s = scene.segments[s].next)
      find_quad_grids(scene, type, scene.segments[s].records[kQuadRecords], grids, first, split);
  }
  for (SurfaceGrid& grid : grids) {
    if (find_mesh(scene, grid.type, grid, split)) continue;
    std::uint32_t root = grid.type <= kFrontLayer ? kNone : placed_once_at_origin(scene, grid.type);
    if (root != kNone) find_mesh(scene, root, grid, split);
  }
  // Wire-frames alone start a run of a type's lines.
  for (std::uint32_t s = 0; s < scene.segments.size(); ++s)
    for (RecordKind kind : {kThinLineRecords, kLineRecords}) {
      const Range r = scene.segments[s].records[kind];
      if (r.end - r.begin < first_row_lines(kGridMinSide) || in_meshes(grids, kind, r.begin)) continue;
      SurfaceGrid grid;
      if (!wire_frame_alone(line_array(scene, kind), r.begin, r.end, grid, split)) continue;
      grid.type = scene.segments[s].type;
      grid.has_mesh = true;
      grid.mesh_type = grid.type;
      grid.mesh.kind = kind;
      grids.push_back(std::move(grid));
    }
  scene.grids = std::move(grids);
}

void move_meshes_past_texts(Scene& scene) {
  for (SurfaceGrid& grid : scene.grids) {
    if (!grid.has_mesh) continue;
    Range& r = grid.mesh.records;
    const std::uint32_t size = r.end - r.begin;
    std::uint32_t shift = 0;
    bool inside = false;
    // Ascending ranges in the array as it is now: those that start by the
    // mesh's new start went in before it.
    for (const Range& t : scene.text_lines[grid.mesh.kind == kLineRecords ? 0 : 1]) {
      if (t.begin <= r.begin + shift) {
        shift += t.end - t.begin;
      } else {
        inside = t.begin < r.begin + shift + size;
        break;
      }
    }
    r = Range{r.begin + shift, r.end + shift};
    if (inside) {
      grid.has_mesh = false;
      grid.mesh = GridMesh{};
    }
  }
}

}  // namespace scenevu
