// Corner normals of the quads, for the light on the surface. Two passes over
// the quads: the first sums each quad's unit face normal (from the cross
// product of its diagonals) into a table keyed by the exact corner position;
// the second reads the sums back, one per corner, and packs the normals into
// the records. The table is split into one part per thread by strips across
// x, so the first pass needs no locks: every thread keeps the corners that
// fall into its strip, and reads only the quads that have such corners.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "scenevu/model/run_parallel.h"
#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

namespace {

// A corner's position as its bit patterns (0 and -0 alike).
struct Key {
  std::uint32_t x, y, z;
  bool operator==(const Key&) const = default;
};

std::uint32_t bits_of(float f) {
  if (f == 0) return 0;
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

Key key_of(const Corner& c) { return {bits_of(c.x), bits_of(c.y), bits_of(c.z)}; }

std::uint64_t hash_of(Key k) {
  std::uint64_t h = (static_cast<std::uint64_t>(k.x) * 0x9e3779b97f4a7c15ull) ^
                    (static_cast<std::uint64_t>(k.y) * 0xc2b2ae3d27d4eb4full) ^
                    (static_cast<std::uint64_t>(k.z) * 0x165667b19e3779f9ull);
  h ^= h >> 31;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

// The parts of the table: strips of equal width across x, so that the
// corners of one quad mostly fall into one part and a thread reads only the
// quads of its strip.
struct Strips {
  float lo = 0;
  double per_unit = 0;
  unsigned count = 1;
  unsigned of(float x) const {
    double s = (static_cast<double>(x) - lo) * per_unit;
    return s <= 0 ? 0 : std::min(count - 1, static_cast<unsigned>(s));
  }
};

// Face normals are summed turned into the upper half, so that the two sides
// of a surface drawn twice add up instead of cancelling.
Vec3 upper(Vec3 n) { return n.y < 0 ? n * -1.0f : n; }

constexpr std::uint32_t kEmpty = 0xffffffffu;

// A corner whose mean normal is more than 40 degrees from its face's keeps
// the face's normal: the edge of a box (45 degrees) stays sharp.
constexpr float kFoldCos = 0.766f;

// A sum of unit normals in fixed point (1 is 4096), saturating: a corner
// shared by up to 7 quads on a side sums exactly, more only bend it.
struct Sum {
  std::int16_t v[3];
};
constexpr float kSumUnit = 4096;

void add_to(Sum& s, Vec3 n) {
  const float f[3] = {n.x, n.y, n.z};
  for (int k = 0; k < 3; ++k)
    s.v[k] = static_cast<std::int16_t>(std::clamp(s.v[k] + std::lround(f[k] * kSumUnit), -32767L, 32767L));
}

// One part of the table: the positions and their sums in the order the
// positions first appear, which for a surface follows the file, so that
// neighbouring quads find theirs close together in memory, and an
// open-addressing index with linear probing into them. Each on cache lines
// of its own, as threads fill them side by side.
class alignas(64) Part {
 public:
  explicit Part(std::size_t expected) {
    keys_.reserve(expected);
    sums_.reserve(expected);
    resize(std::max<std::size_t>(64, expected + expected / 2));
  }

  void add(Key key, std::uint64_t h, Vec3 n) {
    if (10 * (keys_.size() + 1) > 7 * index_.size()) resize(2 * index_.size());
    std::uint32_t& slot = probe(key, h);
    if (slot == kEmpty) {
      slot = static_cast<std::uint32_t>(keys_.size());
      keys_.push_back(key);
      sums_.push_back(Sum{});
    }
    add_to(sums_[slot], n);
  }

  Vec3 sum(Key key, std::uint64_t h) const {
    std::uint32_t slot = const_cast<Part*>(this)->probe(key, h);
    if (slot == kEmpty) return Vec3{};
    const Sum& s = sums_[slot];
    return Vec3{static_cast<float>(s.v[0]), static_cast<float>(s.v[1]), static_cast<float>(s.v[2])};
  }

 private:
  std::size_t home(std::uint64_t h) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) * index_.size()) >>
                                    32);
  }

  std::uint32_t& probe(Key key, std::uint64_t h) {
    std::size_t i = home(h);
    while (index_[i] != kEmpty && !(keys_[index_[i]] == key))
      if (++i == index_.size()) i = 0;
    return index_[i];
  }

  void resize(std::size_t capacity) {
    index_.assign(capacity, kEmpty);
    for (std::uint32_t e = 0; e < keys_.size(); ++e) {
      std::size_t i = home(hash_of(keys_[e]));
      while (index_[i] != kEmpty)
        if (++i == index_.size()) i = 0;
      index_[i] = e;
    }
  }

  std::vector<std::uint32_t> index_;
  std::vector<Key> keys_;
  std::vector<Sum> sums_;
};

}  // namespace

Vec3 face_normal(const QuadRecord& q) {
  const Corner* c = q.corner;
  Vec3 d1{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
  Vec3 d2{c[3].x - c[1].x, c[3].y - c[1].y, c[3].z - c[1].z};
  return cross(d1, d2);
}

// 4 x 24 bits in the extras of corners 1 to 3, little end first.
void set_corner_normals(QuadRecord& q, const std::uint32_t bits[4]) {
  q.corner[1].extra = bits[0] | (bits[1] << 24);
  q.corner[2].extra = (bits[1] >> 8) | (bits[2] << 16);
  q.corner[3].extra = (bits[2] >> 16) | (bits[3] << 8);
}

void get_corner_normals(const QuadRecord& q, std::uint32_t bits[4]) {
  const std::uint32_t w0 = q.corner[1].extra, w1 = q.corner[2].extra, w2 = q.corner[3].extra;
  bits[0] = w0 & 0xffffffu;
  bits[1] = (w0 >> 24) | ((w1 & 0xffffu) << 8);
  bits[2] = (w1 >> 16) | ((w2 & 0xffu) << 16);
  bits[3] = w2 >> 8;
}

std::uint32_t pack_normal(float x, float y, float z) {
  float len = std::fabs(x) + std::fabs(y) + std::fabs(z);
  if (!(len > 0)) return pack_normal(0, 1, 0);
  float u = x / len, v = y / len;
  if (z < 0) {
    float fu = (1 - std::fabs(v)) * (u >= 0 ? 1.0f : -1.0f);
    float fv = (1 - std::fabs(u)) * (v >= 0 ? 1.0f : -1.0f);
    u = fu;
    v = fv;
  }
  auto code = [](float c) {
    return static_cast<std::uint32_t>(std::lround(std::clamp((c + 1) * 0.5f, 0.0f, 1.0f) * 4095));
  };
  return code(u) | (code(v) << 12);
}

void unpack_normal(std::uint32_t bits, float& x, float& y, float& z) {
  float u = static_cast<float>(bits & 4095u) * (2.0f / 4095) - 1;
  float v = static_cast<float>((bits >> 12) & 4095u) * (2.0f / 4095) - 1;
  Vec3 n{u, v, 1 - std::fabs(u) - std::fabs(v)};
  float t = std::max(-n.z, 0.0f);
  n.x += n.x >= 0 ? -t : t;
  n.y += n.y >= 0 ? -t : t;
  n = normalize(n);
  x = n.x;
  y = n.y;
  z = n.z;
}

void compute_quad_normals(Scene& scene, unsigned threads) {
  PagedArray<QuadRecord>& quads = scene.quads;
  const std::size_t n = quads.size();
  scene.quad_normals = true;
  if (n == 0) return;
  if (threads == 0) threads = std::clamp(usable_cores(), 1u, 16u);
  if (n < 16384) threads = 1;
  // Positions are numbered in 32 bits; a scene beyond that (over 16 GB of
  // quads) is lit by face normals alone.
  const bool shared = n < kEmpty / 4;

  // A corner's normal: its position's sum turned to the quad's side, or the
  // face's normal (fu, of a quad that faces down when flip) on a fold.
  auto corner_bits = [](Vec3 sum, bool flip, bool flat, Vec3 fu) {
    Vec3 m = fu;
    Vec3 s = flip ? sum * -1.0f : sum;
    if (dot(s, s) > 0) {
      Vec3 su = normalize(s);
      if (flat || dot(su, fu) >= kFoldCos) m = su;
    }
    return pack_normal(m.x, m.y, m.z);
  };
  struct Face {
    bool flip, flat;
    Vec3 unit;
  };
  auto face_of = [](const QuadRecord& q) {
    Vec3 f = face_normal(q);
    const bool flat = !(dot(f, f) > 0);
    return Face{f.y < 0, flat, flat ? Vec3{0, 1, 0} : normalize(f)};
  };

  if (!shared) {
    run_parallel(threads, [&](unsigned t) {
      for (std::size_t i = n * t / threads, end = n * (t + 1) / threads; i < end; ++i) {
        QuadRecord& q = quads[i];
        Face f = face_of(q);
        std::uint32_t bits[4];
        for (int k = 0; k < 4; ++k) bits[k] = corner_bits(Vec3{}, f.flip, f.flat, f.unit);
        set_corner_normals(q, bits);
      }
    });
    return;
  }

  // The strips from the range of x; then every corner's strip, 4 bits each.
  Strips strips;
  std::vector<float> lo(threads, 1e38f), hi(threads, -1e38f);
  run_parallel(threads, [&](unsigned t) {
    float l = 1e38f, h = -1e38f;
    for (std::size_t i = n * t / threads, end = n * (t + 1) / threads; i < end; ++i)
      for (const Corner& c : quads[i].corner) {
        l = std::min(l, c.x);
        h = std::max(h, c.x);
      }
    lo[t] = l;
    hi[t] = h;
  });
  strips.lo = *std::min_element(lo.begin(), lo.end());
  const float top = *std::max_element(hi.begin(), hi.end());
  strips.count = threads;
  strips.per_unit = top > strips.lo ? threads / (static_cast<double>(top) - strips.lo) : 0;
  std::vector<std::uint8_t> strip_of(2 * n);
  run_parallel(threads, [&](unsigned t) {
    for (std::size_t i = n * t / threads, end = n * (t + 1) / threads; i < end; ++i) {
      QuadRecord& q = quads[i];
      const Corner* c = q.corner;
      strip_of[2 * i] = static_cast<std::uint8_t>(strips.of(c[0].x) | (strips.of(c[1].x) << 4));
      strip_of[2 * i + 1] = static_cast<std::uint8_t>(strips.of(c[2].x) | (strips.of(c[3].x) << 4));
      // The normals are or-ed in below, corner by corner.
      for (int k = 1; k < 4; ++k) q.corner[k].extra = 0;
    }
  });
  auto strips_of = [&](std::size_t i, unsigned s[4]) {
    s[0] = strip_of[2 * i] & 15u;
    s[1] = strip_of[2 * i] >> 4u;
    s[2] = strip_of[2 * i + 1] & 15u;
    s[3] = strip_of[2 * i + 1] >> 4u;
    return s[0] == s[1] && s[1] == s[2] && s[2] == s[3];
  };

  // Each thread sums the corners of its strip, then writes their normals: a
  // table of its own, read while it is still in the thread's cache. A quad
  // across two strips gets its corners from two threads, each or-ing its
  // own bits into the shared words.
  // A grid's inner corner position serves 4 quads on each side: 8 corners.
  std::vector<Part> parts;
  parts.reserve(threads);
  for (unsigned p = 0; p < threads; ++p) parts.emplace_back(4 * n / 8 / threads * 11 / 10 + 64);
  run_parallel(threads, [&](unsigned p) {
    Part& part = parts[p];
    unsigned s[4];
    for (std::size_t i = 0; i < n; ++i) {
      strips_of(i, s);
      if (s[0] != p && s[1] != p && s[2] != p && s[3] != p) continue;
      const QuadRecord& q = quads[i];
      Vec3 f = face_normal(q);
      f = dot(f, f) > 0 ? upper(normalize(f)) : Vec3{};
      for (int k = 0; k < 4; ++k) {
        if (s[k] != p) continue;
        Key key = key_of(q.corner[k]);
        part.add(key, hash_of(key), f);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const bool one_strip = strips_of(i, s);
      if (s[0] != p && s[1] != p && s[2] != p && s[3] != p) continue;
      QuadRecord& q = quads[i];
      Face f = face_of(q);
      std::uint32_t bits[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        if (s[k] != p) continue;
        Key key = key_of(q.corner[k]);
        bits[k] = corner_bits(part.sum(key, hash_of(key)), f.flip, f.flat, f.unit);
      }
      if (one_strip) {
        set_corner_normals(q, bits);
        continue;
      }
      QuadRecord mine{};
      set_corner_normals(mine, bits);
      for (int k = 1; k < 4; ++k)
        if (mine.corner[k].extra != 0)
          std::atomic_ref<std::uint32_t>(q.corner[k].extra)
              .fetch_or(mine.corner[k].extra, std::memory_order_relaxed);
    }
  });
}

}  // namespace scenevu
