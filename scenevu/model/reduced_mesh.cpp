// The coarse copy of a large surface that frames drawn while the view moves
// show instead of it: vertex clustering. The quads' bounding box is cut into
// cubes; every corner falls into the cluster of its cell and of its quad's
// side (facing up or down, so that the writer's dark underside stays apart
// from the coloured top); a cluster stands at the mean of its corners with
// the mean colour of their quads. Each quad's two triangles are moved onto
// their corners' clusters, and those whose three corners stay apart are
// kept, once each, turned to face as their clusters' normals do. A cluster's
// normal is the mean of the unit face normals of the quads whose corners
// fell into it, so the coarse surface is lit smoothly as the full one is
// (the coarse triangles themselves fold where a noisy surface does); only
// the positions and colours of the records are read, so their normals may
// be computed at the same time.
//
// reduce_quads runs the steps below in order: the box, the cells the budget
// allows, the clusters (summed in parts on threads, then added up), the
// triangles between them, and the records of those triangles.

#include <algorithm>
#include <cmath>
#include <vector>

#include "scenevu/model/reduced_mesh.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

namespace {

struct Cluster {
  double x = 0, y = 0, z = 0;
  double r = 0, g = 0, b = 0, a = 0;
  Vec3 normal;
  std::uint32_t count = 0;
  std::size_t cell = 0;
};

// The cubes over the quads' bounding box: `cells` on its longest side.
struct Grid {
  float lo[3] = {1e38f, 1e38f, 1e38f}, hi[3] = {-1e38f, -1e38f, -1e38f};
  double side = 0;  // the box's longest side
  int cells = 0;
  double per_unit = 0;  // cells per unit of length

  // Cells numbered side by side by (side, x, y, z).
  std::size_t cell_of(const Corner& c, bool up) const {
    const float p[3] = {c.x, c.y, c.z};
    std::size_t key = up ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
      auto v = static_cast<std::size_t>(std::min<double>(cells - 1, (p[k] - lo[k]) * per_unit));
      key = key * static_cast<std::size_t>(cells) + v;
    }
    return key;
  }
  // The number of cells of both sides.
  std::size_t cell_count() const { return 2 * static_cast<std::size_t>(cells) * cells * cells; }
  void set_cells(int n) {
    cells = n;
    per_unit = side > 0 ? cells / side : 0;
  }
};

// The clusters of a pass, with the cluster of every cell (kNone where none).
struct Clusters {
  std::vector<std::uint32_t> index;
  std::vector<Cluster> list;
};

bool facing_up(const QuadRecord& q) { return face_normal(q).y >= 0; }

std::uint32_t channel(double sum, std::uint32_t count) {
  return static_cast<std::uint32_t>(std::clamp(std::lround(sum / count), 0L, 255L));
}

// The bounding box of the corners of quads [range), its longest side and
// `cells` cubes on it.
Grid grid_of(const PagedArray<QuadRecord>& quads, Range range, int cells) {
  Grid g;
  for (std::uint32_t i = range.begin; i < range.end; ++i)
    for (const Corner& c : quads[i].corner) {
      const float p[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k) {
        g.lo[k] = std::min(g.lo[k], p[k]);
        g.hi[k] = std::max(g.hi[k], p[k]);
      }
    }
  for (int k = 0; k < 3; ++k) g.side = std::max(g.side, static_cast<double>(g.hi[k]) - g.lo[k]);
  g.set_cells(cells);
  return g;
}

// The cells to start from: fewer than grid.cells (down to min_cells) while
// an estimate of the clusters promises more than budget triangles. A surface
// of n clusters keeps about 2 to 3 n triangles, and the clusters' count is
// estimated from every kSampleStride-th quad (a cluster gathers tens of
// corners, so few are missed).
int cells_for_budget(const PagedArray<QuadRecord>& quads, Range range, Grid grid, std::size_t budget,
                     int min_cells) {
  constexpr std::uint32_t kSampleStride = 8;
  constexpr double kTrianglesPerCluster = 3;
  std::vector<std::uint8_t> seen;
  while (budget != SIZE_MAX && grid.cells > min_cells) {
    grid.set_cells(grid.cells);
    seen.assign(grid.cell_count(), 0);
    std::size_t occupied = 0;
    for (std::uint32_t i = range.begin; i < range.end; i += kSampleStride) {
      const QuadRecord& q = quads[i];
      const bool up = facing_up(q);
      for (const Corner& c : q.corner) {
        std::uint8_t& s = seen[grid.cell_of(c, up)];
        occupied += s == 0 ? 1 : 0;
        s = 1;
      }
    }
    const double triangles = kTrianglesPerCluster * static_cast<double>(occupied);
    if (triangles <= static_cast<double>(budget)) break;
    grid.cells =
        std::max(min_cells, static_cast<int>(grid.cells * std::sqrt(static_cast<double>(budget) / triangles)));
  }
  return grid.cells;
}

// Adds quad q's corner in the cell `cell`, with the quad's unit face normal
// and colour, to its cluster among `mine` (local: the cluster of a cell).
void add_corner(std::vector<Cluster>& mine, std::vector<std::uint32_t>& local, std::size_t cell, const Corner& p,
                Vec3 face, std::uint32_t color) {
  std::uint32_t& id = local[cell];
  if (id == kNone) {
    id = static_cast<std::uint32_t>(mine.size());
    mine.emplace_back();
    mine.back().cell = cell;
  }
  Cluster& c = mine[id];
  c.x += p.x;
  c.y += p.y;
  c.z += p.z;
  c.r += color & 255;
  c.g += (color >> 8) & 255;
  c.b += (color >> 16) & 255;
  c.a += color >> 24;
  c.normal = c.normal + face;
  ++c.count;
}

// The clusters of the corners of quads [part), in the order their cells are
// first met; inside[i - offset] tells whether quad i lies in one cube.
std::vector<Cluster> sum_part(const PagedArray<QuadRecord>& quads, Range part, const Grid& grid,
                              std::uint32_t offset, std::vector<std::uint8_t>& inside) {
  std::vector<std::uint32_t> local(grid.cell_count(), kNone);
  std::vector<Cluster> mine;
  for (std::uint32_t i = part.begin; i < part.end; ++i) {
    const QuadRecord& q = quads[i];
    Vec3 face = face_normal(q);
    const bool up = face.y >= 0;
    const std::uint32_t color = q.corner[0].extra;
    face = dot(face, face) > 0 ? normalize(face) : face;
    std::size_t cell[4];
    for (int k = 0; k < 4; ++k) cell[k] = grid.cell_of(q.corner[k], up);
    inside[i - offset] = cell[0] == cell[1] && cell[0] == cell[2] && cell[0] == cell[3];
    for (int k = 0; k < 4; ++k) add_corner(mine, local, cell[k], q.corner[k], face, color);
  }
  return mine;
}

// The parts' clusters added up in part order (so the result does not depend
// on the threads' timing).
Clusters merge_parts(const std::vector<std::vector<Cluster>>& parts, std::size_t cell_count) {
  Clusters all;
  all.index.assign(cell_count, kNone);
  for (const std::vector<Cluster>& part : parts)
    for (const Cluster& p : part) {
      std::uint32_t& id = all.index[p.cell];
      if (id == kNone) {
        id = static_cast<std::uint32_t>(all.list.size());
        all.list.push_back(p);
        continue;
      }
      Cluster& c = all.list[id];
      c.x += p.x;
      c.y += p.y;
      c.z += p.z;
      c.r += p.r;
      c.g += p.g;
      c.b += p.b;
      c.a += p.a;
      c.normal = c.normal + p.normal;
      c.count += p.count;
    }
  return all;
}

// The clusters of quads [range) on the grid, summed on `threads` threads;
// inside[i - range.begin] tells whether quad i lies in one cube.
Clusters cluster_quads(const PagedArray<QuadRecord>& quads, Range range, const Grid& grid, unsigned threads,
                       std::vector<std::uint8_t>& inside) {
  const std::size_t n = range.end - range.begin;
  std::vector<std::vector<Cluster>> parts(static_cast<std::size_t>(threads));
  run_parallel(threads, [&](unsigned t) {
    const Range part{range.begin + static_cast<std::uint32_t>(std::uint64_t(n) * t / threads),
                     range.begin + static_cast<std::uint32_t>(std::uint64_t(n) * (t + 1) / threads)};
    parts[t] = sum_part(quads, part, grid, range.begin, inside);
  });
  return merge_parts(parts, grid.cell_count());
}

// A triangle of three clusters as one key, the same whatever corner it is
// read from: rotated to start at its lowest number, 21 bits each.
std::uint64_t triangle_key(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  while (a > b || a > c) {
    std::uint32_t t = a;
    a = b;
    b = c;
    c = t;
  }
  return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c;
}

// The keys, sorted and once each, of the triangles of quads [range) moved
// onto their clusters that keep three clusters apart. Where a noisy surface
// folds through the cubes, a triangle can turn to face away from the surface
// around it; left so, it would be culled and show the underside through a
// hole. It is turned to face as its clusters' normals do.
std::vector<std::uint64_t> coarse_triangles(const PagedArray<QuadRecord>& quads, Range range, const Grid& grid,
                                            const Clusters& clusters, const std::vector<std::uint8_t>& inside) {
  std::vector<Vec3> mean(clusters.list.size());
  for (std::size_t k = 0; k < clusters.list.size(); ++k) {
    const Cluster& c = clusters.list[k];
    mean[k] = Vec3{static_cast<float>(c.x / c.count), static_cast<float>(c.y / c.count),
                   static_cast<float>(c.z / c.count)};
  }
  std::vector<std::uint64_t> keys;
  auto facing = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a == b || b == c || a == c) return;  // most quads: all in one cube
    const std::vector<Cluster>& cl = clusters.list;
    const Vec3 around = cl[a].normal + cl[b].normal + cl[c].normal;
    if (dot(cross(mean[b] - mean[a], mean[c] - mean[a]), around) < 0)
      keys.push_back(triangle_key(a, c, b));
    else
      keys.push_back(triangle_key(a, b, c));
  };
  for (std::uint32_t i = range.begin; i < range.end; ++i) {
    if (inside[i - range.begin]) continue;
    const QuadRecord& q = quads[i];
    const bool up = facing_up(q);
    std::uint32_t id[4];
    for (int k = 0; k < 4; ++k) id[k] = clusters.index[grid.cell_of(q.corner[k], up)];
    facing(id[0], id[1], id[2]);
    facing(id[0], id[2], id[3]);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Fewer cells when triangles are well over the budget (and cells may still
// shrink); false, cells unchanged, when they are few enough.
bool coarser(std::size_t triangles, std::size_t budget, int& cells, int min_cells) {
  if (static_cast<double>(triangles) <= 1.25 * static_cast<double>(budget) || cells <= min_cells) return false;
  const double shrink = std::sqrt(static_cast<double>(budget) / static_cast<double>(triangles));
  cells = std::max(min_cells, static_cast<int>(cells * shrink * 0.95));
  return true;
}

// The record of the triangle of clusters a, b, c: corner 3 repeats corner 2,
// the colour is the mean of the clusters', each corner has its cluster's
// normal.
void emit_triangle(PagedArray<QuadRecord>& out, const std::vector<Cluster>& clusters, std::uint32_t a,
                   std::uint32_t b, std::uint32_t c) {
  QuadRecord& r = out.push_back();
  const std::uint32_t v[4] = {a, b, c, c};
  double sum[4] = {0, 0, 0, 0};
  std::uint32_t bits[4];
  for (int k = 0; k < 4; ++k) {
    const Cluster& cl = clusters[v[k]];
    double n = cl.count;
    r.corner[k] =
        Corner{static_cast<float>(cl.x / n), static_cast<float>(cl.y / n), static_cast<float>(cl.z / n), 0};
    if (k < 3) {
      sum[0] += cl.r / n;
      sum[1] += cl.g / n;
      sum[2] += cl.b / n;
      sum[3] += cl.a / n;
    }
    Vec3 m = dot(cl.normal, cl.normal) > 0 ? normalize(cl.normal) : Vec3{0, 1, 0};
    bits[k] = pack_normal(m.x, m.y, m.z);
  }
  r.corner[0].extra = channel(sum[0], 3) | (channel(sum[1], 3) << 8) | (channel(sum[2], 3) << 16) |
                      (channel(sum[3], 3) << 24);
  set_corner_normals(r, bits);
}

}  // namespace

PagedArray<QuadRecord> reduce_quads(const PagedArray<QuadRecord>& quads, Range range, int cells,
                                    std::size_t budget, int min_cells) {
  PagedArray<QuadRecord> out;
  if (range.empty()) return out;
  Grid grid = grid_of(quads, range, cells);
  grid.cells = cells_for_budget(quads, range, grid, budget, min_cells);
  // Quads whose corners all fall into one cube, which make no triangle.
  std::vector<std::uint8_t> inside(std::size_t(range.end - range.begin));
  const unsigned threads = static_cast<unsigned>(
      std::clamp<std::size_t>(std::size_t(range.end - range.begin) / 65536, 1, std::min(8u, usable_cores())));
  // Should the triangles still be well over the budget, the cubes grow and
  // all is made again.
  Clusters clusters;
  std::vector<std::uint64_t> keys;
  do {
    grid.set_cells(grid.cells);
    clusters = cluster_quads(quads, range, grid, threads, inside);
    if (clusters.list.size() >= (1u << 21)) return out;  // too fine to be worth it
    keys = coarse_triangles(quads, range, grid, clusters, inside);
  } while (coarser(keys.size(), budget, grid.cells, min_cells));
  const std::uint64_t mask = (1u << 21) - 1;
  for (std::uint64_t key : keys)
    emit_triangle(out, clusters.list, static_cast<std::uint32_t>(key >> 42),
                  static_cast<std::uint32_t>((key >> 21) & mask), static_cast<std::uint32_t>(key & mask));
  return out;
}

}  // namespace scenevu
