// The picture as vectors, SVG or PDF through cairo: one drawing, two
// surfaces. The scene is projected with the same view and picture size as
// the renderer's, back faces are culled, and every primitive is painted far
// to near (painter's order; docs/export.md names its limits):
//
// - a quad is one polygon (or the one triangle of it that faces the eye),
//   a solid its front faces lit as by the renderer, a line or a text stroke
//   a segment of its width with square caps;
// - each primitive is sorted by its farthest point, and at equal depth
//   faces come before lines, so that a line lying on a face is drawn after
//   it (the renderer pushes faces back for the same reason);
// - faces of a few pixels or thinner than a pixel or two, and short faded
//   lines, are merged into pixel cells: a cell keeps the nearest such face
//   and the sum of such lines over it; runs of cells of one colour in a row
//   are rectangles sorted at their depth, and the rectangles between two
//   other primitives are painted as one path per colour;
// - drawn lines are faded by the density of drawn lines around them
//   (line_opacity), so that lines denser than the pixels make a faint tint,
//   not a blob; the strokes of texts keep their full opacity.
// The foreground layer is painted last, in its own frame.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "scenevu/draw_list.h"
#include "scenevu/export/output_file.h"
#include "scenevu/export/svg_stream.h"
#include "scenevu/model/solid_mesh.h"
#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"
#include "scenevu/vector_export.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

namespace {

// Faces (also of solids) of at most kMergeArea square pixels on screen, or
// thinner than kMergeThin pixels (area over length), are merged into the
// pixel cells; so are the faded lines at most kMergeLine long.
constexpr float kMergeArea = 16.0f;
constexpr float kMergeThin = 1.5f;
constexpr float kMergeLine = 8.0f;
// A point of a line behind the faces around it by more than this fraction
// of its distance is hidden by them (a line lying on a face is not).
constexpr float kDepthTolerance = 0.002f;

struct Point {
  float x, y;
};

enum class Kind : std::uint8_t { kPolygon, kLine, kRun };

// A primitive in painting order.
struct Item {
  float depth;  // of its farthest point; larger is farther
  Kind kind;
  std::uint32_t color;  // RGBA8, red lowest
  float width;          // lines: pixels; runs: cells
  std::uint32_t first;  // into the points
  std::uint32_t count;  // polygon corners (a line has 2, a run 1: its left top)
};

// A pixel cell of merged primitives smaller than a pixel.
struct Cell {
  float face_depth = INFINITY;
  std::uint32_t face_color = 0;
  float line_depth = INFINITY;
  float line_cover = 0;           // sum of opacity * area
  float line_rgb[3] = {0, 0, 0};  // weighted by it
};

// A grid over the picture in square tiles, each allocated when first
// written: memory follows the area the scene covers, not the picture size.
template <class T>
class TiledGrid {
 public:
  static constexpr int kTile = 64;
  TiledGrid(int width, int height)
      : across_((width + kTile - 1) / kTile),
        tiles_(static_cast<std::size_t>(across_) * ((height + kTile - 1) / kTile)) {}
  // Null where nothing was written.
  const T* find(int x, int y) const {
    const auto& tile = tiles_[index(x, y)];
    return tile ? &tile[offset(x, y)] : nullptr;
  }
  T& at(int x, int y) {
    auto& tile = tiles_[index(x, y)];
    if (!tile) tile = std::make_unique<T[]>(kTile * kTile);
    return tile[offset(x, y)];
  }
  void clear() {
    for (auto& tile : tiles_) tile.reset();
  }

 private:
  // x and y are never negative.
  std::size_t index(int x, int y) const {
    return (static_cast<std::size_t>(y) / kTile) * across_ + static_cast<std::size_t>(x) / kTile;
  }
  static std::size_t offset(int x, int y) {
    return (static_cast<std::size_t>(y) % kTile) * kTile + static_cast<std::size_t>(x) % kTile;
  }
  int across_;
  std::vector<std::unique_ptr<T[]>> tiles_;
};

// A projected point: screen position in pixels (y down), depth for sorting
// and view distance (clip w).
struct Projected {
  Point p;
  float depth, w;
};

float channel(std::uint32_t rgba, int k) { return static_cast<float>((rgba >> (8 * k)) & 255) / 255.0f; }

std::uint32_t with_alpha(std::uint32_t rgba, float alpha) {
  auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * ((rgba >> 24) & 255)));
  return (rgba & 0xffffffu) | (a << 24);
}

std::uint32_t scaled(std::uint32_t rgba, float shade) {
  std::uint32_t out = rgba & 0xff000000u;
  for (int k = 0; k < 3; ++k)
    out |= static_cast<std::uint32_t>(std::lround(std::clamp(channel(rgba, k) * shade, 0.0f, 1.0f) * 255))
           << (8 * k);
  return out;
}

// A text of the scene where its strokes are on the picture: the baseline
// from origin, turned by angle (radians, clockwise as the screen's y runs
// down), length pixels long, the strokes height pixels high over it.
struct TextMark {
  std::string_view text;
  Point origin;
  float angle, length, height;
};

class Painter {
 public:
  Painter(const Scene& scene, const DrawList& draw, const View& view, int width, int height, bool shaded)
      : scene_(scene),
        draw_(draw),
        view_(view),
        width_(width),
        height_(height),
        shaded_(shaded && scene.quad_normals),
        cells_(width, height),
        depth_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), INFINITY) {}

  void collect();
  void paint(cairo_t* cr) const;
  const std::vector<TextMark>& texts() const { return texts_; }

 private:
  void set_layer(int layer);
  bool project(Vec3 world, Projected& out) const;
  float line_width(float thick) const { return std::max(1.0f, thick * static_cast<float>(width_) / 1000.0f); }
  // The segment a-b in clip space, cut at the near plane; false when it is
  // all behind it.
  bool project_segment(Vec3 a, Vec3 b, Projected& pa, Projected& pb) const;
  void add_face(const Projected* corners, int n, std::uint32_t color, bool merge_small);
  template <class Fn>
  void scan_face(const Projected* corners, int n, Fn&& fn) const;
  float quad_shade(const Batch& batch, const QuadRecord& q, const int* corners, int n) const;
  bool visible(float x, float y, float w) const;
  void add_visible_pieces(const Projected& a, const Projected& b, std::uint32_t color, float width);
  void add_quads();
  void add_solids();
  float mesh_coarseness(const SurfaceGrid& grid, const Batch& batch) const;
  float mesh_opacity(const SurfaceGrid& grid, const Batch& batch, std::uint32_t edge, float coarse,
                     const Projected& a, const Projected& b) const;
  template <class Fn>
  void for_each_line(Fn&& fn) const;
  void add_line(const Projected& a, const Projected& b, std::uint32_t color, float width, float opacity);
  void add_lines();
  void add_cells();
  void add_texts();
  void add_text_mark(std::uint32_t text, const std::vector<Point>& points);

  const Scene& scene_;
  const DrawList& draw_;
  const View& view_;
  int width_, height_;
  bool shaded_;  // the scene layer's quads are lit
  Vec3 light_{0, 0, 1};
  int layer_ = kBackLayer;
  Mat4 view_proj_{};
  Vec3 right_, up_;
  std::vector<Point> points_;
  std::vector<Item> items_;
  std::size_t layer_begin_ = 0;  // first item of the current layer
  TiledGrid<Cell> cells_;
  // The view distance of the nearest opaque face of the scene layer at
  // each pixel centre, row by row: one float a pixel, as the PNG's.
  std::vector<float> depth_;
  float& depth_at(int x, int y) {
    return depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  }
  float depth_at(int x, int y) const {
    return depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  }
  std::vector<TextMark> texts_;
};

void Painter::set_layer(int layer) {
  layer_ = layer;
  if (layer == kBackLayer) {
    view_proj_ = view_projection(view_, width_, height_);
    view_axes(view_, right_, up_);
    const Vec3 toward_eye = normalize(view_eye(view_) - view_.target);
    light_ = normalize(toward_eye + up_ * kLightUp - right_ * kLightLeft);
  } else {
    view_proj_ = frame_projection(width_, height_);
    right_ = {1, 0, 0};
    up_ = {0, 1, 0};
  }
}

bool Painter::project(Vec3 v, Projected& out) const {
  const float* m = view_proj_.m;
  float x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
  float y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
  float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
  float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
  if (!(z >= -w) || !(w > 0)) return false;  // behind the near plane
  out.p = {(x / w * 0.5f + 0.5f) * static_cast<float>(width_),
           (0.5f - y / w * 0.5f) * static_cast<float>(height_)};
  // The perspective view sorts by distance; the frame (w = 1) by its z.
  out.depth = layer_ == kBackLayer ? w : z;
  out.w = w;
  return true;
}

bool Painter::project_segment(Vec3 a, Vec3 b, Projected& pa, Projected& pb) const {
  const float* m = view_proj_.m;
  auto near_distance = [m](Vec3 v) {  // z + w: negative behind the near plane
    return (m[2] + m[3]) * v.x + (m[6] + m[7]) * v.y + (m[10] + m[11]) * v.z + (m[14] + m[15]);
  };
  float da = near_distance(a), db = near_distance(b);
  if (da < 0 && db < 0) return false;
  // Cut a hair in front of the plane, so that the cut end projects.
  if (da < 0) a = a + (b - a) * (da / (da - db) + 1e-4f);
  if (db < 0) b = b + (a - b) * (db / (db - da) + 1e-4f);
  return project(a, pa) && project(b, pb);
}

// Twice the signed area of a screen triangle, positive when it is
// counter-clockwise as seen (the screen's y runs down).
float facing(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (a.y - c.y) - (a.y - b.y) * (c.x - a.x);
}

// Calls fn(x, y, w) for each pixel whose centre the face of n corners
// covers, with the face's view distance there (1 / w runs linearly across
// the screen); returns whether it covered any.
template <class Fn>
void Painter::scan_face(const Projected* c, int n, Fn&& fn) const {
  float lo_y = c[0].p.y, hi_y = lo_y;
  for (int i = 1; i < n; ++i) lo_y = std::min(lo_y, c[i].p.y), hi_y = std::max(hi_y, c[i].p.y);
  const int y_end = std::min(static_cast<int>(std::floor(hi_y - 0.5f)), height_ - 1);
  for (int y = std::max(static_cast<int>(std::ceil(lo_y - 0.5f)), 0); y <= y_end; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    float left = INFINITY, right = -INFINITY, inv_left = 0, inv_right = 0;
    for (int i = 0; i < n; ++i) {
      const Projected& p = c[i];
      const Projected& q = c[i + 1 < n ? i + 1 : 0];
      if ((p.p.y <= yc) == (q.p.y <= yc)) continue;
      const float t = (yc - p.p.y) / (q.p.y - p.p.y);
      const float x = p.p.x + (q.p.x - p.p.x) * t, inv = 1 / p.w + (1 / q.w - 1 / p.w) * t;
      if (x < left) left = x, inv_left = inv;
      if (x > right) right = x, inv_right = inv;
    }
    const int x_end = std::min(static_cast<int>(std::floor(right - 0.5f)), width_ - 1);
    for (int x = std::max(static_cast<int>(std::ceil(left - 0.5f)), 0); x <= x_end; ++x) {
      const float t = right > left ? (static_cast<float>(x) + 0.5f - left) / (right - left) : 0;
      fn(x, y, 1 / (inv_left + (inv_right - inv_left) * t));
    }
  }
}

// A face of n corners (counter-clockwise when it faces the eye).
void Painter::add_face(const Projected* c, int n, std::uint32_t color, bool merge_small) {
  float lo_x = c[0].p.x, hi_x = lo_x, lo_y = c[0].p.y, hi_y = lo_y, depth = c[0].depth, w = 0;
  for (int i = 0; i < n; ++i) {
    lo_x = std::min(lo_x, c[i].p.x), hi_x = std::max(hi_x, c[i].p.x);
    lo_y = std::min(lo_y, c[i].p.y), hi_y = std::max(hi_y, c[i].p.y);
    depth = std::max(depth, c[i].depth);
    w += c[i].w / static_cast<float>(n);
  }
  if (hi_x < 0 || lo_x > static_cast<float>(width_) || hi_y < 0 || lo_y > static_cast<float>(height_)) return;
  // The scene layer's opaque faces hide the lines behind them.
  if (layer_ == kBackLayer && (color >> 24) == 255)
    scan_face(c, n, [this](int x, int y, float d) {
      float& at = depth_at(x, y);
      at = std::min(at, d);
    });
  float area = 0;
  for (int i = 1; i + 1 < n; ++i) area += 0.5f * facing(c[0].p, c[i].p, c[i + 1].p);
  const float extent_x = hi_x - lo_x, extent_y = hi_y - lo_y;
  if (merge_small && (area <= kMergeArea || area <= kMergeThin * std::hypot(extent_x, extent_y))) {
    // The cells whose centres it covers, or, for a sliver that covers none,
    // the cells along its length.
    auto put = [&](int x, int y, float distance) {
      if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
      Cell& cell = cells_.at(x, y);
      if (distance < cell.face_depth) {
        cell.face_depth = distance;
        cell.face_color = color;
      }
    };
    bool covered = false;
    scan_face(c, n, [&](int x, int y, float d) {
      put(x, y, d);
      covered = true;
    });
    if (!covered) {
      // Along the diagonal of the bounding box that the face follows.
      const Point a = c[0].p;
      Point far = a;
      for (int i = 1; i < n; ++i)
        if (std::fabs(c[i].p.x - a.x) + std::fabs(c[i].p.y - a.y) >
            std::fabs(far.x - a.x) + std::fabs(far.y - a.y))
          far = c[i].p;
      const int steps = 1 + static_cast<int>(std::max(std::fabs(far.x - a.x), std::fabs(far.y - a.y)));
      for (int k = 0; k < steps; ++k) {
        const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(steps);
        const int x = static_cast<int>(std::floor(a.x + (far.x - a.x) * t));
        const int y = static_cast<int>(std::floor(a.y + (far.y - a.y) * t));
        put(x, y, w);
        if (layer_ == kBackLayer && (color >> 24) == 255 && x >= 0 && y >= 0 && x < width_ && y < height_) {
          float& at = depth_at(x, y);
          at = std::min(at, w);
        }
      }
    }
    return;
  }
  Item item{
      depth, Kind::kPolygon, color, 0, static_cast<std::uint32_t>(points_.size()), static_cast<std::uint32_t>(n)};
  for (int i = 0; i < n; ++i) points_.push_back(c[i].p);
  items_.push_back(item);
}

// The light on a quad of the scene layer: the mean of the renderer's shade
// at the given corners, each lit with its own normal.
float Painter::quad_shade(const Batch& batch, const QuadRecord& q, const int* corners, int n) const {
  std::uint32_t bits[4];
  get_corner_normals(q, bits);
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    Vec3 v;
    unpack_normal(bits[corners[i]], v.x, v.y, v.z);
    // The model matrix of an instance only turns and moves: n stays unit.
    const float(*m)[4] = batch.model;
    const Vec3 turned{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                      m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    sum += face_shade(turned, light_);
  }
  return sum / static_cast<float>(n);
}

void Painter::add_quads() {
  // The cells belong to the scene layer; the foreground is drawn as it is.
  const bool merge = layer_ == kBackLayer;
  for (const Batch& batch : draw_.batches) {
    if (batch.layer != layer_) continue;
    const Range r = batch.records[kQuadRecords];
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      const QuadRecord& q = scene_.quads[i];
      Projected c[4];
      bool ok = true;
      for (int k = 0; k < 4 && ok; ++k)
        ok = project(affine_apply(batch.model, Vec3{q.corner[k].x, q.corner[k].y, q.corner[k].z}), c[k]);
      if (!ok) continue;  // crosses the near plane
      const bool first = facing(c[0].p, c[1].p, c[2].p) > 0, second = facing(c[0].p, c[2].p, c[3].p) > 0;
      const std::uint32_t color = q.corner[0].extra;
      const bool lit = shaded_ && layer_ == kBackLayer;
      static constexpr int kAll[4] = {0, 1, 2, 3}, kSecond[3] = {0, 2, 3};
      if (first && second) {
        add_face(c, 4, lit ? scaled(color, quad_shade(batch, q, kAll, 4)) : color, merge);
      } else if (first) {
        add_face(c, 3, lit ? scaled(color, quad_shade(batch, q, kAll, 3)) : color, merge);
      } else if (second) {
        Projected t[3] = {c[0], c[2], c[3]};
        add_face(t, 3, lit ? scaled(color, quad_shade(batch, q, kSecond, 3)) : color, merge);
      }
    }
  }
}

// A solid's front faces share one depth (its farthest visible point), so
// that each solid is painted whole: faces of one convex solid never
// overlap, and solids side by side sort as units.
void Painter::add_solids() {
  std::vector<Projected> corners;
  std::vector<Vec3> world;
  for (const SolidGroup& g : draw_.solid_groups) {
    if (g.layer != layer_ || g.solids.empty()) continue;
    const SolidMesh mesh = solid_mesh(g.nslices);
    for (std::size_t i = 0; i < g.solids.size(); ++i) {
      const SolidRecord& s = g.solids[i];
      corners.resize(mesh.corners.size());
      world.resize(mesh.corners.size());
      bool ok = true;
      for (std::size_t k = 0; k < mesh.corners.size() && ok; ++k) {
        world[k] = affine_apply(s.row, mesh.corners[k]);
        ok = project(world[k], corners[k]);
      }
      if (!ok) continue;
      const std::size_t first_item = items_.size();
      float depth = -INFINITY;
      for (std::size_t f = 0; f + 1 < mesh.face_begin.size(); ++f) {
        const std::uint32_t b = mesh.face_begin[f], n = mesh.face_begin[f + 1] - b;
        const Projected* c = &corners[b];
        if (!(facing(c[0].p, c[1].p, c[2].p) > 0)) continue;
        const Vec3* p = &world[b];
        float shade = solid_face_shade(normalize(cross(p[1] - p[0], p[2] - p[0])));
        add_face(c, static_cast<int>(n), scaled(s.color, shade), layer_ == kBackLayer);
        for (std::uint32_t k = 0; k < n; ++k) depth = std::max(depth, c[k].depth);
      }
      for (std::size_t k = first_item; k < items_.size(); ++k) items_[k].depth = depth;
    }
  }
}

// Every line and text stroke of the layer, projected: fn(a, b, color, width,
// opacity). Drawn lines fade as in the renderer (appearance.h): a grid's
// mesh by the lattice's spacing, other lines by their length; the strokes of
// texts, among the lines (Scene::text_lines) or camera-facing, never do.
template <class Fn>
void Painter::for_each_line(Fn&& fn) const {
  for (const Batch& batch : draw_.batches) {
    if (batch.layer != layer_) continue;
    for (RecordKind kind : {kLineRecords, kThinLineRecords}) {
      const bool thin = kind == kThinLineRecords;
      const PagedArray<LineRecord>& lines = thin ? scene_.thin_lines : scene_.lines;
      const std::vector<Range>& texts = scene_.text_lines[thin ? 1 : 0];
      const Range r = batch.records[kind];
      // The first text range that ends after i (the ranges ascend).
      auto text = std::lower_bound(texts.begin(), texts.end(), r.begin,
                                   [](const Range& t, std::uint32_t v) { return t.end <= v; });
      // The meshes among these lines, with their coarseness in this batch.
      std::vector<std::pair<const SurfaceGrid*, float>> meshes;
      for (const SurfaceGrid& grid : scene_.grids)
        if (grid.has_mesh && grid.mesh.kind == kind && grid.mesh.records.begin < r.end &&
            grid.mesh.records.end > r.begin)
          meshes.emplace_back(&grid, mesh_coarseness(grid, batch));
      for (std::uint32_t i = r.begin; i < r.end; ++i) {
        while (text != texts.end() && text->end <= i) ++text;
        const bool in_text = text != texts.end() && text->begin <= i;
        const LineRecord& l = lines[i];
        Projected a, b;
        if (!project_segment(affine_apply(batch.model, Vec3{l.ax, l.ay, l.az}),
                             affine_apply(batch.model, Vec3{l.bx, l.by, l.bz}), a, b))
          continue;
        float opacity = 1;
        if (!in_text) {
          opacity = -1;
          for (const auto& [grid, coarse] : meshes)
            if (i >= grid->mesh.records.begin && i < grid->mesh.records.end)
              opacity = mesh_opacity(*grid, batch, grid->mesh.edges[i - grid->mesh.records.begin], coarse, a, b);
          if (opacity < 0) opacity = dense_line_opacity(std::hypot(b.p.x - a.p.x, b.p.y - a.p.y));
        }
        fn(a, b, l.color, line_width(l.thick), opacity);
      }
    }
    const Range r = batch.records[kStrokeRecords];
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      const StrokeRecord& t = scene_.strokes[i];
      Vec3 anchor = affine_apply(batch.model, Vec3{t.ax, t.ay, t.az});
      Projected a, b;
      if (project_segment(anchor + right_ * t.x1 + up_ * t.y1, anchor + right_ * t.x2 + up_ * t.y2, a, b))
        fn(a, b, t.color, line_width(t.thick), 1.0f);
    }
  }
}

// grid_mesh_coarseness of a grid's mesh drawn with the batch's model: 1
// when its box reaches behind the eye.
float Painter::mesh_coarseness(const SurfaceGrid& grid, const Batch& batch) const {
  const GridLattice& l = grid.lattice;
  float lo_y = INFINITY, hi_y = -INFINITY;
  for (float h : l.heights)
    if (!std::isnan(h)) lo_y = std::min(lo_y, h), hi_y = std::max(hi_y, h);
  if (!(lo_y <= hi_y) || l.rows < 2 || l.cols < 2) return 1;
  const Vec3 low{std::min(l.xs.front(), l.xs.back()), lo_y, std::min(l.zs.front(), l.zs.back())};
  const Vec3 high{std::max(l.xs.front(), l.xs.back()), hi_y, std::max(l.zs.front(), l.zs.back())};
  float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (int c = 0; c < 8; ++c) {
    Projected p;
    if (!project(affine_apply(batch.model,
                              Vec3{c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z}),
                 p))
      return 1;
    x0 = std::min(x0, p.p.x), x1 = std::max(x1, p.p.x), y0 = std::min(y0, p.p.y), y1 = std::max(y1, p.p.y);
  }
  const double cells = static_cast<double>(l.rows - 1) * static_cast<double>(l.cols - 1);
  return grid_mesh_coarseness(static_cast<float>(std::sqrt((x1 - x0) * (y1 - y0) / cells)));
}

// The opacity of the mesh line of the given edge from a to b, as the
// renderer gives it: by the spacing of the lattice across it on the
// picture, blended toward the dense-line rule by the grid's coarseness.
float Painter::mesh_opacity(const SurfaceGrid& grid, const Batch& batch, std::uint32_t edge, float coarse,
                            const Projected& a, const Projected& b) const {
  const float by_length = dense_line_opacity(std::hypot(b.p.x - a.p.x, b.p.y - a.p.y));
  if (coarse >= 1) return by_length;
  const GridLattice& l = grid.lattice;
  const std::uint32_t point = edge >> 1, row = point / l.cols, col = point % l.cols;
  const bool down = (edge & 1) != 0;
  // The parallel edge of the next cell, or of the one before.
  auto has = [&](std::int64_t i, std::int64_t j) {
    return i >= 0 && j >= 0 && i < l.rows && j < l.cols &&
           l.has(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
  };
  std::int64_t si = down ? row : row + 1, sj = down ? col + 1 : col;
  if (!has(si, sj)) {
    si = down ? row : std::int64_t{row} - 1, sj = down ? std::int64_t{col} - 1 : col;
    if (!has(si, sj)) return by_length;
  }
  auto screen = [&](std::int64_t i, std::int64_t j, Projected& out) {
    const auto u = static_cast<std::uint32_t>(i), v = static_cast<std::uint32_t>(j);
    return project(affine_apply(batch.model, Vec3{l.xs[v], l.height(u, v), l.zs[u]}), out);
  };
  Projected p, q, side;
  if (!has(down ? row + 1 : row, down ? col : col + 1) || !screen(row, col, p) ||
      !screen(down ? row + 1 : row, down ? col : col + 1, q) || !screen(si, sj, side))
    return by_length;
  const float ax = q.p.x - p.p.x, ay = q.p.y - p.p.y, ox = side.p.x - p.p.x, oy = side.p.y - p.p.y;
  const float length = std::hypot(ax, ay);
  const float spacing = length > 1e-3f ? std::fabs(ax * oy - ay * ox) / length : std::hypot(ox, oy);
  return grid_line_opacity(spacing) * (1 - coarse) + by_length * coarse;
}

void Painter::add_line(const Projected& a, const Projected& b, std::uint32_t color, float width, float opacity) {
  const Point mid{(a.p.x + b.p.x) * 0.5f, (a.p.y + b.p.y) * 0.5f};
  const float dx = b.p.x - a.p.x, dy = b.p.y - a.p.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float reach = width * 0.5f + length * 0.5f;
  if (mid.x + reach < 0 || mid.x - reach > static_cast<float>(width_) || mid.y + reach < 0 ||
      mid.y - reach > static_cast<float>(height_))
    return;
  if (!(opacity > 0)) return;
  const bool short_line = length <= kMergeLine;
  // Faded lines are a tint: they go into the cells, whatever their length,
  // so that a fine mesh costs the pixels it covers, not its lines.
  if (layer_ == kBackLayer && (opacity < 1 || (short_line && std::fabs(dx) < 1 && std::fabs(dy) < 1))) {
    // Into the cells along it, each taking its share of the line's area
    // unless the cell's face is in front.
    const int steps = 1 + static_cast<int>(std::min(length, 1e5f));
    const float cover = opacity * std::max(length, 0.25f) * width / static_cast<float>(steps);
    for (int s = 0; s < steps; ++s) {
      const float t = (static_cast<float>(s) + 0.5f) / static_cast<float>(steps);
      const int x = static_cast<int>(std::floor(a.p.x + dx * t)), y = static_cast<int>(std::floor(a.p.y + dy * t));
      if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
      const float w = 1 / (1 / a.w + (1 / b.w - 1 / a.w) * t);
      if (!visible(a.p.x + dx * t, a.p.y + dy * t, w)) continue;
      Cell& cell = cells_.at(x, y);
      for (int k = 0; k < 3; ++k) cell.line_rgb[k] += cover * channel(color, k);
      cell.line_cover += cover;
      cell.line_depth = std::min(cell.line_depth, w);
    }
    return;
  }
  if (layer_ == kBackLayer) {
    add_visible_pieces(a, b, with_alpha(color, opacity), width);
    return;
  }
  Item item{std::max(a.depth, b.depth),
            Kind::kLine,
            with_alpha(color, opacity),
            width,
            static_cast<std::uint32_t>(points_.size()),
            2};
  points_.push_back(a.p);
  points_.push_back(b.p);
  items_.push_back(item);
}

// Whether a point of a line at view distance w, at (x, y) on the picture,
// is in front of the faces there: in front of the face at its pixel (or
// no face there), or on a face at the pixel or one of its eight neighbours,
// so that a line lying on a surface seen at a slant or along its outline is
// not cut by the face next to it.
bool Painter::visible(float x, float y, float w) const {
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  if (cx < 0 || cy < 0 || cx >= width_ || cy >= height_) return true;
  if (w <= depth_at(cx, cy) * (1 + kDepthTolerance)) return true;
  for (int v = std::max(cy - 1, 0); v <= std::min(cy + 1, height_ - 1); ++v)
    for (int u = std::max(cx - 1, 0); u <= std::min(cx + 1, width_ - 1); ++u) {
      const float d = depth_at(u, v);
      if (std::fabs(w - d) <= d * kDepthTolerance) return true;
    }
  return false;
}

// The pieces of the segment a-b that no face hides, tested a pixel apart;
// they are painted over the faces, after every face of the layer.
void Painter::add_visible_pieces(const Projected& a, const Projected& b, std::uint32_t color, float width) {
  const float dx = b.p.x - a.p.x, dy = b.p.y - a.p.y;
  const int steps = 1 + static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy), 1e5f));
  auto at = [&](float t) { return Point{a.p.x + dx * t, a.p.y + dy * t}; };
  auto emit = [&](float t0, float t1) {
    Item item{-INFINITY, Kind::kLine, color, width, static_cast<std::uint32_t>(points_.size()), 2};
    points_.push_back(at(t0));
    points_.push_back(at(t1));
    items_.push_back(item);
  };
  float begin = -1;  // of the visible piece under way
  for (int s = 0; s < steps; ++s) {
    const float t = (static_cast<float>(s) + 0.5f) / static_cast<float>(steps);
    const Point p = at(t);
    const bool seen = visible(p.x, p.y, 1 / (1 / a.w + (1 / b.w - 1 / a.w) * t));
    if (seen && begin < 0) begin = s == 0 ? 0 : static_cast<float>(s) / static_cast<float>(steps);
    if (!seen && begin >= 0) {
      emit(begin, static_cast<float>(s) / static_cast<float>(steps));
      begin = -1;
    }
  }
  if (begin >= 0) emit(begin, 1);
}

void Painter::add_lines() {
  for_each_line([this](const Projected& a, const Projected& b, std::uint32_t color, float width, float opacity) {
    add_line(a, b, color, width, opacity);
  });
}

// The merged cells as runs of one colour along each row: the cell's face,
// with the lines over it blended in, or the lines alone. In a scene of
// opaque faces a cell's face is left out where a nearer face hides it, and
// the runs left are seen where they are: they are painted after every face
// (before the lines), all runs of a colour as one path.
void Painter::add_cells() {
  const bool on_top = !scene_.translucent;
  for (int y = 0; y < height_; ++y) {
    int x = 0;
    while (x < width_) {
      auto color_at = [&](int cx, float& depth) -> std::uint32_t {
        const Cell* found = cells_.find(cx, y);
        if (!found) return 0;
        const Cell& c = *found;
        bool face = c.face_depth < INFINITY;
        const bool lines = c.line_cover > 0;
        if (face && on_top) {
          if (c.face_depth > depth_at(cx, y) * (1 + kDepthTolerance)) face = false;
        }
        if (!face && !lines) return 0;
        depth = face ? c.face_depth : c.line_depth;
        if (!lines) return c.face_color;
        // In steps of 1/64, so that neighbouring cells of nearly the same
        // tint merge into one run.
        // Lines stacked on a pixel each let through what the one under it
        // leaves: their cover c takes 1 - e^-c of the pixel.
        const float alpha = std::round((1 - std::exp(-c.line_cover)) * 64) / 64;
        if (alpha <= 0 && !face) return 0;
        std::uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
          float line = c.line_rgb[k] / c.line_cover;
          float v = face ? channel(c.face_color, k) * (1 - alpha) + line * alpha : line;
          out |= static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)) << (8 * k);
        }
        const std::uint32_t a = face ? c.face_color >> 24 : static_cast<std::uint32_t>(std::lround(alpha * 255));
        return out | (a << 24);
      };
      float depth = 0;
      std::uint32_t color = color_at(x, depth);
      if ((color >> 24) == 0) {
        ++x;
        continue;
      }
      int end = x + 1;
      float sum = depth, d = 0;
      while (end < width_ && color_at(end, d) == color) {
        sum += d;
        ++end;
      }
      Item item{on_top ? -FLT_MAX : sum / static_cast<float>(end - x),
                Kind::kRun,
                color,
                static_cast<float>(end - x),
                static_cast<std::uint32_t>(points_.size()),
                1};
      points_.push_back(Point{static_cast<float>(x), static_cast<float>(y)});
      items_.push_back(item);
      x = end;
    }
  }
}

// The texts of the layer where their strokes are: a text in its own plane
// is a range of Scene::text_lines, a text facing the camera a run of
// strokes of one anchor and colour; both come in the order of the texts.
void Painter::add_texts() {
  std::vector<std::uint32_t> in_plane[2], facing_texts;
  for (std::uint32_t i = 0; i < scene_.texts.size(); ++i) {
    const TextRecord& t = scene_.texts[i];
    if (t.content_size == 0) continue;
    (t.face_camera ? facing_texts : in_plane[is_thin(t.thickness) ? 1 : 0]).push_back(i);
  }
  // The camera-facing text of each stroke, as an index into facing_texts.
  std::vector<std::uint32_t> stroke_text(scene_.strokes.size());
  std::uint32_t ordinal = 0;
  for (std::size_t i = 0; i < stroke_text.size(); ++i) {
    const StrokeRecord& t = scene_.strokes[i];
    if (i > 0) {
      const StrokeRecord& u = scene_.strokes[i - 1];
      if (t.ax != u.ax || t.ay != u.ay || t.az != u.az || t.color != u.color) ++ordinal;
    }
    stroke_text[i] = ordinal;
  }
  std::vector<Point> points;
  for (const Batch& batch : draw_.batches) {
    if (batch.layer != layer_) continue;
    for (int thin = 0; thin < 2; ++thin) {
      const PagedArray<LineRecord>& lines = thin ? scene_.thin_lines : scene_.lines;
      const Range r = batch.records[thin ? kThinLineRecords : kLineRecords];
      const std::vector<Range>& ranges = scene_.text_lines[thin];
      for (std::size_t k = 0; k < ranges.size() && k < in_plane[thin].size(); ++k) {
        if (ranges[k].begin < r.begin || ranges[k].end > r.end) continue;
        points.clear();
        for (std::uint32_t i = ranges[k].begin; i < ranges[k].end; ++i) {
          const LineRecord& l = lines[i];
          Projected a, b;
          if (project_segment(affine_apply(batch.model, Vec3{l.ax, l.ay, l.az}),
                              affine_apply(batch.model, Vec3{l.bx, l.by, l.bz}), a, b))
            points.insert(points.end(), {a.p, b.p});
        }
        add_text_mark(in_plane[thin][k], points);
      }
    }
    const Range r = batch.records[kStrokeRecords];
    for (std::uint32_t i = r.begin; i < r.end;) {
      const StrokeRecord& first = scene_.strokes[i];
      const Vec3 anchor = affine_apply(batch.model, Vec3{first.ax, first.ay, first.az});
      points.clear();
      std::uint32_t end = i;
      for (; end < r.end && stroke_text[end] == stroke_text[i]; ++end) {
        const StrokeRecord& t = scene_.strokes[end];
        Projected a, b;
        if (project_segment(anchor + right_ * t.x1 + up_ * t.y1, anchor + right_ * t.x2 + up_ * t.y2, a, b))
          points.insert(points.end(), {a.p, b.p});
      }
      if (stroke_text[i] < facing_texts.size()) add_text_mark(facing_texts[stroke_text[i]], points);
      i = end;
    }
  }
}

// The text over the points of its strokes: along their longest extent
// when it is clearly longer than their height, else level.
void Painter::add_text_mark(std::uint32_t text, const std::vector<Point>& points) {
  if (points.empty()) return;
  double mx = 0, my = 0;
  for (const Point& p : points) mx += p.x, my += p.y;
  mx /= static_cast<double>(points.size()), my /= static_cast<double>(points.size());
  double xx = 0, xy = 0, yy = 0;
  for (const Point& p : points) {
    const double dx = p.x - mx, dy = p.y - my;
    xx += dx * dx, xy += dx * dy, yy += dy * dy;
  }
  auto extents = [&](float angle, float& x0, float& x1, float& y0, float& y1) {
    const float c = std::cos(angle), s = std::sin(angle);
    x0 = y0 = INFINITY, x1 = y1 = -INFINITY;
    for (const Point& p : points) {
      const float u = p.x * c + p.y * s, v = -p.x * s + p.y * c;
      x0 = std::min(x0, u), x1 = std::max(x1, u), y0 = std::min(y0, v), y1 = std::max(y1, v);
    }
  };
  float angle = static_cast<float>(0.5 * std::atan2(2 * xy, xx - yy));
  float x0, x1, y0, y1;
  extents(angle, x0, x1, y0, y1);
  if (x1 - x0 < 1.5f * (y1 - y0) && angle != 0) extents(angle = 0, x0, x1, y0, y1);
  const float c = std::cos(angle), s = std::sin(angle);
  texts_.push_back(TextMark{text_content(scene_, scene_.texts[text]), Point{x0 * c - y1 * s, x0 * s + y1 * c},
                            angle, std::max(x1 - x0, 1.0f), std::max(y1 - y0, 1.0f)});
}

void Painter::collect() {
  for (int layer : {kBackLayer, kFrontLayer}) {
    set_layer(layer);
    layer_begin_ = items_.size();
    add_quads();
    add_solids();
    add_lines();
    if (layer == kBackLayer) add_cells();
    add_texts();
    // Far to near; at equal depth in the order added: faces before lines.
    std::stable_sort(items_.begin() + static_cast<std::ptrdiff_t>(layer_begin_), items_.end(),
                     [](const Item& a, const Item& b) { return a.depth > b.depth; });
  }
}

void set_color(cairo_t* cr, std::uint32_t rgba) {
  const double a = static_cast<double>(rgba >> 24) / 255.0;
  if (a >= 1.0)
    cairo_set_source_rgb(cr, channel(rgba, 0), channel(rgba, 1), channel(rgba, 2));
  else
    cairo_set_source_rgba(cr, channel(rgba, 0), channel(rgba, 1), channel(rgba, 2), a);
}

void Painter::paint(cairo_t* cr) const {
  cairo_set_source_rgb(cr, scene_.background[0], scene_.background[1], scene_.background[2]);
  cairo_paint(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  std::vector<const Item*> runs;
  for (std::size_t i = 0; i < items_.size();) {
    const Item& item = items_[i];
    const Point* p = &points_[item.first];
    if (item.kind == Kind::kRun) {
      // Runs of cells never overlap, so the runs between two other
      // primitives may be painted in any order: one path per colour.
      runs.clear();
      for (; i < items_.size() && items_[i].kind == Kind::kRun; ++i) runs.push_back(&items_[i]);
      std::stable_sort(runs.begin(), runs.end(), [](const Item* a, const Item* b) { return a->color < b->color; });
      for (std::size_t k = 0; k < runs.size();) {
        const std::uint32_t color = runs[k]->color;
        for (; k < runs.size() && runs[k]->color == color; ++k) {
          const Point& q = points_[runs[k]->first];
          cairo_rectangle(cr, q.x, q.y, runs[k]->width, 1);
        }
        set_color(cr, color);
        cairo_fill(cr);
      }
      continue;
    }
    set_color(cr, item.color);
    if (item.kind == Kind::kPolygon) {
      cairo_move_to(cr, p[0].x, p[0].y);
      for (std::uint32_t k = 1; k < item.count; ++k) cairo_line_to(cr, p[k].x, p[k].y);
      cairo_close_path(cr);
      // A hairline of the face's own colour closes the seams that
      // antialiasing leaves between neighbouring faces.
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 0.5);
      cairo_stroke(cr);
      ++i;
      continue;
    }
    // A line, and the opaque lines of its colour and width that follow it
    // in painting order, as one path: painting an opaque colour twice is
    // painting it once, and each primitive costs cairo's record of the page
    // and the file far more than a segment of a path does.
    std::size_t end = i + 1;
    if ((item.color >> 24) == 255)
      while (end < items_.size() && items_[end].kind == Kind::kLine && items_[end].color == item.color &&
             items_[end].width == item.width)
        ++end;
    // A segment that starts where the one before it ended continues it.
    Point last{NAN, NAN};
    for (; i < end; ++i) {
      const Point* q = &points_[items_[i].first];
      if (q[0].x != last.x || q[0].y != last.y) cairo_move_to(cr, q[0].x, q[0].y);
      cairo_line_to(cr, q[1].x, q[1].y);
      last = q[1];
    }
    cairo_set_line_width(cr, item.width);
    cairo_stroke(cr);
  }
}

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<OutputFile*>(closure)->write(data, length);
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_svg(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<SvgStream*>(closure)->write(data, length);
  return CAIRO_STATUS_SUCCESS;
}

// The texts as a layer of invisible text over their strokes, in a font of
// the reader's: found by a search and selected as text, while the strokes
// show them as the PNG does.
constexpr const char* kTextFont = "sans-serif";
// The height of the strokes of capitals and digits in ems of the font.
constexpr float kCapHeight = 0.72f;

std::string svg_text_layer(const std::vector<TextMark>& texts) {
  if (texts.empty()) return {};
  std::string out = "<g class=\"text\" fill-opacity=\"0\" font-family=\"" + std::string(kTextFont) + "\">\n";
  char number[160];
  for (const TextMark& t : texts) {
    std::snprintf(number, sizeof number,
                  "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" textLength=\"%.2f\" "
                  "lengthAdjust=\"spacingAndGlyphs\"",
                  t.origin.x, t.origin.y, t.height / kCapHeight, t.length);
    out += number;
    if (t.angle != 0) {
      std::snprintf(number, sizeof number, " transform=\"rotate(%.2f %.2f %.2f)\"", t.angle * 180 / M_PI,
                    t.origin.x, t.origin.y);
      out += number;
    }
    out += ">";
    for (char c : t.text) {
      if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else if (c == '&')
        out += "&amp;";
      else if (static_cast<unsigned char>(c) >= 32 || c == '\t')
        out += c;
    }
    out += "</text>\n";
  }
  return out + "</g>\n";
}

// The same for the PDF, in a font of blank glyphs of the font's mean
// advance: cairo embeds it (with the characters' code points, which
// pdftotext and a reader's search and selection read) and it paints
// nothing, so the strokes alone show. It needs no system font.
constexpr double kBlankAdvance = 0.55;  // ems

cairo_status_t blank_glyph(cairo_scaled_font_t*, unsigned long, cairo_t*, cairo_text_extents_t* extents) {
  extents->x_advance = kBlankAdvance;
  return CAIRO_STATUS_SUCCESS;
}

void paint_text_layer(cairo_t* cr, const std::vector<TextMark>& texts) {
  if (texts.empty()) return;
  cairo_font_face_t* face = cairo_user_font_face_create();
  cairo_user_font_face_set_render_glyph_func(face, blank_glyph);
  cairo_set_font_face(cr, face);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const TextMark& t : texts) {
    const std::string text(t.text);
    cairo_save(cr);
    cairo_translate(cr, t.origin.x, t.origin.y);
    cairo_rotate(cr, t.angle);
    cairo_set_font_size(cr, t.height / kCapHeight);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    if (e.x_advance > 0) cairo_scale(cr, t.length / e.x_advance, 1);
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
  }
  cairo_font_face_destroy(face);
}

}  // namespace

bool write_vector(const std::string& path, VectorFormat format, const Scene& scene, const DrawList& draw,
                  const View& view, int width, int height, bool shaded, std::string& error) {
  Painter painter(scene, draw, view, width, height, shaded);
  painter.collect();
  OutputFile out;
  if (!out.open(path, error)) return false;
  SvgStream svg(out);
  cairo_surface_t* surface = nullptr;
  if (format == VectorFormat::kSvg) {
    surface = cairo_svg_surface_create_for_stream(write_svg, &svg, width, height);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    svg.add_markup(svg_text_layer(painter.texts()));
  } else {
    // One point per pixel: at 72 dots per inch the page is the picture's size.
    surface = cairo_pdf_surface_create_for_stream(write_to, &out, width, height);
  }
  cairo_t* cr = cairo_create(surface);
  painter.paint(cr);
  if (format == VectorFormat::kPdf) paint_text_layer(cr, painter.texts());
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (format == VectorFormat::kSvg) svg.finish();
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  return out.commit(error);
}

}  // namespace scenevu
