// The scene as a binary glTF 2.0 model (.glb), in scene units.
//
// Mapping (docs/export.md has the whole table):
// - quads: triangles with vertex colours, an unlit material, back faces
//   culled as in the viewer, so a quad is seen from the side the scene gives
//   it (the dark underside of a surface stays dark);
// - lines and the strokes of texts: line primitives with their colours
//   (a model has no line width); texts that face the camera are laid out in
//   the plane that faces the given view;
// - boxes and cylinders: one geometry per shape, a mesh per colour and
//   orientation (the renderer's fixed light is baked into the face colours,
//   which depend on both), a node per solid;
// - the view as the glTF camera; the foreground layer is left out.
// Colours are converted from sRGB to the linear values glTF vertex colours
// hold, as 16-bit fractions so that dark colours survive the conversion.
//
// The file is written in two passes over the records: the first finds the
// counts and bounds the JSON part needs, the second streams the binary part
// straight from the records, so the model is never held in memory.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/export/output_file.h"
#include "scenevu/gltf_export.h"
#include "scenevu/model/solid_mesh.h"
#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/surface_grid.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

namespace {

constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kModeLines = 1, kModeTriangles = 4, kModeTriangleStrip = 5;

// A vertex of quads and lines: position, then a linear RGBA colour.
struct Vertex {
  float p[3];
  std::uint16_t c[4];
};
static_assert(sizeof(Vertex) == 20);

std::uint16_t linear16(float srgb) {
  float c = std::clamp(srgb, 0.0f, 1.0f);
  double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return static_cast<std::uint16_t>(std::lround(l * 65535.0));
}

// Packed RGBA8 (sRGB, red lowest) to linear 16-bit fractions, each colour
// times shade; alpha is kept.
struct ColorConverter {
  std::uint16_t table[256];
  ColorConverter() {
    for (int i = 0; i < 256; ++i) table[i] = linear16(static_cast<float>(i) / 255.0f);
  }
  void convert(std::uint32_t rgba, std::uint16_t out[4]) const {
    for (int k = 0; k < 3; ++k) out[k] = table[(rgba >> (8 * k)) & 255];
    out[3] = static_cast<std::uint16_t>(((rgba >> 24) & 255) * 257);
  }
  void convert(std::uint32_t rgba, float shade, std::uint16_t out[4]) const {
    for (int k = 0; k < 3; ++k) out[k] = linear16(static_cast<float>((rgba >> (8 * k)) & 255) / 255.0f * shade);
    out[3] = static_cast<std::uint16_t>(((rgba >> 24) & 255) * 257);
  }
};

bool opaque(std::uint32_t rgba) { return (rgba >> 24) == 255; }

struct Bounds {
  float lo[3] = {INFINITY, INFINITY, INFINITY};
  float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  void add(const float p[3]) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
};

struct BufferView {
  std::uint64_t offset = 0, length = 0;
  int stride = 0;  // 0: none
  int target = 0;
  std::function<void(OutputFile&)> fill;  // writes exactly length bytes
};

struct Accessor {
  int view = 0;
  std::uint64_t offset = 0;
  int component = kFloat;
  bool normalized = false;
  std::uint64_t count = 0;
  const char* type = "VEC3";
  bool has_bounds = false;
  Bounds bounds;
};

struct Primitive {
  int mode = kModeTriangles;
  int position = -1, normal = -1, color = -1, indices = -1;
  int material = 0;
};

struct Node {
  int mesh = -1, camera = -1;
  float translation[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
  float scale[3] = {1, 1, 1};
};

// A rotation matrix (rows) as a unit quaternion x, y, z, w.
void quaternion(const double m[3][3], float q[4]) {
  double x, y, z, w;
  double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    w = 0.25 * s, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
    w = (m[2][1] - m[1][2]) / s, x = 0.25 * s, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
    w = (m[0][2] - m[2][0]) / s, x = (m[0][1] + m[1][0]) / s, y = 0.25 * s, z = (m[1][2] + m[2][1]) / s;
  } else {
    double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
    w = (m[1][0] - m[0][1]) / s, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, z = 0.25 * s;
  }
  double n = std::sqrt(x * x + y * y + z * z + w * w);
  q[0] = static_cast<float>(x / n), q[1] = static_cast<float>(y / n), q[2] = static_cast<float>(z / n),
  q[3] = static_cast<float>(w / n);
}

// An affine 3x4 matrix R * diag(scale) + t into the node's parts; a column
// of length zero (a flat solid) keeps its axis.
void decompose(const float m[3][4], Node& node, double rotation[3][3]) {
  double col[3][3];
  for (int c = 0; c < 3; ++c) {
    double len = std::sqrt(double(m[0][c]) * m[0][c] + double(m[1][c]) * m[1][c] + double(m[2][c]) * m[2][c]);
    node.scale[c] = static_cast<float>(len);
    for (int r = 0; r < 3; ++r) col[c][r] = len > 0 ? m[r][c] / len : (r == c ? 1.0 : 0.0);
  }
  for (int r = 0; r < 3; ++r) {
    node.translation[r] = m[r][3];
    for (int c = 0; c < 3; ++c) rotation[r][c] = col[c][r];
  }
  quaternion(rotation, node.rotation);
}

class Json {
 public:
  std::string text;
  void put(const char* s) { text += s; }
  void num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    text += buf;
  }
  void num(std::uint64_t v) { text += std::to_string(v); }
  void num(int v) { text += std::to_string(v); }
  // The comma before every member but the first of its object or array.
  void comma() {
    if (!text.empty() && text.back() != '{' && text.back() != '[') text += ',';
  }
  void key(const char* name) {
    comma();
    text += '"';
    text += name;
    text += "\":";
  }
  void floats(const float* v, int n) {
    text += '[';
    for (int i = 0; i < n; ++i) {
      if (i) text += ',';
      num(static_cast<double>(v[i]));
    }
    text += ']';
  }
};

// What the model holds, built from the scene before anything is written.
class Model {
 public:
  Model(const Scene& scene, const DrawList& draw, const View& view) : scene_(scene), draw_(draw), view_(view) {}
  void build(int width, int height);
  std::string json() const;
  std::uint64_t bin_length() const { return bin_length_; }
  void write_bin(OutputFile& out) const {
    for (const BufferView& v : views_) {
      v.fill(out);
      out.zeros(padding(v.length));
    }
  }

 private:
  static std::uint64_t padding(std::uint64_t n) { return (4 - n % 4) % 4; }
  int add_view(std::uint64_t length, int stride, int target, std::function<void(OutputFile&)> fill) {
    BufferView v;
    v.offset = bin_length_;
    v.length = length;
    v.stride = stride;
    v.target = target;
    v.fill = std::move(fill);
    bin_length_ += length + padding(length);
    views_.push_back(std::move(v));
    return static_cast<int>(views_.size()) - 1;
  }
  int add_accessor(const Accessor& a) {
    accessors_.push_back(a);
    return static_cast<int>(accessors_.size()) - 1;
  }
  int material(bool blend) {
    int& m = blend ? blend_material_ : opaque_material_;
    if (m < 0) {
      m = static_cast<int>(materials_.size());
      materials_.push_back({blend, false, {1, 1, 1, 1}});
    }
    return m;
  }
  // An unlit material of one colour (packed sRGB), for faces without vertex
  // colours.
  int color_material(std::uint32_t rgba) {
    Material m{!opaque(rgba), true, {}};
    std::uint16_t c[4];
    colors_.convert(rgba, c);
    for (int k = 0; k < 4; ++k) m.factor[k] = static_cast<float>(c[k]) / 65535.0f;
    materials_.push_back(m);
    return static_cast<int>(materials_.size()) - 1;
  }
  // A primitive of count vertices that fill() writes as Vertex records.
  Primitive vertex_primitive(int mode, std::uint64_t count, const Bounds& bounds, bool blend,
                             std::function<void(OutputFile&)> fill) {
    int view = add_view(count * sizeof(Vertex), sizeof(Vertex), kArrayBuffer, std::move(fill));
    Primitive p;
    p.mode = mode;
    Accessor pos;
    pos.view = view;
    pos.count = count;
    pos.has_bounds = true;
    pos.bounds = bounds;
    p.position = add_accessor(pos);
    Accessor col;
    col.view = view;
    col.offset = offsetof(Vertex, c);
    col.component = kUnsignedShort;
    col.normalized = true;
    col.count = count;
    col.type = "VEC4";
    p.color = add_accessor(col);
    p.material = material(blend);
    return p;
  }
  int add_mesh(std::vector<Primitive> prims) {
    meshes_.push_back(std::move(prims));
    return static_cast<int>(meshes_.size()) - 1;
  }

  void quad_mesh_part(Range r, std::vector<Primitive>& prims, bool with_normals = false);
  void quad_parts(const float model[3][4], Range r, std::vector<Primitive>& prims);
  void line_parts(const float model[3][4], RecordKind kind, Range r, std::vector<Primitive>& prims);
  void grid_pass_part(const SurfaceGrid& grid, const GridQuads& pass, std::vector<Primitive>& prims);
  int grid_positions(const SurfaceGrid& grid);
  double grid_mean_cell_px(const SurfaceGrid& grid, const float model[3][4]) const;
  void line_part(const PagedArray<LineRecord>& lines, Range r, std::vector<Primitive>& prims);
  void add_batches();
  void add_solids();
  void add_camera(int width, int height);
  void add_legend();

  const Scene& scene_;
  const DrawList& draw_;
  const View& view_;
  ColorConverter colors_;
  std::vector<BufferView> views_;
  std::vector<Accessor> accessors_;
  std::vector<std::vector<Primitive>> meshes_;
  std::vector<Node> nodes_;
  struct Material {
    bool blend;
    bool has_factor;  // a colour of its own (else the vertex colours)
    float factor[4];
    bool double_sided = false;
  };
  std::vector<Material> materials_;
  std::map<const SurfaceGrid*, int> grid_positions_;  // grid -> its lattice's POSITION accessor
  struct GridStrip {
    const SurfaceGrid* grid;
    const std::vector<std::uint64_t>* cells;
    int view;
    std::uint64_t size;
  };
  std::vector<GridStrip> grid_strips_;  // the strips made, shared by passes over the same cells
  int width_ = 1, height_ = 1;
  int opaque_material_ = -1, blend_material_ = -1;
  std::uint64_t bin_length_ = 0;
  std::uint64_t max_quads_ = 0;
  std::vector<int> quad_index_accessors_;  // their view is made once every range is known
  double aspect_ = 1;
  float yfov_ = 1, znear_ = 1, zfar_ = 2;
};

// with_normals: each quad's corners with the quad's normal.
void Model::quad_mesh_part(Range r, std::vector<Primitive>& prims, bool with_normals) {
  const std::uint64_t n = r.end - r.begin;
  Bounds b;
  bool blend = false;
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    const QuadRecord& q = scene_.quads[i];
    for (const Corner& c : q.corner) b.add(&c.x);
    blend = blend || !opaque(q.corner[0].extra);
  }
  prims.push_back(vertex_primitive(kModeTriangles, 4 * n, b, blend, [this, r](OutputFile& out) {
    Vertex v[4];
    for (std::uint32_t i = r.begin; i < r.end; ++i) {
      const QuadRecord& q = scene_.quads[i];
      std::uint16_t c[4];
      colors_.convert(q.corner[0].extra, c);
      for (int k = 0; k < 4; ++k) {
        std::memcpy(v[k].p, &q.corner[k].x, sizeof v[k].p);
        std::memcpy(v[k].c, c, sizeof c);
      }
      out.write(v, sizeof v);
    }
  }));
  if (with_normals) {
    Accessor na;
    na.view = add_view(4 * n * 12, 12, kArrayBuffer, [this, r](OutputFile& out) {
      for (std::uint32_t i = r.begin; i < r.end; ++i) {
        const Corner* c = scene_.quads[i].corner;
        const Vec3 p[4] = {{c[0].x, c[0].y, c[0].z},
                           {c[1].x, c[1].y, c[1].z},
                           {c[2].x, c[2].y, c[2].z},
                           {c[3].x, c[3].y, c[3].z}};
        Vec3 m = cross(p[1] - p[0], p[2] - p[0]) + cross(p[2] - p[0], p[3] - p[0]);
        m = dot(m, m) > 0 ? normalize(m) : Vec3{0, 1, 0};
        const float v[12] = {m.x, m.y, m.z, m.x, m.y, m.z, m.x, m.y, m.z, m.x, m.y, m.z};
        out.write(v, sizeof v);
      }
    });
    na.count = 4 * n;
    prims.back().normal = add_accessor(na);
  }
  max_quads_ = std::max(max_quads_, n);
  // The indices come from one shared view, made once every range is known.
  Accessor idx;
  idx.component = kUnsignedInt;
  idx.count = 6 * n;
  idx.type = "SCALAR";
  prims.back().indices = add_accessor(idx);
  quad_index_accessors_.push_back(prims.back().indices);
}

void Model::line_part(const PagedArray<LineRecord>& lines, Range r, std::vector<Primitive>& prims) {
  Bounds b;
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    b.add(&lines[i].ax);
    b.add(&lines[i].bx);
  }
  prims.push_back(vertex_primitive(kModeLines, 2 * std::uint64_t(r.end - r.begin), b, false,
                                   [this, &lines, r](OutputFile& out) {
                                     Vertex v[2];
                                     for (std::uint32_t i = r.begin; i < r.end; ++i) {
                                       const LineRecord& l = lines[i];
                                       std::memcpy(v[0].p, &l.ax, sizeof v[0].p);
                                       std::memcpy(v[1].p, &l.bx, sizeof v[1].p);
                                       colors_.convert(l.color, v[0].c);
                                       std::memcpy(v[1].c, v[0].c, sizeof v[0].c);
                                       out.write(v, sizeof v);
                                     }
                                   }));
}

// ---------------------------------------------------------------------------
// Grids.
//
// A pass of quads over a recognised grid becomes one primitive over the
// lattice's points: the points' positions (one accessor per lattice, shared
// by its passes), for the faces their normals (the mean of the normals of
// the cells around a point), colours per point (each point takes the colour
// of the last present cell it is a corner of) and the cells as one triangle
// strip, a run of present cells after another along each row of cells,
// joined by degenerate triangles. The passes of a lattice share the strip:
// the underside, wound the other way, reads it from one index earlier, which
// turns every triangle over. A pass of one colour (the underside) has a
// material of that colour instead of vertex colours, and no normals: a
// client that lights it takes its flat normals, as glTF asks.

// The lattice's points, a hole at the height of the lowest point.
int Model::grid_positions(const SurfaceGrid& grid) {
  auto found = grid_positions_.find(&grid);
  if (found != grid_positions_.end()) return found->second;
  const GridLattice* l = &grid.lattice;
  float low = INFINITY;
  for (float h : l->heights)
    if (!std::isnan(h)) low = std::min(low, h);
  if (!std::isfinite(low)) low = 0;
  Bounds b;
  for (std::uint32_t i = 0; i < l->rows; ++i)
    for (std::uint32_t j = 0; j < l->cols; ++j) {
      const float p[3] = {l->xs[j], l->has(i, j) ? l->height(i, j) : low, l->zs[i]};
      b.add(p);
    }
  Accessor pos;
  pos.view = add_view(l->points() * 12, 12, kArrayBuffer, [l, low](OutputFile& out) {
    std::vector<float> row(3 * std::size_t{l->cols});
    for (std::uint32_t i = 0; i < l->rows; ++i) {
      for (std::uint32_t j = 0; j < l->cols; ++j) {
        row[3 * j] = l->xs[j];
        row[3 * j + 1] = l->has(i, j) ? l->height(i, j) : low;
        row[3 * j + 2] = l->zs[i];
      }
      out.write(row.data(), row.size() * 4);
    }
  });
  pos.count = l->points();
  pos.has_bounds = true;
  pos.bounds = b;
  int a = add_accessor(pos);
  grid_positions_.emplace(&grid, a);
  return a;
}

void Model::grid_pass_part(const SurfaceGrid& grid, const GridQuads& pass, std::vector<Primitive>& prims) {
  const GridLattice& l = grid.lattice;
  const std::size_t cells_per_row = l.cols - 1, ncells = std::size_t{l.rows - 1} * cells_per_row;
  Primitive p;
  p.mode = kModeTriangleStrip;
  p.position = grid_positions(grid);
  bool one_colour = true, blend = false;
  const std::uint32_t first = scene_.quads[pass.records.begin].corner[0].extra;
  for (std::uint32_t q = pass.records.begin; q < pass.records.end; ++q) {
    const std::uint32_t c = scene_.quads[q].corner[0].extra;
    one_colour = one_colour && c == first;
    blend = blend || !opaque(c);
  }
  // The cells of the pass, in the order of their quads.
  auto each_cell = [&pass, ncells](auto&& f) {
    std::uint32_t q = pass.records.begin;
    for (std::size_t cell = 0; cell < ncells; ++cell)
      if (pass.has_cell(cell)) f(cell, q++);
  };
  // The faces have normals; a later pass (the underside) takes the flat
  // normals of its triangles.
  const bool with_normals = &pass == &grid.quads.front();
  // Colours and normals of the points, kept until written.
  auto colors = std::make_shared<std::vector<std::uint32_t>>(one_colour ? 0 : l.points(), first);
  auto normals = std::make_shared<std::vector<float>>(with_normals ? 3 * l.points() : 0, 0.0f);
  if (with_normals || !one_colour) {
    each_cell([&](std::size_t cell, std::uint32_t q) {
      const QuadRecord& r = scene_.quads[q];
      const std::size_t i = cell / cells_per_row, j = cell % cells_per_row;
      const std::size_t pts[4] = {i * l.cols + j, (i + 1) * l.cols + j, (i + 1) * l.cols + j + 1,
                                  i * l.cols + j + 1};
      Vec3 c[4];
      for (int k = 0; k < 4; ++k) c[k] = Vec3{r.corner[k].x, r.corner[k].y, r.corner[k].z};
      const Vec3 n = cross(c[1] - c[0], c[2] - c[0]) + cross(c[2] - c[0], c[3] - c[0]);
      const float len = std::sqrt(dot(n, n));
      for (std::size_t pt : pts) {
        if (!one_colour) (*colors)[pt] = r.corner[0].extra;
        if (with_normals && len > 0) {
          (*normals)[3 * pt] += n.x / len;
          (*normals)[3 * pt + 1] += n.y / len;
          (*normals)[3 * pt + 2] += n.z / len;
        }
      }
    });
  }
  if (with_normals) {
    for (std::size_t pt = 0; pt < l.points(); ++pt) {
      float* n = &(*normals)[3 * pt];
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (len > 0) {
        for (int k = 0; k < 3; ++k) n[k] /= len;
      } else {
        n[0] = 0, n[1] = 1, n[2] = 0;  // a point of no cell
      }
    }
    Accessor na;
    na.view = add_view(normals->size() * 4, 12, kArrayBuffer,
                       [normals](OutputFile& out) { out.write(normals->data(), normals->size() * 4); });
    na.count = l.points();
    p.normal = add_accessor(na);
  }
  if (one_colour) {
    p.material = color_material(first);
  } else {
    Accessor ca;
    ca.view = add_view(l.points() * 8, 8, kArrayBuffer, [this, colors](OutputFile& out) {
      std::vector<std::uint16_t> c(4 * 4096);
      for (std::size_t at = 0; at < colors->size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, colors->size() - at);
        for (std::size_t k = 0; k < n; ++k) colors_.convert((*colors)[at + k], &c[4 * k]);
        out.write(c.data(), n * 8);
      }
    });
    ca.component = kUnsignedShort;
    ca.normalized = true;
    ca.count = l.points();
    ca.type = "VEC4";
    p.color = add_accessor(ca);
    p.material = material(blend);
  }
  // The strip, wound as cells whose corners go (i, j), (i + 1, j),
  // (i + 1, j + 1): a leading copy of its first index, then per run of
  // present cells (i, j0) ... (i, j1 - 1) the points (i, j) and (i + 1, j)
  // for j = j0 ... j1, runs joined by repeating the last index of one and
  // the first of the next.
  int strip_view = -1;
  std::uint64_t strip_size = 0;
  for (const GridStrip& s : grid_strips_)
    if (s.grid == &grid && *s.cells == pass.cells) strip_view = s.view, strip_size = s.size;
  if (strip_view < 0) {
    auto strip = std::make_shared<std::vector<std::uint32_t>>();
    for (std::uint32_t i = 0; i + 1 < l.rows; ++i) {
      for (std::uint32_t j = 0; j + 1 < l.cols;) {
        if (!pass.has_cell(std::size_t{i} * cells_per_row + j)) {
          ++j;
          continue;
        }
        std::uint32_t end = j;
        while (end + 1 < l.cols && pass.has_cell(std::size_t{i} * cells_per_row + end)) ++end;
        const std::uint32_t start = i * l.cols + j;
        if (strip->empty()) {
          strip->push_back(start);
        } else {
          strip->push_back(strip->back());
          strip->push_back(start);
        }
        for (std::uint32_t k = j; k <= end; ++k) {
          strip->push_back(i * l.cols + k);
          strip->push_back((i + 1) * l.cols + k);
        }
        j = end;
      }
    }
    strip_size = strip->size();
    strip_view = add_view(strip->size() * 4, 0, kElementArrayBuffer,
                          [strip](OutputFile& out) { out.write(strip->data(), strip->size() * 4); });
    grid_strips_.push_back({&grid, &pass.cells, strip_view, strip_size});
  }
  Accessor ia;
  ia.view = strip_view;
  ia.component = kUnsignedInt;
  ia.type = "SCALAR";
  // A pass wound the other way reads the strip from its leading copy on.
  ia.offset = pass.row_step ? 4 : 0;
  ia.count = strip_size - (pass.row_step ? 1 : 0);
  p.indices = add_accessor(ia);
  prims.push_back(p);
}

// The grid's mean cell seen from the model's camera, in pixels: the square
// root of the area its box covers on the picture over its number of cells
// (infinite with the eye inside the box). Below kGridWireShare pixels the
// viewer draws its mesh faded by its spacing, a tint, and cells are too
// small to tell flat colours from colours blended across them.
double Model::grid_mean_cell_px(const SurfaceGrid& grid, const float model[3][4]) const {
  const GridLattice& l = grid.lattice;
  float low = INFINITY, high = -INFINITY;
  for (float h : l.heights)
    if (!std::isnan(h)) low = std::min(low, h), high = std::max(high, h);
  if (!(low <= high)) return INFINITY;
  Vec3 eye = view_eye(view_), right, up;
  view_axes(view_, right, up);
  const Vec3 forward = normalize(view_.target - eye);
  const double f = height_ / 2.0 / std::tan(view_.fov * 3.14159265358979323846 / 360.0);
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (int k = 0; k < 8; ++k) {
    const Vec3 p = affine_apply(model, Vec3{k & 1 ? l.xs.back() : l.xs.front(), k & 2 ? high : low,
                                            k & 4 ? l.zs.back() : l.zs.front()});
    const Vec3 d = p - eye;
    const double z = dot(d, forward);
    if (z <= 0) return INFINITY;
    x0 = std::min(x0, dot(d, right) * f / z), x1 = std::max(x1, dot(d, right) * f / z);
    y0 = std::min(y0, dot(d, up) * f / z), y1 = std::max(y1, dot(d, up) * f / z);
  }
  const double cells = static_cast<double>(l.rows - 1) * (l.cols - 1);
  return std::sqrt((x1 - x0) * (y1 - y0) / cells);
}

// The quads [r.begin, r.end) of a batch: the passes over grids that lie in
// it as grids (as lattices where they are fine on the picture, else as
// quads with their normals), the rest as quads.
void Model::quad_parts(const float model[3][4], Range r, std::vector<Primitive>& prims) {
  std::vector<std::pair<const SurfaceGrid*, const GridQuads*>> passes;
  for (const SurfaceGrid& g : scene_.grids)
    for (const GridQuads& q : g.quads)
      if (!q.records.empty() && q.records.begin >= r.begin && q.records.end <= r.end) passes.emplace_back(&g, &q);
  std::sort(passes.begin(), passes.end(),
            [](const auto& a, const auto& b) { return a.second->records.begin < b.second->records.begin; });
  std::uint32_t at = r.begin;
  for (const auto& [grid, pass] : passes) {
    if (pass->records.begin < at) continue;  // overlapping passes: the quads stay quads
    if (pass->records.begin > at) quad_mesh_part(Range{at, pass->records.begin}, prims);
    if (grid_mean_cell_px(*grid, model) < kGridWireShare)
      grid_pass_part(*grid, *pass, prims);
    else
      quad_mesh_part(pass->records, prims, true);
    at = pass->records.end;
  }
  if (at < r.end) quad_mesh_part(Range{at, r.end}, prims);
}

// The lines [r.begin, r.end) of one kind of a batch placed by model, but
// the meshes of grids in them that would be a tint.
void Model::line_parts(const float model[3][4], RecordKind kind, Range r, std::vector<Primitive>& prims) {
  if (r.empty()) return;
  const PagedArray<LineRecord>& lines = kind == kLineRecords ? scene_.lines : scene_.thin_lines;
  std::vector<Range> out;
  for (const SurfaceGrid& g : scene_.grids) {
    const Range m = g.mesh.records;
    if (g.has_mesh && g.mesh.kind == kind && !m.empty() && m.begin >= r.begin && m.end <= r.end &&
        grid_mean_cell_px(g, model) < kGridWireShare)
      out.push_back(m);
  }
  std::sort(out.begin(), out.end(), [](Range a, Range b) { return a.begin < b.begin; });
  std::uint32_t at = r.begin;
  for (Range o : out) {
    if (o.begin < at) continue;
    if (o.begin > at) line_part(lines, Range{at, o.begin}, prims);
    at = o.end;
  }
  if (at < r.end) line_part(lines, Range{at, r.end}, prims);
}

// The records of every batch of the scene layer: quads and lines as meshes
// in the batch's own coordinates, shared by the batches of the same records
// and placed by nodes; text strokes in world coordinates, since they face
// the view whatever the batch's rotation.
void Model::add_batches() {
  std::map<std::array<std::uint32_t, 6>, int> shared;  // record ranges -> mesh
  Vec3 right, up;
  view_axes(view_, right, up);
  for (const Batch& batch : draw_.batches) {
    if (batch.layer != kBackLayer) continue;
    const Range* r = batch.records;
    std::array<std::uint32_t, 6> key = {r[kQuadRecords].begin, r[kQuadRecords].end,       r[kLineRecords].begin,
                                        r[kLineRecords].end,   r[kThinLineRecords].begin, r[kThinLineRecords].end};
    if (key[0] != key[1] || key[2] != key[3] || key[4] != key[5]) {
      auto found = shared.find(key);
      int mesh;
      if (found != shared.end()) {
        mesh = found->second;
      } else {
        std::vector<Primitive> prims;
        if (!r[kQuadRecords].empty()) quad_parts(batch.model, r[kQuadRecords], prims);
        line_parts(batch.model, kLineRecords, r[kLineRecords], prims);
        line_parts(batch.model, kThinLineRecords, r[kThinLineRecords], prims);
        mesh = add_mesh(std::move(prims));
        shared.emplace(key, mesh);
      }
      Node node;
      node.mesh = mesh;
      double rotation[3][3];
      decompose(batch.model, node, rotation);
      nodes_.push_back(node);
    }
    const Range s = r[kStrokeRecords];
    if (s.empty()) continue;
    float model[3][4];
    std::memcpy(model, batch.model, sizeof model);
    const Scene* scene = &scene_;
    auto stroke_ends = [scene, model, right, up](std::uint32_t i, Vertex v[2]) {
      const StrokeRecord& t = scene->strokes[i];
      Vec3 anchor = affine_apply(model, Vec3{t.ax, t.ay, t.az});
      Vec3 a = anchor + right * t.x1 + up * t.y1, b = anchor + right * t.x2 + up * t.y2;
      v[0].p[0] = a.x, v[0].p[1] = a.y, v[0].p[2] = a.z;
      v[1].p[0] = b.x, v[1].p[1] = b.y, v[1].p[2] = b.z;
    };
    Bounds b;
    for (std::uint32_t i = s.begin; i < s.end; ++i) {
      Vertex v[2];
      stroke_ends(i, v);
      b.add(v[0].p);
      b.add(v[1].p);
    }
    std::vector<Primitive> prims;
    prims.push_back(vertex_primitive(kModeLines, 2 * std::uint64_t(s.end - s.begin), b, false,
                                     [this, s, stroke_ends](OutputFile& out) {
                                       Vertex v[2];
                                       for (std::uint32_t i = s.begin; i < s.end; ++i) {
                                         stroke_ends(i, v);
                                         colors_.convert(scene_.strokes[i].color, v[0].c);
                                         std::memcpy(v[1].c, v[0].c, sizeof v[0].c);
                                         out.write(v, sizeof v);
                                       }
                                     }));
    Node node;
    node.mesh = add_mesh(std::move(prims));
    nodes_.push_back(node);
  }
  if (max_quads_ > 0) {
    const std::uint64_t n = max_quads_;
    int view = add_view(6 * n * 4, 0, kElementArrayBuffer, [n](OutputFile& out) {
      std::uint32_t idx[6];
      for (std::uint32_t q = 0; q < n; ++q) {
        std::uint32_t c = 4 * q;
        idx[0] = c, idx[1] = c + 1, idx[2] = c + 2, idx[3] = c, idx[4] = c + 2, idx[5] = c + 3;
        out.write(idx, sizeof idx);
      }
    });
    for (int a : quad_index_accessors_) accessors_[a].view = view;
  }
}

// Solids: per shape one geometry (positions and triangle indices); per
// shape, colour and orientation one mesh with its lit vertex colours; per
// solid one node.
void Model::add_solids() {
  struct Shape {
    SolidMesh mesh;
    int position = -1, indices = -1;
  };
  struct Look {
    int nslices;
    std::uint32_t color;
    float rotation[9];
  };
  // Shared with the colour view's writer, which needs the meshes again.
  auto shapes = std::make_shared<std::map<int, Shape>>();
  std::map<std::array<std::int64_t, 11>, int> mesh_of;  // look -> mesh
  auto looks = std::make_shared<std::vector<Look>>();
  std::vector<std::pair<int, int>> color_accessors;  // accessor, look

  for (const SolidGroup& g : draw_.solid_groups) {
    if (g.layer != kBackLayer || g.solids.empty()) continue;
    Shape& shape = (*shapes)[g.nslices];
    if (shape.position < 0) {
      shape.mesh = solid_mesh(g.nslices);
      auto corners = std::make_shared<std::vector<float>>();
      Bounds b;
      for (Vec3 c : shape.mesh.corners) {
        float p[3] = {c.x, c.y, c.z};
        b.add(p);
        corners->insert(corners->end(), p, p + 3);
      }
      auto idx = std::make_shared<std::vector<std::uint16_t>>();
      for (std::size_t f = 0; f + 1 < shape.mesh.face_begin.size(); ++f)
        for (std::uint32_t k = shape.mesh.face_begin[f] + 1; k + 1 < shape.mesh.face_begin[f + 1]; ++k)
          idx->insert(idx->end(), {static_cast<std::uint16_t>(shape.mesh.face_begin[f]),
                                   static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k + 1)});
      Accessor pos;
      pos.view = add_view(corners->size() * 4, 12, kArrayBuffer,
                          [corners](OutputFile& out) { out.write(corners->data(), corners->size() * 4); });
      pos.count = shape.mesh.corners.size();
      pos.has_bounds = true;
      pos.bounds = b;
      shape.position = add_accessor(pos);
      Accessor ia;
      ia.view = add_view(idx->size() * 2, 0, kElementArrayBuffer,
                         [idx](OutputFile& out) { out.write(idx->data(), idx->size() * 2); });
      ia.component = kUnsignedShort;
      ia.count = idx->size();
      ia.type = "SCALAR";
      shape.indices = add_accessor(ia);
    }
    for (std::size_t i = 0; i < g.solids.size(); ++i) {
      const SolidRecord& s = g.solids[i];
      Node node;
      double rotation[3][3];
      decompose(s.row, node, rotation);
      std::array<std::int64_t, 11> key{};
      key[0] = g.nslices;
      key[1] = s.color;
      for (int k = 0; k < 9; ++k) key[2 + k] = std::llround(rotation[k / 3][k % 3] * 1e4);
      auto found = mesh_of.find(key);
      if (found == mesh_of.end()) {
        Look look{g.nslices, s.color, {}};
        for (int k = 0; k < 9; ++k) look.rotation[k] = static_cast<float>(rotation[k / 3][k % 3]);
        looks->push_back(look);
        Accessor col;
        col.component = kUnsignedShort;
        col.normalized = true;
        col.count = shape.mesh.corners.size();
        col.type = "VEC4";
        int accessor = add_accessor(col);
        color_accessors.emplace_back(accessor, static_cast<int>(looks->size()) - 1);
        Primitive p;
        p.position = shape.position;
        p.indices = shape.indices;
        p.color = accessor;
        p.material = material(!opaque(s.color));
        found = mesh_of.emplace(key, add_mesh({p})).first;
      }
      node.mesh = found->second;
      nodes_.push_back(node);
    }
  }
  if (looks->empty()) return;
  // Every look's colours in one view, one accessor each.
  std::uint64_t offset = 0;
  for (auto [accessor, look] : color_accessors) {
    accessors_[accessor].offset = offset;
    offset += accessors_[accessor].count * 8;
  }
  int color_view = add_view(offset, 8, kArrayBuffer, [this, looks, shapes](OutputFile& out) {
    std::vector<std::uint16_t> c;
    for (const Look& look : *looks) {
      const SolidMesh& m = shapes->at(look.nslices).mesh;
      c.clear();
      for (std::size_t f = 0; f + 1 < m.face_begin.size(); ++f) {
        const Vec3* p = &m.corners[m.face_begin[f]];
        auto turn = [&](Vec3 v) {
          const float* r = look.rotation;
          return Vec3{r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
                      r[6] * v.x + r[7] * v.y + r[8] * v.z};
        };
        Vec3 n = normalize(cross(turn(p[1] - p[0]), turn(p[2] - p[0])));
        std::uint16_t rgba[4];
        colors_.convert(look.color, solid_face_shade(n), rgba);
        for (std::uint32_t k = m.face_begin[f]; k < m.face_begin[f + 1]; ++k) c.insert(c.end(), rgba, rgba + 4);
      }
      out.write(c.data(), c.size() * 2);
    }
  });
  for (auto [accessor, look] : color_accessors) accessors_[accessor].view = color_view;
}

// The foreground layer (the title, the colour bar with its labels) as a
// legend: its records laid out in the plane through the view's target that
// faces the camera, where they cover the part of the camera's picture they
// cover on scenevu's, so that from the camera the model shows them as the
// picture does and, turned, they stand beside the box as a sign. Its faces
// are seen from both sides; lines lie a little in front of them.
void Model::add_legend() {
  Vec3 eye = view_eye(view_), right, up;
  view_axes(view_, right, up);
  const Vec3 forward = normalize(view_.target - eye);
  const double d = view_.distance;
  const double half_h = d * std::tan(view_.fov * 3.14159265358979323846 / 360.0);
  const double half_w = half_h * width_ / height_;
  const double span_y = 100.0 * height_ / width_;
  const double middle_y = kFrameTop - span_y / 2;
  auto place = [&](const float model[3][4], Vec3 f, double behind, float out[3]) {
    const Vec3 q = affine_apply(model, f);
    const double x = q.x / 50.0 - 1, y = (q.y - middle_y) / (span_y / 2);
    const double along = d * (1 + behind);
    for (int k = 0; k < 3; ++k) {
      const double e = k == 0 ? eye.x : k == 1 ? eye.y : eye.z;
      const double fw = k == 0 ? forward.x : k == 1 ? forward.y : forward.z;
      const double r = k == 0 ? right.x : k == 1 ? right.y : right.z;
      const double u = k == 0 ? up.x : k == 1 ? up.y : up.z;
      out[k] = static_cast<float>(e + fw * along + r * x * half_w + u * y * half_h);
    }
  };
  auto quads = std::make_shared<std::vector<Vertex>>();
  auto lines = std::make_shared<std::vector<Vertex>>();
  bool blend = false;
  for (const Batch& batch : draw_.batches) {
    if (batch.layer == kBackLayer) continue;
    const Range* r = batch.records;
    for (std::uint32_t i = r[kQuadRecords].begin; i < r[kQuadRecords].end; ++i) {
      const QuadRecord& q = scene_.quads[i];
      blend = blend || !opaque(q.corner[0].extra);
      for (const Corner& c : q.corner) {
        Vertex v;
        place(batch.model, Vec3{c.x, c.y, c.z}, 1e-4, v.p);
        colors_.convert(q.corner[0].extra, v.c);
        quads->push_back(v);
      }
    }
    for (RecordKind kind : {kLineRecords, kThinLineRecords})
      for (std::uint32_t i = r[kind].begin; i < r[kind].end; ++i) {
        const LineRecord& l = (kind == kLineRecords ? scene_.lines : scene_.thin_lines)[i];
        Vertex v[2];
        place(batch.model, Vec3{l.ax, l.ay, l.az}, 0, v[0].p);
        place(batch.model, Vec3{l.bx, l.by, l.bz}, 0, v[1].p);
        colors_.convert(l.color, v[0].c);
        std::memcpy(v[1].c, v[0].c, sizeof v[0].c);
        lines->insert(lines->end(), v, v + 2);
      }
    for (std::uint32_t i = r[kStrokeRecords].begin; i < r[kStrokeRecords].end; ++i) {
      const StrokeRecord& t = scene_.strokes[i];
      // The strokes' offsets lie along the frame's x and y.
      const Vec3 a = affine_apply(batch.model, Vec3{t.ax, t.ay, t.az});
      const float flat[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
      Vertex v[2];
      place(flat, Vec3{a.x + t.x1, a.y + t.y1, a.z}, 0, v[0].p);
      place(flat, Vec3{a.x + t.x2, a.y + t.y2, a.z}, 0, v[1].p);
      colors_.convert(t.color, v[0].c);
      std::memcpy(v[1].c, v[0].c, sizeof v[0].c);
      lines->insert(lines->end(), v, v + 2);
    }
  }
  std::vector<Primitive> prims;
  auto bounds_of = [](const std::vector<Vertex>& vs) {
    Bounds b;
    for (const Vertex& v : vs) b.add(v.p);
    return b;
  };
  if (!quads->empty()) {
    const std::uint64_t n = quads->size() / 4;
    prims.push_back(
        vertex_primitive(kModeTriangles, quads->size(), bounds_of(*quads), blend,
                         [quads](OutputFile& out) { out.write(quads->data(), quads->size() * sizeof(Vertex)); }));
    Material m{blend, false, {1, 1, 1, 1}, true};
    materials_.push_back(m);
    prims.back().material = static_cast<int>(materials_.size()) - 1;
    Accessor idx;
    idx.view = add_view(6 * n * 4, 0, kElementArrayBuffer, [n](OutputFile& out) {
      for (std::uint32_t q = 0; q < n; ++q) {
        const std::uint32_t c = 4 * q;
        const std::uint32_t six[6] = {c, c + 1, c + 2, c, c + 2, c + 3};
        out.write(six, sizeof six);
      }
    });
    idx.component = kUnsignedInt;
    idx.count = 6 * n;
    idx.type = "SCALAR";
    prims.back().indices = add_accessor(idx);
  }
  if (!lines->empty())
    prims.push_back(
        vertex_primitive(kModeLines, lines->size(), bounds_of(*lines), false,
                         [lines](OutputFile& out) { out.write(lines->data(), lines->size() * sizeof(Vertex)); }));
  if (prims.empty()) return;
  Node node;
  node.mesh = add_mesh(std::move(prims));
  nodes_.push_back(node);
}

void Model::add_camera(int width, int height) {
  Node node;
  node.camera = 0;
  Vec3 eye = view_eye(view_), right, up;
  view_axes(view_, right, up);
  Vec3 back = normalize(eye - view_.target);
  const double m[3][3] = {{right.x, up.x, back.x}, {right.y, up.y, back.y}, {right.z, up.z, back.z}};
  quaternion(m, node.rotation);
  node.translation[0] = eye.x, node.translation[1] = eye.y, node.translation[2] = eye.z;
  nodes_.push_back(node);
  aspect_ = static_cast<double>(width) / std::max(height, 1);
  yfov_ = static_cast<float>(view_.fov * 3.14159265358979323846 / 180.0);
  znear_ = view_.near_plane;
  zfar_ = std::max(view_.far_plane, view_.near_plane * 1.001f);
}

void Model::build(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  add_camera(width, height);
  add_batches();
  add_solids();
  add_legend();
}

std::string Model::json() const {
  Json j;
  j.put("{");
  j.key("asset");
  j.put("{\"version\":\"2.0\",\"generator\":\"scenevu\"}");
  if (!materials_.empty()) {
    j.key("extensionsUsed");
    j.put("[\"KHR_materials_unlit\"]");
  }
  j.key("scene");
  j.num(0);
  j.key("scenes");
  j.put("[{\"nodes\":[");
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (i) j.put(",");
    j.num(static_cast<std::uint64_t>(i));
  }
  j.put("]}]");
  j.key("nodes");
  j.put("[");
  for (const Node& n : nodes_) {
    j.comma();
    j.put("{");
    if (n.mesh >= 0) {
      j.key("mesh");
      j.num(n.mesh);
    }
    if (n.camera >= 0) {
      j.key("camera");
      j.num(n.camera);
    }
    if (n.translation[0] != 0 || n.translation[1] != 0 || n.translation[2] != 0) {
      j.key("translation");
      j.floats(n.translation, 3);
    }
    if (n.rotation[0] != 0 || n.rotation[1] != 0 || n.rotation[2] != 0 || n.rotation[3] != 1) {
      j.key("rotation");
      j.floats(n.rotation, 4);
    }
    if (n.scale[0] != 1 || n.scale[1] != 1 || n.scale[2] != 1) {
      j.key("scale");
      j.floats(n.scale, 3);
    }
    j.put("}");
  }
  j.put("]");
  j.key("cameras");
  j.put("[{\"type\":\"perspective\",\"perspective\":{");
  j.key("aspectRatio");
  j.num(aspect_);
  j.key("yfov");
  j.num(static_cast<double>(yfov_));
  j.key("znear");
  j.num(static_cast<double>(znear_));
  j.key("zfar");
  j.num(static_cast<double>(zfar_));
  j.put("}}]");
  if (!meshes_.empty()) {
    j.key("meshes");
    j.put("[");
    for (const std::vector<Primitive>& m : meshes_) {
      j.comma();
      j.put("{\"primitives\":[");
      for (const Primitive& p : m) {
        j.comma();
        j.put("{\"attributes\":{");
        j.key("POSITION");
        j.num(p.position);
        if (p.normal >= 0) {
          j.key("NORMAL");
          j.num(p.normal);
        }
        if (p.color >= 0) {
          j.key("COLOR_0");
          j.num(p.color);
        }
        j.put("}");
        if (p.indices >= 0) {
          j.key("indices");
          j.num(p.indices);
        }
        j.key("material");
        j.num(p.material);
        j.key("mode");
        j.num(p.mode);
        j.put("}");
      }
      j.put("]}");
    }
    j.put("]");
  }
  if (!materials_.empty()) {
    j.key("materials");
    j.put("[");
    for (const Material& m : materials_) {
      j.comma();
      j.put("{\"pbrMetallicRoughness\":{");
      if (m.has_factor) {
        j.key("baseColorFactor");
        j.floats(m.factor, 4);
      }
      j.key("metallicFactor");
      j.num(0);
      j.put(
          "},"
          "\"extensions\":{\"KHR_materials_unlit\":{}}");
      if (m.blend) j.put(",\"alphaMode\":\"BLEND\"");
      if (m.double_sided) j.put(",\"doubleSided\":true");
      j.put("}");
    }
    j.put("]");
  }
  if (!accessors_.empty()) {
    j.key("accessors");
    j.put("[");
    for (const Accessor& a : accessors_) {
      j.comma();
      j.put("{");
      j.key("bufferView");
      j.num(a.view);
      if (a.offset) {
        j.key("byteOffset");
        j.num(a.offset);
      }
      j.key("componentType");
      j.num(a.component);
      if (a.normalized) {
        j.key("normalized");
        j.put("true");
      }
      j.key("count");
      j.num(a.count);
      j.key("type");
      j.put("\"");
      j.put(a.type);
      j.put("\"");
      if (a.has_bounds) {
        j.key("min");
        j.floats(a.bounds.lo, 3);
        j.key("max");
        j.floats(a.bounds.hi, 3);
      }
      j.put("}");
    }
    j.put("]");
  }
  if (!views_.empty()) {
    j.key("bufferViews");
    j.put("[");
    for (const BufferView& v : views_) {
      j.comma();
      j.put("{\"buffer\":0");
      j.key("byteOffset");
      j.num(v.offset);
      j.key("byteLength");
      j.num(v.length);
      if (v.stride) {
        j.key("byteStride");
        j.num(v.stride);
      }
      j.key("target");
      j.num(v.target);
      j.put("}");
    }
    j.put("]");
    j.key("buffers");
    j.put("[{\"byteLength\":");
    j.num(bin_length_);
    j.put("}]");
  }
  j.put("}");
  return j.text;
}

void put_u32(OutputFile& out, std::uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  out.write(b, 4);
}

}  // namespace

bool write_gltf(const std::string& path, const Scene& scene, const DrawList& draw, const View& view, int width,
                int height, std::string& error) {
  Model model(scene, draw, view);
  model.build(width, height);
  std::string json = model.json();
  json.append((4 - json.size() % 4) % 4, ' ');
  const std::uint64_t bin = model.bin_length();
  const std::uint64_t total = 12 + 8 + json.size() + (bin > 0 ? 8 + bin : 0);
  if (total > 0xffffffffu) {
    error = "the model needs " + std::to_string(total >> 20) + " MB, more than a binary glTF file can hold (4 GB)";
    return false;
  }
  OutputFile out;
  if (!out.open(path, error)) return false;
  out.write("glTF", 4);
  put_u32(out, 2);
  put_u32(out, static_cast<std::uint32_t>(total));
  put_u32(out, static_cast<std::uint32_t>(json.size()));
  out.write("JSON", 4);
  out.write(json.data(), json.size());
  if (bin > 0) {
    put_u32(out, static_cast<std::uint32_t>(bin));
    out.write("BIN\0", 4);
    model.write_bin(out);
  }
  return out.commit(error);
}

}  // namespace scenevu
