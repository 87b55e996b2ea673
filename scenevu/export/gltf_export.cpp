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
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

namespace {

constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kModeLines = 1, kModeTriangles = 4;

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
  int position = -1, color = -1, indices = -1;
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
      materials_.push_back(blend);
    }
    return m;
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

  void quad_mesh_part(Range r, std::vector<Primitive>& prims);
  void line_part(const PagedArray<LineRecord>& lines, Range r, std::vector<Primitive>& prims);
  void add_batches();
  void add_solids();
  void add_camera(int width, int height);

  const Scene& scene_;
  const DrawList& draw_;
  const View& view_;
  ColorConverter colors_;
  std::vector<BufferView> views_;
  std::vector<Accessor> accessors_;
  std::vector<std::vector<Primitive>> meshes_;
  std::vector<Node> nodes_;
  std::vector<bool> materials_;  // blended or not
  int opaque_material_ = -1, blend_material_ = -1;
  std::uint64_t bin_length_ = 0;
  std::uint64_t max_quads_ = 0;
  std::vector<int> quad_index_accessors_;  // their view is made once every range is known
  double aspect_ = 1;
  float yfov_ = 1, znear_ = 1, zfar_ = 2;
};

void Model::quad_mesh_part(Range r, std::vector<Primitive>& prims) {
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
        if (!r[kQuadRecords].empty()) quad_mesh_part(r[kQuadRecords], prims);
        if (!r[kLineRecords].empty()) line_part(scene_.lines, r[kLineRecords], prims);
        if (!r[kThinLineRecords].empty()) line_part(scene_.thin_lines, r[kThinLineRecords], prims);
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
  add_camera(width, height);
  add_batches();
  add_solids();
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
        j.key("COLOR_0");
        j.num(p.color);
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
    for (bool blend : materials_) {
      j.comma();
      j.put(
          "{\"pbrMetallicRoughness\":{\"metallicFactor\":0},"
          "\"extensions\":{\"KHR_materials_unlit\":{}}");
      if (blend) j.put(",\"alphaMode\":\"BLEND\"");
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
