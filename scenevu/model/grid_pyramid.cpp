// The levels of detail of a grid's surface (grid_pyramid.h). The first level
// is made from the lattice and its quads, each next one from the level
// below: a point from the 3 x 3 points around its own (weights 1/4, 1/2, 1/4
// along each side), a cell from the 2 x 2 cells it merges, weighed by the
// number of the lattice's cells in each. Rows of a level are made on several
// threads; normals that come from the lattice's heights are made a few rows
// of the lattice at a time, for the rows of the first level that read them.
// The levels together hold about a third as many points and cells as the
// lattice, 32 bytes per point and 24 per cell and pass.

#include "scenevu/model/grid_pyramid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "scenevu/model/run_parallel.h"
#include "scenevu/quad_normals.h"
#include "scenevu/vec.h"

namespace scenevu {

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// A mean and the weight it stands for (a sum starts at {}).
struct Normal {
  float x, y, z, w;
};
struct Colour {
  float r, g, b, a, w;
};

// v * s, as Vec3's operator* computes it.
Vec3 scaled(Vec3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// The mean of a sum of weight n.w, of weight 1; no weight, the sum.
Normal mean(const Normal& n) { return n.w > 0 ? Normal{n.x / n.w, n.y / n.w, n.z / n.w, 1} : n; }

// A level while it is made, in floats: heights per point, per pass a normal
// per point and a colour per cell. Every value is written by the threads that
// make the level's rows, which are the first to touch its memory.
struct Work {
  std::uint32_t rows = 0, cols = 0;
  std::unique_ptr<float[]> heights;
  std::vector<std::unique_ptr<Normal[]>> normals;
  std::vector<std::unique_ptr<Colour[]>> colours;
  float height(std::uint32_t i, std::uint32_t j) const { return heights[std::size_t{i} * cols + j]; }
  Normal normal(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    return normals[pass][std::size_t{i} * cols + j];
  }
  Colour colour(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    return colours[pass][std::size_t{i} * (cols - 1) + j];
  }
};

// The lattice itself, read from the quads.
class Lattice {
 public:
  Lattice(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads) : grid_(grid), quads_(quads) {
    for (const GridQuads& q : grid.quads) {
      std::vector<std::uint32_t> rank(q.cells.size() + 1, 0);
      for (std::size_t w = 0; w < q.cells.size(); ++w)
        rank[w + 1] = rank[w] + static_cast<std::uint32_t>(std::popcount(q.cells[w]));
      ranks_.push_back(std::move(rank));
    }
    rows = grid.lattice.rows;
    cols = grid.lattice.cols;
  }
  std::uint32_t rows, cols;
  const SurfaceGrid& grid() const { return grid_; }
  float height(std::uint32_t i, std::uint32_t j) const { return grid_.lattice.height(i, j); }
  // The quad of cell (i, j), or null where it is a hole.
  const QuadRecord* quad(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    const GridQuads& q = grid_.quads[pass];
    const std::size_t cell = std::size_t{i} * (cols - 1) + j;
    if (!q.has_cell(cell)) return nullptr;
    const std::uint64_t below = q.cells[cell / 64] & ((std::uint64_t{1} << (cell % 64)) - 1);
    return &quads_[q.records.begin + ranks_[pass][cell / 64] + static_cast<std::uint32_t>(std::popcount(below))];
  }
  // The mean of the normals the quads around point (i, j) give it.
  Normal normal(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    Normal n{};
    const bool row_step = grid_.quads[pass].row_step;
    for (std::uint32_t di = 0; di < 2; ++di)
      for (std::uint32_t dj = 0; dj < 2; ++dj) {
        // The cell with (i, j) as its corner (di, dj) counted from its own (0, 0).
        if (i < di || j < dj || i - di + 1 >= rows || j - dj + 1 >= cols) continue;
        const QuadRecord* q = quad(pass, i - di, j - dj);
        if (!q) continue;
        std::uint32_t bits[4];
        get_corner_normals(*q, bits);
        // Corner k of the record at the cell's corner (di, dj).
        const int k = di == 0 ? (dj == 0 ? 0 : row_step ? 3 : 1) : (dj == 1 ? 2 : row_step ? 1 : 3);
        float x, y, z;
        unpack_normal(bits[k], x, y, z);
        n.x += x;
        n.y += y;
        n.z += z;
        n.w += 1;
      }
    return mean(n);
  }
  Colour colour(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    const QuadRecord* q = quad(pass, i, j);
    if (!q) return {};
    const std::uint32_t c = q->corner[0].extra;
    return {static_cast<float>(c & 255), static_cast<float>(c >> 8 & 255), static_cast<float>(c >> 16 & 255),
            static_cast<float>(c >> 24), 1};
  }

 private:
  const SurfaceGrid& grid_;
  const PagedArray<QuadRecord>& quads_;
  std::vector<std::vector<std::uint32_t>> ranks_;
};

// Rows [lo, hi] of the lattice with the normals compute_quad_normals would
// give the quads, from the heights: per cell the face normal of its quad
// with the corners in row order (the cross product of the diagonals; the
// other order turns it over); per point the sum of the unit face normals of
// the quads of every pass there, turned into the upper half; per corner of
// a quad that sum turned to the quad's side, or the quad's face normal where
// the two are more than 40 degrees apart; and per point the mean of its
// corners'. Made a few rows at a time, for the rows of the level above that
// read them, so that the normals of the whole lattice are never held.
class LatticeRows {
 public:
  explicit LatticeRows(const Lattice& lattice) : rows(lattice.rows), cols(lattice.cols), lattice_(lattice) {}
  std::uint32_t rows, cols;
  float height(std::uint32_t i, std::uint32_t j) const { return lattice_.height(i, j); }
  Normal normal(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    return normals_[(pass * span_ + (i - lo_)) * cols + j];
  }
  Colour colour(std::size_t pass, std::uint32_t i, std::uint32_t j) const { return lattice_.colour(pass, i, j); }

  // The normals of rows [lo, hi].
  void take(std::uint32_t lo, std::uint32_t hi) {
    const SurfaceGrid& grid = lattice_.grid();
    const GridLattice& l = grid.lattice;
    const std::size_t passes = grid.quads.size(), cell_cols = cols - 1;
    // The cells around those rows: the unit face normals, 0 where a cell is
    // flat, each one's part of a point's sum (as many times as there are
    // passes with a quad there, turned into the upper half), and which
    // passes have a quad there.
    const std::uint32_t first_cells = lo > 0 ? lo - 1 : 0, last_cells = std::min(hi, rows - 2);
    const std::size_t window = std::size_t{last_cells - first_cells + 1} * cell_cols;
    units_.resize(window);
    parts_.resize(window);
    present_.resize(passes * window);
    for (std::uint32_t i = first_cells; i <= last_cells; ++i)
      for (std::uint32_t j = 0; j < cell_cols; ++j) {
        const float ax = l.xs[j + 1] - l.xs[j], ay = l.height(i + 1, j + 1) - l.height(i, j),
                    az = l.zs[i + 1] - l.zs[i];
        const float bx = l.xs[j + 1] - l.xs[j], by = l.height(i, j + 1) - l.height(i + 1, j),
                    bz = l.zs[i] - l.zs[i + 1];
        const Vec3 f{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const float n2 = f.x * f.x + f.y * f.y + f.z * f.z;
        const std::size_t cell = std::size_t{i} * cell_cols + j, at = std::size_t{i - first_cells} * cell_cols + j;
        const Vec3 u = n2 > 0 ? scaled(f, 1 / std::sqrt(n2)) : Vec3{};
        std::uint8_t n = 0;
        for (std::size_t p = 0; p < passes; ++p) {
          const bool has = grid.quads[p].has_cell(cell);
          present_[p * window + at] = has;
          n += has ? 1 : 0;
        }
        const float w = u.y < 0 ? -static_cast<float>(n) : static_cast<float>(n);
        units_[at] = u;
        parts_[at] = {w * u.x, w * u.y, w * u.z};
      }
    // The cells with (i, j) as a corner: f(its place in the window).
    auto cells_at = [&](std::uint32_t i, std::uint32_t j, auto f) {
      for (std::uint32_t di = 0; di < 2; ++di)
        for (std::uint32_t dj = 0; dj < 2; ++dj)
          if (i >= di && j >= dj && i - di + 1 < rows && j - dj + 1 < cols)
            f(std::size_t{i - di - first_cells} * cell_cols + (j - dj));
    };
    constexpr float kFoldCos = 0.766f;
    lo_ = lo;
    span_ = hi - lo + 1;
    normals_.resize(passes * span_ * cols);
    for (std::uint32_t i = lo; i <= hi; ++i)
      for (std::uint32_t j = 0; j < cols; ++j) {
        float sx = 0, sy = 0, sz = 0;
        cells_at(i, j, [&](std::size_t at) {
          sx += parts_[at].x;
          sy += parts_[at].y;
          sz += parts_[at].z;
        });
        const float s2 = sx * sx + sy * sy + sz * sz;
        const float inv = s2 > 0 ? 1 / std::sqrt(s2) : 0;
        for (std::size_t p = 0; p < passes; ++p) {
          const bool row_step = grid.quads[p].row_step;
          const std::uint8_t* has = present_.data() + p * window;
          Normal n{};
          cells_at(i, j, [&](std::size_t at) {
            if (!has[at]) return;
            const Vec3 u = row_step ? units_[at] : scaled(units_[at], -1.0f);
            const bool flat = u.x == 0 && u.y == 0 && u.z == 0;
            const Vec3 fu = flat ? Vec3{0, 1, 0} : u;
            // The mean turned to the quad's side.
            const float t = u.y < 0 ? -inv : inv;
            const Vec3 su{sx * t, sy * t, sz * t};
            const Vec3 m = s2 > 0 && (flat || su.x * fu.x + su.y * fu.y + su.z * fu.z >= kFoldCos) ? su : fu;
            n.x += m.x;
            n.y += m.y;
            n.z += m.z;
            n.w += 1;
          });
          normals_[(p * span_ + (i - lo)) * cols + j] = mean(n);
        }
      }
  }

 private:
  const Lattice& lattice_;
  std::uint32_t lo_ = 0, span_ = 0;
  std::vector<Vec3> units_, parts_;
  std::vector<std::uint8_t> present_;  // per pass
  std::vector<Normal> normals_;        // per pass rows [lo_, lo_ + span_), row by row
};

// The points on a side of the level above one of n points: (n - 1) / 2 cells, rounded up.
std::uint32_t halve(std::uint32_t n) { return n / 2 + 1; }

// The points of the level below around point k of this one along a side of
// n points below: (index, weight) for 2k - 1, 2k, 2k + 1 where they are.
struct Taps {
  std::uint32_t at[3];
  float weight[3];
  int count = 0;
};
Taps taps(std::uint32_t k, std::uint32_t n) {
  Taps t;
  const std::uint32_t c = std::min(2 * k, n - 1);
  auto add = [&](std::uint32_t at, float w) {
    t.at[t.count] = at;
    t.weight[t.count] = w;
    ++t.count;
  };
  if (c > 0) add(c - 1, 0.25f);
  add(c, 0.5f);
  if (c + 1 < n) add(c + 1, 0.25f);
  return t;
}

// The level above src, rows [first, first + count) of it, into out.
template <class Src>
void make_rows(const Src& src, std::size_t passes, Work& out, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = first; i < first + count; ++i) {
    const Taps ti = taps(i, src.rows);
    for (std::uint32_t j = 0; j < out.cols; ++j) {
      const Taps tj = taps(j, src.cols);
      float h = 0, hw = 0;
      for (int a = 0; a < ti.count; ++a)
        for (int b = 0; b < tj.count; ++b) {
          const float y = src.height(ti.at[a], tj.at[b]);
          if (std::isnan(y)) continue;
          h += ti.weight[a] * tj.weight[b] * y;
          hw += ti.weight[a] * tj.weight[b];
        }
      // The point's own height where it has one: a mean would flatten a
      // noisy surface, whose spikes make its outline.
      const float own = src.height(std::min(2 * i, src.rows - 1), std::min(2 * j, src.cols - 1));
      out.heights[std::size_t{i} * out.cols + j] = !std::isnan(own) ? own : hw > 0 ? h / hw : kMissing;
      for (std::size_t p = 0; p < passes; ++p) {
        Normal n{};
        for (int a = 0; a < ti.count; ++a)
          for (int b = 0; b < tj.count; ++b) {
            const Normal s = src.normal(p, ti.at[a], tj.at[b]);
            const float w = ti.weight[a] * tj.weight[b] * s.w;
            n.x += w * s.x;
            n.y += w * s.y;
            n.z += w * s.z;
            n.w += w;
          }
        out.normals[p][std::size_t{i} * out.cols + j] = mean(n);
      }
    }
    if (i + 1 == out.rows) continue;
    for (std::uint32_t j = 0; j + 1 < out.cols; ++j)
      for (std::size_t p = 0; p < passes; ++p) {
        Colour c{};
        for (std::uint32_t ci = 2 * i; ci < std::min(2 * i + 2, src.rows - 1); ++ci)
          for (std::uint32_t cj = 2 * j; cj < std::min(2 * j + 2, src.cols - 1); ++cj) {
            const Colour s = src.colour(p, ci, cj);
            c.r += s.w * s.r;
            c.g += s.w * s.g;
            c.b += s.w * s.b;
            c.a += s.w * s.a;
            c.w += s.w;
          }
        if (c.w > 0) c = {c.r / c.w, c.g / c.w, c.b / c.w, c.a / c.w, c.w};
        out.colours[p][std::size_t{i} * (out.cols - 1) + j] = c;
      }
  }
}

// Rows of a level made a task at a time, each task's rows on one thread.
constexpr std::uint32_t kRowsPerTask = 16;

// Threads for n rows: no more than there are tasks.
unsigned threads_for(std::uint32_t n, unsigned threads) {
  return std::max(1u, std::min(threads, (n + kRowsPerTask - 1) / kRowsPerTask));
}

// The level above one of rows x cols points: rows [first, first + count) of
// it are made by make(out, first, count), with make = maker() on each thread.
template <class Maker>
Work level_above(std::uint32_t rows, std::uint32_t cols, std::size_t passes, unsigned threads, Maker maker,
                 const std::function<void()>& before = {}) {
  Work out;
  out.rows = halve(rows);
  out.cols = halve(cols);
  out.heights = std::make_unique_for_overwrite<float[]>(std::size_t{out.rows} * out.cols);
  for (std::size_t p = 0; p < passes; ++p) {
    out.normals.push_back(std::make_unique_for_overwrite<Normal[]>(std::size_t{out.rows} * out.cols));
    out.colours.push_back(std::make_unique_for_overwrite<Colour[]>(std::size_t{out.rows - 1} * (out.cols - 1)));
  }
  std::atomic<std::uint32_t> next{0};
  // before, when set, on the calling thread before it takes rows.
  run_parallel(threads_for(out.rows, threads), [&](unsigned part) {
    if (part == 0 && before) before();
    auto make = maker();
    for (std::uint32_t r; (r = next.fetch_add(kRowsPerTask, std::memory_order_relaxed)) < out.rows;)
      make(out, r, std::min(kRowsPerTask, out.rows - r));
  });
  return out;
}

template <class Src>
Work next_level(const Src& src, std::size_t passes, unsigned threads, const std::function<void()>& before = {}) {
  return level_above(
      src.rows, src.cols, passes, threads,
      [&] {
        return [&](Work& out, std::uint32_t first, std::uint32_t count) {
          make_rows(src, passes, out, first, count);
        };
      },
      before);
}

// The first level, from the lattice; with normals from the heights, each
// task first takes the rows of the lattice that its rows read.
Work first_level(const Lattice& lattice, std::size_t passes, bool from_heights, unsigned threads,
                 const std::function<void()>& before) {
  if (!from_heights) return next_level(lattice, passes, threads, before);
  return level_above(
      lattice.rows, lattice.cols, passes, threads,
      [&] {
        return [&, rows = LatticeRows(lattice)](Work& out, std::uint32_t first, std::uint32_t count) mutable {
          const std::uint32_t lo = std::min(2 * first, lattice.rows - 1),
                              hi = std::min(2 * (first + count - 1), lattice.rows - 1);
          rows.take(lo > 0 ? lo - 1 : 0, std::min(hi + 1, lattice.rows - 1));
          make_rows(rows, passes, out, first, count);
        };
      },
      before);
}

std::uint32_t pack_colour(const Colour& c) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24;
}

// Runs row(i) for every i in [0, rows), a task of rows at a time on threads.
template <class F>
void by_rows(std::uint32_t rows, unsigned threads, F row) {
  std::atomic<std::uint32_t> next{0};
  run_parallel(threads_for(rows, threads), [&](unsigned) {
    for (std::uint32_t r; (r = next.fetch_add(kRowsPerTask, std::memory_order_relaxed)) < rows;)
      for (std::uint32_t i = r; i < std::min(rows, r + kRowsPerTask); ++i) row(i);
  });
}

// The rooms of a level's passes asked for before it was made (a level that
// draws every cell).
struct EarlyRooms {
  bool asked = false;
  std::vector<std::uint32_t*> points, indices;
};

// The level as the renderer draws it; xs and zs of the lattice.
GridLevel pack(const Work& w, std::uint32_t step, const SurfaceGrid& grid, unsigned threads,
               const GridPyramidOptions& options, const EarlyRooms& early) {
  GridLevel level;
  level.step = step;
  level.rows = w.rows;
  level.cols = w.cols;
  const GridLattice& l = grid.lattice;
  for (std::size_t p = 0; p < grid.quads.size(); ++p) {
    GridLevelPass out;
    // The words of the points or the indices: where options.room says, or out's.
    auto words = [&](bool indices, std::size_t n) {
      std::uint32_t* at = early.asked    ? (indices ? early.indices : early.points)[p]
                          : options.room ? options.room(step, p, indices, n)
                                         : nullptr;
      if (at) return at;
      std::vector<std::uint32_t>& v = indices ? out.indices : out.points;
      v.resize(n);
      return v.data();
    };
    std::uint32_t* const points = words(false, std::size_t{w.rows} * w.cols * 8);
    by_rows(w.rows, threads, [&](std::uint32_t i) {
      for (std::uint32_t j = 0; j < w.cols; ++j) {
        std::uint32_t* v = points + (std::size_t{i} * w.cols + j) * 8;
        const Normal n = w.normal(p, i, j);
        // A point's colour is that of the cell it ends, (i - 1, j - 1).
        const std::uint32_t colour = i > 0 && j > 0 ? pack_colour(w.colour(p, i - 1, j - 1)) : 0;
        const float values[8] = {l.xs[std::min(j * step, l.cols - 1)],
                                 w.height(i, j),
                                 l.zs[std::min(i * step, l.rows - 1)],
                                 0,
                                 n.x,
                                 n.y,
                                 n.z,
                                 0};
        for (int k = 0; k < 8; ++k) v[k] = std::bit_cast<std::uint32_t>(values[k]);
        v[3] = colour;
      }
    });
    // The cells drawn: those with a cell of the lattice and four heights
    // (all, where the room was asked for early).
    auto drawn = [&](std::uint32_t i, std::uint32_t j) {
      return early.asked ||
             (w.colour(p, i, j).w != 0 && !std::isnan(w.height(i, j)) && !std::isnan(w.height(i, j + 1)) &&
              !std::isnan(w.height(i + 1, j)) && !std::isnan(w.height(i + 1, j + 1)));
    };
    // Each row's cells go after those of the rows before it.
    const std::uint32_t cell_rows = w.rows - 1;
    std::vector<std::size_t> first(std::size_t{cell_rows} + 1, 0);
    by_rows(cell_rows, threads, [&](std::uint32_t i) {
      std::size_t n = 0;
      for (std::uint32_t j = 0; j + 1 < w.cols; ++j) n += drawn(i, j) ? 1 : 0;
      first[i + 1] = n;
    });
    for (std::uint32_t i = 0; i < cell_rows; ++i) first[i + 1] += first[i];
    level.triangles += first[cell_rows] * 2;
    std::uint32_t* const indices = words(true, first[cell_rows] * 6);
    const bool row_step = grid.quads[p].row_step;
    by_rows(cell_rows, threads, [&](std::uint32_t i) {
      std::uint32_t* t = indices + first[i] * 6;
      for (std::uint32_t j = 0; j + 1 < w.cols; ++j) {
        if (!drawn(i, j)) continue;
        const std::uint32_t p00 = i * w.cols + j, p01 = p00 + 1, p10 = p00 + w.cols, p11 = p10 + 1;
        // The quads' two triangles (corners 0 1 2 and 0 2 3), each turned to end at p11.
        const std::uint32_t side = row_step ? p10 : p01, other = row_step ? p01 : p10;
        const std::uint32_t corners[6] = {p00, side, p11, other, p00, p11};
        t = std::copy(corners, corners + 6, t);
      }
    });
    level.passes.push_back(std::move(out));
  }
  return level;
}

}  // namespace

bool grid_has_pyramid(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads) {
  if (grid.quads.empty() || grid.lattice.rows < kGridMinSide || grid.lattice.cols < kGridMinSide) return false;
  std::size_t cells = 0;
  for (const GridQuads& q : grid.quads) cells = std::max<std::size_t>(cells, q.records.end - q.records.begin);
  if (cells < kGridPyramidMinCells) return false;
  return std::all_of(grid.quads.begin(), grid.quads.end(), [&](const GridQuads& q) {
    const Range r = q.records;
    return all_of_index(r.end - r.begin,
                        [&](std::size_t k) { return quads[r.begin + k].corner[0].extra >> 24 == 255; });
  });
}

std::size_t GridPyramid::bytes() const {
  std::size_t n = 0;
  for (const GridLevel& l : levels)
    for (const GridLevelPass& p : l.passes) n += (p.points.size() + p.indices.size()) * sizeof(std::uint32_t);
  return n;
}

// Levels up to one of at most this many cells on its longer side.
constexpr std::uint32_t kFewestCells = 4;

std::vector<std::uint32_t> grid_pyramid_steps(std::uint32_t rows, std::uint32_t cols) {
  std::vector<std::uint32_t> steps;
  for (std::uint32_t step = 2;; step *= 2) {
    rows = halve(rows);
    cols = halve(cols);
    steps.push_back(step);
    if (std::max(rows, cols) - 1 <= kFewestCells) break;
  }
  return steps;
}

GridPyramid build_grid_pyramid(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads, unsigned threads,
                               const GridPyramidOptions& options) {
  GridPyramid pyramid;
  if (grid.quads.empty()) return pyramid;
  threads = std::max(1u, threads);
  const std::size_t passes = grid.quads.size();
  // A lattice each of whose passes has every cell (so every point its
  // height) draws every cell of every level: the room of the first level
  // packed is known before any level is made, and is asked for while the
  // first one is.
  EarlyRooms early;
  const GridLattice& l = grid.lattice;
  const std::vector<std::uint32_t> steps = grid_pyramid_steps(l.rows, l.cols);
  const bool whole = options.room && std::find(steps.begin(), steps.end(), options.first_step) != steps.end() &&
                     std::all_of(grid.quads.begin(), grid.quads.end(), [&](const GridQuads& q) {
                       return q.records.end - q.records.begin == std::size_t{l.rows - 1} * (l.cols - 1);
                     });
  auto ask_early = [&] {
    std::uint32_t rows = halve(l.rows), cols = halve(l.cols);
    for (std::uint32_t step = 2; step < options.first_step; step *= 2) {
      rows = halve(rows);
      cols = halve(cols);
    }
    for (std::size_t p = 0; p < passes; ++p) {
      early.points.push_back(options.room(options.first_step, p, false, std::size_t{rows} * cols * 8));
      early.indices.push_back(options.room(options.first_step, p, true, std::size_t{rows - 1} * (cols - 1) * 6));
    }
  };
  Work w = first_level(Lattice(grid, quads), passes, options.normals_from_heights, threads,
                       whole ? std::function<void()>(ask_early) : std::function<void()>());
  for (std::uint32_t step = 2;; step *= 2) {
    if (step >= options.first_step) {
      early.asked = whole && step == options.first_step;
      pyramid.levels.push_back(pack(w, step, grid, threads, options, early));
    } else {
      GridLevel level;
      level.step = step;
      level.rows = w.rows;
      level.cols = w.cols;
      pyramid.levels.push_back(std::move(level));
    }
    if (std::max(w.rows, w.cols) - 1 <= kFewestCells) break;
    if (options.last_step != 0 && step >= options.last_step &&
        pyramid.levels.back().triangles <= options.coarser_above)
      break;
    w = next_level(w, passes, threads);
  }
  return pyramid;
}

}  // namespace scenevu
