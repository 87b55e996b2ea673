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

std::uint32_t channel(double sum, std::uint32_t count) {
  return static_cast<std::uint32_t>(std::clamp(std::lround(sum / count), 0L, 255L));
}

}  // namespace

PagedArray<QuadRecord> reduce_quads(const PagedArray<QuadRecord>& quads, Range range, int cells,
                                    std::size_t budget, int min_cells) {
  PagedArray<QuadRecord> out;
  if (range.empty()) return out;
  float lo[3] = {1e38f, 1e38f, 1e38f}, hi[3] = {-1e38f, -1e38f, -1e38f};
  for (std::uint32_t i = range.begin; i < range.end; ++i)
    for (const Corner& c : quads[i].corner) {
      const float p[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  auto facing_up = [](const QuadRecord& q) { return face_normal(q).y >= 0; };
  double side = 0;
  for (int k = 0; k < 3; ++k) side = std::max(side, static_cast<double>(hi[k]) - lo[k]);
  double per_unit = 0;
  // Cells numbered side by side by (side, x, y, z).
  auto cell_of = [&](const Corner& c, bool up) {
    const float p[3] = {c.x, c.y, c.z};
    std::size_t key = up ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
      auto v = static_cast<std::size_t>(std::min<double>(cells - 1, (p[k] - lo[k]) * per_unit));
      key = key * static_cast<std::size_t>(cells) + v;
    }
    return key;
  };

  // The cells first: a surface of n clusters keeps about 2 to 3 n
  // triangles, and the clusters' count is estimated from every
  // kSampleStride-th quad (a cluster gathers tens of corners, so few are
  // missed); while it promises more than the budget, the cubes grow.
  constexpr std::uint32_t kSampleStride = 8;
  constexpr double kTrianglesPerCluster = 3;
  std::vector<std::uint8_t> seen;
  while (budget != SIZE_MAX && cells > min_cells) {
    per_unit = side > 0 ? cells / side : 0;
    seen.assign(2 * static_cast<std::size_t>(cells) * cells * cells, 0);
    std::size_t occupied = 0;
    for (std::uint32_t i = range.begin; i < range.end; i += kSampleStride) {
      const QuadRecord& q = quads[i];
      const bool up = facing_up(q);
      for (const Corner& c : q.corner) {
        std::uint8_t& s = seen[cell_of(c, up)];
        occupied += s == 0 ? 1 : 0;
        s = 1;
      }
    }
    const double triangles = kTrianglesPerCluster * static_cast<double>(occupied);
    if (triangles <= static_cast<double>(budget)) break;
    cells = std::max(min_cells, static_cast<int>(cells * std::sqrt(static_cast<double>(budget) / triangles)));
  }

  // The clusters, with every corner's added; index: the cluster of a cell.
  // Then the triangles that keep three clusters, each once whatever corner
  // it is read from: their clusters' numbers (21 bits each) in one key,
  // sorted. Should they still be well over the budget, the cubes grow and
  // all is made again.
  std::vector<std::uint32_t> index;
  std::vector<Cluster> clusters;
  std::vector<std::uint64_t> keys;
  // Quads whose corners all fall into one cube, which make no triangle.
  std::vector<std::uint8_t> inside(std::size_t(range.end - range.begin));
  const unsigned threads = static_cast<unsigned>(
      std::clamp<std::size_t>(std::size_t(range.end - range.begin) / 65536, 1, std::min(8u, usable_cores())));
  auto candidate = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a == b || b == c || a == c) return;
    // The same triangle read from another corner is the same rotation.
    while (a > b || a > c) {
      std::uint32_t t = a;
      a = b;
      b = c;
      c = t;
    }
    keys.push_back((static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c);
  };
  auto coarser = [&](std::size_t triangles) {
    if (static_cast<double>(triangles) <= 1.25 * static_cast<double>(budget) || cells <= min_cells) return false;
    const double shrink = std::sqrt(static_cast<double>(budget) / static_cast<double>(triangles));
    cells = std::max(min_cells, static_cast<int>(cells * shrink * 0.95));
    return true;
  };
  for (;;) {
    // Cubes: the box's longest side in `cells`.
    per_unit = side > 0 ? cells / side : 0;
    const std::size_t cell_count = 2 * static_cast<std::size_t>(cells) * cells * cells;
    // The quads in parts, one per thread, each summed into clusters of its
    // own, which are then added up in part order (so the result does not
    // depend on the threads' timing).
    std::vector<std::vector<Cluster>> parts(static_cast<std::size_t>(threads));
    auto sum_part = [&](unsigned t) {
      std::vector<std::uint32_t> local(cell_count, kNone);
      std::vector<Cluster>& mine = parts[t];
      const std::uint32_t first =
          range.begin +
          static_cast<std::uint32_t>(std::uint64_t(std::size_t(range.end - range.begin)) * t / threads);
      const std::uint32_t last =
          range.begin +
          static_cast<std::uint32_t>(std::uint64_t(std::size_t(range.end - range.begin)) * (t + 1) / threads);
      for (std::uint32_t i = first; i < last; ++i) {
        const QuadRecord& q = quads[i];
        Vec3 face = face_normal(q);
        const bool up = face.y >= 0;
        const std::uint32_t color = q.corner[0].extra;
        face = dot(face, face) > 0 ? normalize(face) : face;
        std::size_t cell[4];
        for (int k = 0; k < 4; ++k) cell[k] = cell_of(q.corner[k], up);
        inside[i - range.begin] = cell[0] == cell[1] && cell[0] == cell[2] && cell[0] == cell[3];
        for (int k = 0; k < 4; ++k) {
          std::uint32_t& id = local[cell[k]];
          if (id == kNone) {
            id = static_cast<std::uint32_t>(mine.size());
            mine.emplace_back();
            mine.back().cell = cell[k];
          }
          Cluster& c = mine[id];
          c.x += q.corner[k].x;
          c.y += q.corner[k].y;
          c.z += q.corner[k].z;
          c.r += color & 255;
          c.g += (color >> 8) & 255;
          c.b += (color >> 16) & 255;
          c.a += color >> 24;
          c.normal = c.normal + face;
          ++c.count;
        }
      }
    };
    run_parallel(threads, sum_part);
    index.assign(cell_count, kNone);
    clusters.clear();
    for (const std::vector<Cluster>& part : parts)
      for (const Cluster& p : part) {
        std::uint32_t& id = index[p.cell];
        if (id == kNone) {
          id = static_cast<std::uint32_t>(clusters.size());
          clusters.push_back(p);
          continue;
        }
        Cluster& c = clusters[id];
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
    if (clusters.size() >= (1u << 21)) return out;  // too fine to be worth it
    keys.clear();
    // Where a noisy surface folds through the cubes, a triangle can turn to
    // face away from the surface around it; left so, it would be culled and
    // show the underside through a hole. It is turned to face as its
    // clusters' normals do.
    std::vector<Vec3> mean(clusters.size());
    for (std::size_t k = 0; k < clusters.size(); ++k) {
      const Cluster& c = clusters[k];
      mean[k] = Vec3{static_cast<float>(c.x / c.count), static_cast<float>(c.y / c.count),
                     static_cast<float>(c.z / c.count)};
    }
    auto facing = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      if (a == b || b == c || a == c) return;  // most quads: all in one cube
      const Vec3 around = clusters[a].normal + clusters[b].normal + clusters[c].normal;
      if (dot(cross(mean[b] - mean[a], mean[c] - mean[a]), around) < 0)
        candidate(a, c, b);
      else
        candidate(a, b, c);
    };
    for (std::uint32_t i = range.begin; i < range.end; ++i) {
      if (inside[i - range.begin]) continue;
      const QuadRecord& q = quads[i];
      const bool up = facing_up(q);
      std::uint32_t id[4];
      for (int k = 0; k < 4; ++k) id[k] = index[cell_of(q.corner[k], up)];
      facing(id[0], id[1], id[2]);
      facing(id[0], id[2], id[3]);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!coarser(keys.size())) break;
  }
  auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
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
  };
  const std::uint64_t mask = (1u << 21) - 1;
  for (std::uint64_t key : keys)
    emit(static_cast<std::uint32_t>(key >> 42), static_cast<std::uint32_t>((key >> 21) & mask),
         static_cast<std::uint32_t>(key & mask));
  return out;
}

}  // namespace scenevu
