// The levels of detail of a grid's surface (grid_pyramid.h). The first level
// is made from the quads themselves, each next one from the level below: a
// point from the 3 x 3 points around its own (weights 1/4, 1/2, 1/4 along
// each side), a cell from the 2 x 2 cells it merges, weighed by the number
// of the lattice's cells in each. Rows of a level are made on several
// threads. The levels together hold about a third as many points and cells
// as the lattice, 32 bytes per point and 24 per cell and pass.

#include "scenevu/model/grid_pyramid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "scenevu/model/run_parallel.h"
#include "scenevu/quad_normals.h"
#include "scenevu/vec.h"

namespace scenevu {

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// A mean and the weight it stands for.
struct Normal {
  float x = 0, y = 0, z = 0, w = 0;
};
struct Colour {
  float r = 0, g = 0, b = 0, a = 0, w = 0;
};

// A level while it is made, in floats: heights per point, per pass a normal
// per point and a colour per cell.
struct Work {
  std::uint32_t rows = 0, cols = 0;
  std::vector<float> heights;
  std::vector<std::vector<Normal>> normals;
  std::vector<std::vector<Colour>> colours;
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
  Lattice(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads, bool from_heights, unsigned threads)
      : grid_(grid), quads_(quads), from_heights_(from_heights) {
    for (const GridQuads& q : grid.quads) {
      std::vector<std::uint32_t> rank(q.cells.size() + 1, 0);
      for (std::size_t w = 0; w < q.cells.size(); ++w)
        rank[w + 1] = rank[w] + static_cast<std::uint32_t>(std::popcount(q.cells[w]));
      ranks_.push_back(std::move(rank));
    }
    rows = grid.lattice.rows;
    cols = grid.lattice.cols;
    if (from_heights_) sum_faces(threads);
  }
  std::uint32_t rows, cols;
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
    if (from_heights_) return normals_[pass][std::size_t{i} * cols + j];
    Normal n;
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
    if (n.w > 0) n = {n.x / n.w, n.y / n.w, n.z / n.w, 1};
    return n;
  }
  Colour colour(std::size_t pass, std::uint32_t i, std::uint32_t j) const {
    const QuadRecord* q = quad(pass, i, j);
    if (!q) return {};
    const std::uint32_t c = q->corner[0].extra;
    return {static_cast<float>(c & 255), static_cast<float>(c >> 8 & 255), static_cast<float>(c >> 16 & 255),
            static_cast<float>(c >> 24), 1};
  }

 private:
  Vec3 point(std::uint32_t i, std::uint32_t j) const {
    return {grid_.lattice.xs[j], grid_.lattice.height(i, j), grid_.lattice.zs[i]};
  }
  // Rows [0, rows) of n items each, on threads.
  template <class F>
  static void by_rows(std::uint32_t rows, unsigned threads, F row) {
    constexpr std::uint32_t kRowsPerTask = 32;
    std::atomic<std::uint32_t> next{0};
    run_parallel(threads, [&](unsigned) {
      for (std::uint32_t r; (r = next.fetch_add(kRowsPerTask, std::memory_order_relaxed)) < rows;)
        for (std::uint32_t i = r; i < std::min(rows, r + kRowsPerTask); ++i) row(i);
    });
  }

  // The normals compute_quad_normals would give the quads, from the
  // lattice: per cell the face normal of its quad with the corners in row
  // order (the cross product of the diagonals; the other order turns it
  // over); per point the sum of the unit face normals of the quads of every
  // pass there, turned into the upper half; per corner of a quad that sum
  // turned to the quad's side, or the quad's face normal where the two are
  // more than 40 degrees apart; and per point the mean of its corners'.
  void sum_faces(unsigned threads) {
    const GridLattice& l = grid_.lattice;
    // The unit face normals, 0 where a cell is flat, and how many passes
    // have a quad there.
    std::vector<Vec3> units(std::size_t{rows - 1} * (cols - 1));
    std::vector<std::uint8_t> quads_at(units.size());
    by_rows(rows - 1, threads, [&](std::uint32_t i) {
      for (std::uint32_t j = 0; j + 1 < cols; ++j) {
        const float ax = l.xs[j + 1] - l.xs[j], ay = l.height(i + 1, j + 1) - l.height(i, j),
                    az = l.zs[i + 1] - l.zs[i];
        const float bx = l.xs[j + 1] - l.xs[j], by = l.height(i, j + 1) - l.height(i + 1, j),
                    bz = l.zs[i] - l.zs[i + 1];
        const Vec3 f{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const float n2 = f.x * f.x + f.y * f.y + f.z * f.z;
        const std::size_t cell = std::size_t{i} * (cols - 1) + j;
        units[cell] = n2 > 0 ? f * (1 / std::sqrt(n2)) : Vec3{};
        std::uint8_t n = 0;
        for (const GridQuads& q : grid_.quads) n += q.has_cell(cell) ? 1 : 0;
        quads_at[cell] = n;
      }
    });
    auto cells_at = [&](std::uint32_t i, std::uint32_t j, auto f) {
      for (std::uint32_t di = 0; di < 2; ++di)
        for (std::uint32_t dj = 0; dj < 2; ++dj)
          if (i >= di && j >= dj && i - di + 1 < rows && j - dj + 1 < cols)
            f(std::size_t{i - di} * (cols - 1) + (j - dj));
    };
    constexpr float kFoldCos = 0.766f;
    normals_.assign(grid_.quads.size(), std::vector<Normal>(std::size_t{rows} * cols));
    by_rows(rows, threads, [&](std::uint32_t i) {
      for (std::uint32_t j = 0; j < cols; ++j) {
        float sx = 0, sy = 0, sz = 0;
        cells_at(i, j, [&](std::size_t cell) {
          const Vec3 u = units[cell];
          const float w = u.y < 0 ? -static_cast<float>(quads_at[cell]) : static_cast<float>(quads_at[cell]);
          sx += w * u.x;
          sy += w * u.y;
          sz += w * u.z;
        });
        const float s2 = sx * sx + sy * sy + sz * sz;
        const float inv = s2 > 0 ? 1 / std::sqrt(s2) : 0;
        for (std::size_t p = 0; p < grid_.quads.size(); ++p) {
          const GridQuads& q = grid_.quads[p];
          Normal n;
          cells_at(i, j, [&](std::size_t cell) {
            if (!q.has_cell(cell)) return;
            const Vec3 u = q.row_step ? units[cell] : units[cell] * -1.0f;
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
          if (n.w > 0) n = {n.x / n.w, n.y / n.w, n.z / n.w, 1};
          normals_[p][std::size_t{i} * cols + j] = n;
        }
      }
    });
  }

  const SurfaceGrid& grid_;
  const PagedArray<QuadRecord>& quads_;
  bool from_heights_;
  std::vector<std::vector<std::uint32_t>> ranks_;
  std::vector<std::vector<Normal>> normals_;  // with from_heights_: per pass and point, row by row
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
        Normal n;
        for (int a = 0; a < ti.count; ++a)
          for (int b = 0; b < tj.count; ++b) {
            const Normal s = src.normal(p, ti.at[a], tj.at[b]);
            const float w = ti.weight[a] * tj.weight[b] * s.w;
            n.x += w * s.x;
            n.y += w * s.y;
            n.z += w * s.z;
            n.w += w;
          }
        if (n.w > 0) n = {n.x / n.w, n.y / n.w, n.z / n.w, 1};
        out.normals[p][std::size_t{i} * out.cols + j] = n;
      }
    }
    if (i + 1 == out.rows) continue;
    for (std::uint32_t j = 0; j + 1 < out.cols; ++j)
      for (std::size_t p = 0; p < passes; ++p) {
        Colour c;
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

template <class Src>
Work next_level(const Src& src, std::size_t passes, unsigned threads) {
  Work out;
  out.rows = halve(src.rows);
  out.cols = halve(src.cols);
  out.heights.assign(std::size_t{out.rows} * out.cols, kMissing);
  out.normals.assign(passes, std::vector<Normal>(std::size_t{out.rows} * out.cols));
  out.colours.assign(passes, std::vector<Colour>(std::size_t{out.rows - 1} * (out.cols - 1)));
  constexpr std::uint32_t kRowsPerTask = 16;
  std::atomic<std::uint32_t> next{0};
  run_parallel(threads, [&](unsigned) {
    for (std::uint32_t r; (r = next.fetch_add(kRowsPerTask, std::memory_order_relaxed)) < out.rows;)
      make_rows(src, passes, out, r, std::min(kRowsPerTask, out.rows - r));
  });
  return out;
}

std::uint32_t pack_colour(const Colour& c) {
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | byte(c.a) << 24;
}

// The level as the renderer draws it; xs and zs of the lattice.
GridLevel pack(const Work& w, std::uint32_t step, const SurfaceGrid& grid, unsigned threads) {
  GridLevel level;
  level.step = step;
  level.rows = w.rows;
  level.cols = w.cols;
  const GridLattice& l = grid.lattice;
  for (std::size_t p = 0; p < grid.quads.size(); ++p) {
    GridLevelPass out;
    out.points.resize(std::size_t{w.rows} * w.cols * 8);
    constexpr std::uint32_t kRowsPerTask = 16;
    std::atomic<std::uint32_t> next{0};
    run_parallel(threads, [&](unsigned) {
      for (std::uint32_t r; (r = next.fetch_add(kRowsPerTask, std::memory_order_relaxed)) < w.rows;)
        for (std::uint32_t i = r; i < std::min(w.rows, r + kRowsPerTask); ++i)
          for (std::uint32_t j = 0; j < w.cols; ++j) {
            std::uint32_t* v = &out.points[(std::size_t{i} * w.cols + j) * 8];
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
    const bool row_step = grid.quads[p].row_step;
    out.indices.reserve(w.rows > 1 ? std::size_t{w.rows - 1} * (w.cols - 1) * 6 : 0);
    for (std::uint32_t i = 0; i + 1 < w.rows; ++i)
      for (std::uint32_t j = 0; j + 1 < w.cols; ++j) {
        if (w.colour(p, i, j).w == 0) continue;
        if (std::isnan(w.height(i, j)) || std::isnan(w.height(i, j + 1)) || std::isnan(w.height(i + 1, j)) ||
            std::isnan(w.height(i + 1, j + 1)))
          continue;
        const std::uint32_t p00 = i * w.cols + j, p01 = p00 + 1, p10 = p00 + w.cols, p11 = p10 + 1;
        // The quads' two triangles (corners 0 1 2 and 0 2 3), each turned to end at p11.
        const std::uint32_t side = row_step ? p10 : p01, other = row_step ? p01 : p10;
        const std::uint32_t t[6] = {p00, side, p11, other, p00, p11};
        out.indices.insert(out.indices.end(), t, t + 6);
      }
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
  for (const GridQuads& q : grid.quads)
    for (std::uint32_t k = q.records.begin; k < q.records.end; ++k)
      if (quads[k].corner[0].extra >> 24 != 255) return false;
  return true;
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
  Work w = next_level(Lattice(grid, quads, options.normals_from_heights, threads), passes, threads);
  for (std::uint32_t step = 2;; step *= 2) {
    if (step >= options.first_step) {
      pyramid.levels.push_back(pack(w, step, grid, threads));
    } else {
      GridLevel level;
      level.step = step;
      level.rows = w.rows;
      level.cols = w.cols;
      pyramid.levels.push_back(std::move(level));
    }
    if (std::max(w.rows, w.cols) - 1 <= kFewestCells) break;
    w = next_level(w, passes, threads);
  }
  return pyramid;
}

}  // namespace scenevu
