// The renderer, shared by the off-screen and the window paths. Records live
// in GL buffers read by the vertex shaders as integer texture buffers
// (vertex pulling): a draw is one glDrawArrays over a record range, and the
// shader builds each vertex from the record and gl_VertexID. Quads become two
// triangles, lines and text strokes screen-space rectangles of their width
// in pixels, solids unit meshes placed by their matrix.
//
// The geometry is uploaded once; a frame only draws.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "scenevu/draw_list.h"
#include "scenevu/image.h"
#include "scenevu/model/grid_pyramid.h"
#include "scenevu/model/reduced_mesh.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/model/solid_mesh.h"
#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/render/gl_program.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/shaders/shader_programs.h"
#include "scenevu/surface_grid.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

namespace {

// A GL buffer with its texture view, holding records [first, first + count).
struct Chunk {
  GLuint buffer = 0, texture = 0;
  std::uint32_t first = 0, count = 0;
};

struct RecordStore {
  std::vector<Chunk> chunks;
  std::uint32_t size = 0;
};

// How a record becomes vertices: four corners of two indexed triangles
// (quads, wide lines and strokes: each corner is shaded once), the two ends
// of a GL line, or a solid's whole unit mesh.
enum class Mode { kFourCorners, kLine, kMesh };

// Records drawn per indexed draw: their corners are numbered from 0 with
// 16-bit indices, and the draw's base vertex moves them to the records.
constexpr std::uint32_t kRecordsPerIndexedDraw = 16384;

struct Program {
  GLuint id = 0;
  GLint view_proj = -1, model = -1, viewport = -1, width_scale = -1, right = -1, up = -1, eye = -1, pass = -1,
        slices = -1, shade = -1, toward_eye = -1, dense = -1, grid_rows = -1, grid_cols = -1, grid_first = -1,
        grid_coarse = -1, lod_cols = -1, lod_step = -1, tint_color = -1, tint_width = -1, cells_first = -1,
        row_step = -1, tint_major = -1, two_sided = -1, back_color = -1;
};

// The mesh of a grid: its line range in lines (0) or thin lines (1), and
// its lattice and the lines' edges as buffer textures for the grid programs.
struct GpuGridMesh {
  int kind = 0;
  Range records;
  int rows = 0, cols = 0;
  Vec3 low, high;  // the lattice's box
  GLuint points = 0, points_texture = 0, edges = 0, edges_texture = 0;
  // The lines' colour and width where all have the same (their tint is
  // then drawn in their place over a grid drawn from its levels of detail).
  bool one_look = false;
  std::uint32_t color = 0;
  float thick = 1;
  // Whether the mesh can be left out for a tint or lines drawn on its
  // grid's faces: of one look, and opaque (the translucent pass would draw
  // it otherwise).
  bool tintable() const { return one_look && color >> 24 == 255; }
};

// A grid's levels of detail (scenevu/model/grid_pyramid.h) in GL buffers:
// per level and pass the points as a buffer texture and the triangles'
// indices. passes[k] is the range of quads that pass k replaces; mesh the
// grid's mesh in GpuScene::meshes, or -1.
struct GpuLevel {
  int step = 1, rows = 0, cols = 0;
  struct Pass {
    GLuint points = 0, texture = 0, indices = 0;
    GLsizei count = 0;
  };
  std::vector<Pass> passes;
};
// Where a grid's second pass is its first seen from behind (two_sided,
// grid_back_pass), one draw of the first with culling off shows both sides,
// the faces seen from behind in back_color.
struct GridSides {
  bool two_sided = false;
  std::uint32_t back_color = 0;
};

struct GpuPyramid {
  std::vector<Range> passes;
  int rows = 0, cols = 0;
  Vec3 low, high;  // the lattice's box
  int mesh = -1;
  GridSides sides;
  std::vector<GpuLevel> levels;
};

// A grid whose mesh can be drawn on its quads where they are drawn in full
// (the grid_faces program): per pass the range of its quads, their corner
// order and the cell of each quad as a buffer texture. mesh is the grid's
// mesh in GpuScene::meshes (one colour and width, opaque).
struct GpuGridFaces {
  struct Pass {
    Range records;
    bool row_step = true;
    GLuint cells = 0, texture = 0;
  };
  std::vector<Pass> passes;
  int rows = 0, cols = 0;
  Vec3 low, high;  // the lattice's box
  int mesh = -1;
  bool lines_left_out = false;  // the mesh's lines did not go up: always drawn on the faces
  GridSides sides;
};

struct GpuSolids {
  int layer = 0;
  int nslices = 0;
  RecordStore store;
};

// An off-screen framebuffer: colour, and depth when drawn into. A
// multisampled one that is drawn into keeps its colour in a texture
// (color_texture, of texture_samples samples), which the resolve reads.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0, color_texture = 0;
  int width = 0, height = 0, samples = -1, texture_samples = 0;
};

}  // namespace

struct GpuScene {
  Program quad, line, thin_line, stroke, solid, grid_line, grid_thin_line, grid_lod, grid_faces;
  GLuint vao = 0, corner_indices = 0;
  RecordStore quads, lines, thin_lines, strokes;
  std::vector<GpuSolids> solids;
  std::vector<Batch> batches;
  float background[3] = {0, 0, 0};
  bool translucent = false;
  bool shaded = false;               // the scene's quads carry normals and are lit
  bool can_reduce = false;           // a reduced frame leaves something out
  std::vector<Range> text_lines[2];  // of lines and thin lines: texts' strokes
  // The meshes of grids, drawn with the grid programs; mesh_lines[k] their
  // ranges in lines (0) and thin lines (1), ascending, and mesh_of[k] the
  // mesh of each.
  std::vector<GpuGridMesh> meshes;
  std::vector<Range> mesh_lines[2];
  std::vector<std::size_t> mesh_of[2];
  // The grids drawn from levels of detail where their cells are smaller
  // than the pixels.
  std::vector<GpuPyramid> pyramids;
  // The grids whose meshes can be drawn on their quads.
  std::vector<GpuGridFaces> faces;
  // Coarse copies of long runs of quads for reduced frames.
  struct Reduced {
    Range source;
    RecordStore store;
  };
  std::vector<Reduced> reduced;
  // Of lines and thin lines: long runs of short lines (a fine wire-frame),
  // left out of reduced frames.
  std::vector<Range> dense_runs[2];
  // Pictures are drawn multisampled and resolved into a single-sample copy,
  // for the window and the PNG alike, so that both look the same whatever
  // the window system offers. Kept between frames of the same size.
  Target multisampled, resolved;
  // The program that resolves the multisampled picture (resolve_picture).
  GLuint resolve_program = 0;
  GLint resolve_samples = -1;
  // The part of the frame being drawn (renderer_draw_part): the records
  // [part.first, part.first + part.count) in drawing order; walked counts the
  // records of the frame passed so far.
  FramePart part;
  mutable std::uint64_t walked = 0;
  // Whether records [walked, walked + n) of the frame fall in the part, as
  // [*lo, *hi) of them; walked moves past them.
  bool take(std::uint64_t n, std::uint64_t& lo, std::uint64_t& hi) const {
    const std::uint64_t end = part.count > UINT64_MAX - part.first ? UINT64_MAX : part.first + part.count;
    lo = std::max(walked, part.first) - walked;
    hi = std::min(walked + n, end);
    hi = hi > walked ? hi - walked : 0;
    walked += n;
    return lo < hi;
  }
  // Whether the point of the frame reached now lies in the part.
  bool here() const {
    std::uint64_t lo = 0, hi = 0;
    const bool in = take(1, lo, hi);
    walked -= 1;
    return in;
  }
  // A draw that cannot be cut, of about n records: drawn in the part where
  // it begins.
  bool take_whole(std::uint64_t n) const {
    const bool in = here();
    walked += n;
    return in;
  }
};

Renderer::Renderer() = default;
Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

namespace {

// The renderer's side of the shared shaders (scenevu/shaders): its version
// line, and its record access in front of the vertex stage. The records are
// buffer textures, and a draw's base vertex is part of gl_VertexID.
constexpr char kVersion[] = "#version 330 core\n";
constexpr char kRecordAccess[] = R"(uniform usamplerBuffer u_data;
uvec4 texel(int i) { return texelFetch(u_data, i); }
int corner_id() { return gl_VertexID; }
)";

bool link(Program& p, const ShaderProgramText& text, std::string& error) {
  p.id = link_program(kVersion + (kRecordAccess + text.vertex), kVersion + text.fragment, error);
  if (!p.id) return false;
  auto u = [&](const char* name) { return glGetUniformLocation(p.id, name); };
  p.view_proj = u("u_view_proj");
  p.model = u("u_model");
  p.viewport = u("u_viewport");
  p.width_scale = u("u_width_scale");
  p.right = u("u_right");
  p.up = u("u_up");
  p.eye = u("u_eye");
  p.pass = u("u_pass");
  p.slices = u("u_slices");
  p.shade = u("u_shade");
  p.toward_eye = u("u_toward_eye");
  p.dense = u("u_dense");
  p.grid_rows = u("u_grid_rows");
  p.grid_cols = u("u_grid_cols");
  p.grid_first = u("u_grid_first");
  p.grid_coarse = u("u_grid_coarse");
  p.lod_cols = u("u_lod_cols");
  p.lod_step = u("u_lod_step");
  p.tint_color = u("u_tint_color");
  p.tint_width = u("u_tint_width");
  p.cells_first = u("u_cells_first");
  p.row_step = u("u_row_step");
  p.tint_major = u("u_tint_major");
  p.two_sided = u("u_two_sided");
  p.back_color = u("u_back_color");
  glUseProgram(p.id);
  glUniform1i(u("u_data"), 0);
  glUniform1i(u("u_grid_points"), 1);
  glUniform1i(u("u_grid_edges"), 2);
  glUniform1i(u("u_grid_cells"), 3);
  return true;
}

// Copies pages [first, first + count) of records one after the other to
// dst, releasing each once copied: on several threads when there are many,
// since a software renderer's buffers are plain memory whose first touch
// and copy take as long as the copy itself.
template <class T>
void copy_pages(PagedArray<T>& records, std::size_t first, std::size_t count, std::uint8_t* dst) {
  constexpr std::size_t kPagesPerThread = 64;  // 16 MB of quads
  const unsigned threads = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>({8, usable_cores(), count / kPagesPerThread})));
  std::atomic<std::size_t> next{0};
  run_parallel(threads, [&](unsigned) {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      std::size_t page = first + k;
      std::memcpy(dst + k * PagedArray<T>::kPageItems * sizeof(T), records.page(page),
                  records.page_size(page) * sizeof(T));
      records.release_page(page);
    }
  });
}

// Copies the pages of a record array into chunks of at most max_records
// records (a whole number of pages), releasing each page once copied.
template <class T>
RecordStore upload(PagedArray<T>& records, std::size_t max_records) {
  RecordStore store;
  store.size = static_cast<std::uint32_t>(records.size());
  const std::size_t per_chunk = std::max<std::size_t>(1, max_records / PagedArray<T>::kPageItems) *
                                PagedArray<T>::kPageItems;
  std::size_t page = 0;
  for (std::size_t first = 0; first < records.size(); first += per_chunk) {
    Chunk c;
    c.first = static_cast<std::uint32_t>(first);
    c.count = static_cast<std::uint32_t>(std::min(per_chunk, records.size() - first));
    const auto bytes = static_cast<GLsizeiptr>(c.count * sizeof(T));
    const std::size_t pages = (c.count + PagedArray<T>::kPageItems - 1) / PagedArray<T>::kPageItems;
    glGenBuffers(1, &c.buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, c.buffer);
    glBufferData(GL_TEXTURE_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    void* dst = glMapBufferRange(GL_TEXTURE_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (dst) {
      copy_pages(records, page, pages, static_cast<std::uint8_t*>(dst));
      glUnmapBuffer(GL_TEXTURE_BUFFER);
      page += pages;
    } else {
      std::size_t offset = 0;
      while (offset < c.count) {
        std::size_t n = records.page_size(page);
        glBufferSubData(GL_TEXTURE_BUFFER, static_cast<GLintptr>(offset * sizeof(T)),
                        static_cast<GLsizeiptr>(n * sizeof(T)), records.page(page));
        records.release_page(page);
        offset += n;
        ++page;
      }
    }
    glGenTextures(1, &c.texture);
    glBindTexture(GL_TEXTURE_BUFFER, c.texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, c.buffer);
    store.chunks.push_back(c);
  }
  records.clear();
  return store;
}

// As upload, but leaving out the records of skip (ascending, disjoint):
// the chunks cover only the records kept.
template <class T>
RecordStore upload_kept(PagedArray<T>& records, const std::vector<Range>& skip, std::size_t max_records) {
  if (skip.empty()) return upload(records, max_records);
  RecordStore store;
  store.size = static_cast<std::uint32_t>(records.size());
  const std::size_t per_chunk = std::max<std::size_t>(1, max_records);
  auto keep = [&](std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t first = begin; first < end;) {
      Chunk c;
      c.first = first;
      c.count = static_cast<std::uint32_t>(std::min<std::size_t>(per_chunk, end - first));
      std::vector<T> copy(c.count);
      for (std::uint32_t r = 0; r < c.count;) {
        const std::size_t at = first + r, page = at / PagedArray<T>::kPageItems,
                          offset = at % PagedArray<T>::kPageItems;
        const std::size_t n = std::min<std::size_t>(c.count - r, records.page_size(page) - offset);
        std::memcpy(&copy[r], records.page(page) + offset, n * sizeof(T));
        r += static_cast<std::uint32_t>(n);
      }
      glGenBuffers(1, &c.buffer);
      glBindBuffer(GL_TEXTURE_BUFFER, c.buffer);
      glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(c.count * sizeof(T)), copy.data(), GL_STATIC_DRAW);
      glGenTextures(1, &c.texture);
      glBindTexture(GL_TEXTURE_BUFFER, c.texture);
      glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, c.buffer);
      store.chunks.push_back(c);
      first += c.count;
    }
  };
  std::uint32_t at = 0;
  for (const Range& r : skip) {
    if (at < r.begin) keep(at, r.begin);
    at = std::max(at, r.end);
  }
  if (at < store.size) keep(at, store.size);
  records.clear();
  return store;
}

// Draws records [begin, end) of a store, as far as they fall in the part of
// the frame being drawn; a mesh has vertices_per_record vertices per record.
// before, when set, is called with each chunk drawn from, before its draws.
void draw_range(const GpuScene& g, const RecordStore& store, Range range, Mode mode,
                std::uint64_t vertices_per_record = 0, const std::function<void(const Chunk&)>& before = {}) {
  for (const Chunk& c : store.chunks) {
    std::uint32_t lo = std::max(range.begin, c.first), hi = std::min(range.end, c.first + c.count);
    if (lo >= hi) continue;
    std::uint64_t skip = 0, keep = 0;
    if (!g.take(hi - lo, skip, keep)) continue;
    if (before) before(c);
    glBindTexture(GL_TEXTURE_BUFFER, c.texture);
    std::uint64_t first = lo - c.first + skip, last = lo - c.first + keep;
    if (mode == Mode::kFourCorners) {
      for (std::uint64_t r = first; r < last; r += kRecordsPerIndexedDraw) {
        auto n = static_cast<GLsizei>(std::min<std::uint64_t>(kRecordsPerIndexedDraw, last - r));
        glDrawElementsBaseVertex(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr, static_cast<GLint>(r * 4));
      }
    } else if (mode == Mode::kLine) {
      glDrawArrays(GL_LINES, static_cast<GLint>(first * 2), static_cast<GLsizei>((last - first) * 2));
    } else {
      const std::uint64_t per_draw = std::max<std::uint64_t>(1, (std::uint64_t(1) << 26) / vertices_per_record);
      for (std::uint64_t r = first; r < last; r += per_draw) {
        std::uint64_t n = std::min<std::uint64_t>(per_draw, last - r);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(r * vertices_per_record),
                     static_cast<GLsizei>(n * vertices_per_record));
      }
    }
  }
}

// Records [begin, end) of a store passed over without drawing them, as
// draw_range would pass them: for a draw that another draw stands for.
void walk_range(const GpuScene& g, const RecordStore& store, Range range) {
  for (const Chunk& c : store.chunks) {
    std::uint32_t lo = std::max(range.begin, c.first), hi = std::min(range.end, c.first + c.count);
    std::uint64_t skip = 0, keep = 0;
    if (lo < hi) g.take(hi - lo, skip, keep);
  }
}

// Whether grid's second pass is its first seen from behind: the same cells
// with the corners the other way round, all of one opaque colour (the
// underside surfgram writes), which then is back_color.
GridSides grid_sides(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads) {
  GridSides sides;
  if (grid.quads.size() != 2) return sides;
  const GridQuads &front = grid.quads[0], &back = grid.quads[1];
  if (front.row_step == back.row_step || front.cells != back.cells || back.records.empty()) return sides;
  const std::uint32_t color = quads[back.records.begin].corner[0].extra;
  if (color >> 24 != 255) return sides;
  const Range r = back.records;
  if (!all_of_index(r.end - r.begin, [&](std::size_t k) { return quads[r.begin + k].corner[0].extra == color; }))
    return sides;
  sides.two_sided = true;
  sides.back_color = color;
  return sides;
}

void set_sides(const Program& p, const GridSides& sides) {
  glUniform1i(p.two_sided, sides.two_sided ? 1 : 0);
  auto channel = [&](int c) { return static_cast<float>(sides.back_color >> (8 * c) & 255) / 255.0f; };
  glUniform4f(p.back_color, channel(0), channel(1), channel(2), channel(3));
}

// The fine wire-frames that reduced frames leave out: runs of at least
// kReducedLineRun lines made of blocks of kDenseBlock lines of which at least
// half are shorter than a tenth of the scene's longest line, trimmed to short lines at
// both ends. Judged by blocks, so that a noisy surface, whose mesh has some
// long lines among the short ones, still counts as a fine mesh; the long
// lines of an axis box or a small grid never form such a run.
constexpr std::uint32_t kDenseBlock = 1024;

float length2(const LineRecord& l) {
  Vec3 d{l.bx - l.ax, l.by - l.ay, l.bz - l.az};
  return dot(d, d);
}

float longest2(const PagedArray<LineRecord>& lines) {
  float longest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) longest = std::max(longest, length2(lines[i]));
  return longest;
}

// longest2: the square of the longest line of the scene, wide or thin.
std::vector<Range> dense_runs(const PagedArray<LineRecord>& lines, float longest2) {
  const auto n = static_cast<std::uint32_t>(lines.size());
  const float limit = longest2 * 1e-2f;
  auto is_short = [&](std::uint32_t i) { return length2(lines[i]) < limit; };
  std::vector<Range> runs;
  std::uint32_t start = 0, end = 0;  // the run of dense blocks so far
  auto close_run = [&] {
    while (start < end && !is_short(start)) ++start;
    while (end > start && !is_short(end - 1)) --end;
    if (end - start >= kReducedLineRun) runs.push_back(Range{start, end});
  };
  for (std::uint32_t b = 0; b < n; b += kDenseBlock) {
    const std::uint32_t e = std::min(n, b + kDenseBlock);
    std::uint32_t shorter = 0;
    for (std::uint32_t i = b; i < e; ++i) shorter += is_short(i) ? 1 : 0;
    if (2 * shorter >= e - b) {
      if (end != b) start = b;
      end = e;
    } else if (end > start) {
      close_run();
      start = end = 0;
    }
  }
  if (end > start) close_run();
  return runs;
}

// Bytes one after the other in a buffer.
struct Span {
  const void* data;
  std::size_t bytes;
};

// A buffer texture of the given format over the spans' bytes one after the
// other: copied into the mapped buffer, on several threads when they are
// many (a software renderer's buffers are plain memory, whose first touch
// takes as long as the copy).
void buffer_texture(std::initializer_list<Span> spans, GLenum format, GLuint& buffer, GLuint& texture) {
  std::size_t bytes = 0;
  for (const Span& s : spans) bytes += s.bytes;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
  auto* dst =
      bytes > 0 ? static_cast<std::uint8_t*>(glMapBufferRange(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                                              GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
                : nullptr;
  std::size_t at = 0;
  for (const Span& s : spans) {
    if (dst)
      run_stretches(s.bytes, parts_for(s.bytes, std::size_t(1) << 20),
                    [&](unsigned, std::size_t b, std::size_t e) {
                      std::memcpy(dst + at + b, static_cast<const std::uint8_t*>(s.data) + b, e - b);
                    });
    else
      glBufferSubData(GL_TEXTURE_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(s.bytes), s.data);
    at += s.bytes;
  }
  if (dst) glUnmapBuffer(GL_TEXTURE_BUFFER);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
}

// The box of a lattice. Its heights from the first that is there: each
// smaller or larger one (a hole is neither) replaces it, in four stretches
// side by side, each then taken where it is smaller or larger than those
// before, so that of equal ones (0 and -0) the first stays.
void lattice_box(const GridLattice& l, Vec3& low, Vec3& high) {
  low = {*std::min_element(l.xs.begin(), l.xs.end()), 0, *std::min_element(l.zs.begin(), l.zs.end())};
  high = {*std::max_element(l.xs.begin(), l.xs.end()), 0, *std::max_element(l.zs.begin(), l.zs.end())};
  const float* h = l.heights.data();
  const std::size_t n = l.heights.size();
  std::size_t first = 0;
  while (first < n && std::isnan(h[first])) ++first;
  if (first == n) return;
  constexpr std::size_t kStretches = 4;
  const std::size_t side = (n - first) / kStretches;
  float lo[kStretches], hi[kStretches];
  for (std::size_t s = 0; s < kStretches; ++s) lo[s] = hi[s] = h[first];
  for (std::size_t k = 0; k < side; ++k)
    for (std::size_t s = 0; s < kStretches; ++s) {
      const float v = h[first + s * side + k];
      lo[s] = v < lo[s] ? v : lo[s];
      hi[s] = hi[s] < v ? v : hi[s];
    }
  for (std::size_t k = first + kStretches * side; k < n; ++k) {
    lo[kStretches - 1] = h[k] < lo[kStretches - 1] ? h[k] : lo[kStretches - 1];
    hi[kStretches - 1] = hi[kStretches - 1] < h[k] ? h[k] : hi[kStretches - 1];
  }
  low.y = lo[0];
  high.y = hi[0];
  for (std::size_t s = 1; s < kStretches; ++s) {
    low.y = lo[s] < low.y ? lo[s] : low.y;
    high.y = high.y < hi[s] ? hi[s] : high.y;
  }
}

// The grids' meshes for the grid programs: the lattice as the columns' x,
// the rows' z and the heights, and the edge of each line. A mesh whose
// lattice does not fit a buffer texture (max_texels) is drawn as lines.
// from_level[k]: grid k is drawn from a level of detail in a picture drawn
// once, so that its mesh, where it has one look and is opaque, is drawn as
// the level's tint only: its lines stay behind, and need no textures.
std::vector<int> upload_meshes(const Scene& scene, std::size_t max_texels, const std::vector<char>& from_level,
                               GpuScene& g) {
  std::vector<int> mesh_of_grid(scene.grids.size(), -1);
  for (std::size_t gi = 0; gi < scene.grids.size(); ++gi) {
    const SurfaceGrid& grid = scene.grids[gi];
    if (!grid.has_mesh) continue;
    const GridLattice& l = grid.lattice;
    if (l.cols + l.rows + l.points() > max_texels || grid.mesh.edges.size() > max_texels) continue;
    GpuGridMesh m;
    m.kind = grid.mesh.kind == kLineRecords ? 0 : 1;
    m.records = grid.mesh.records;
    m.rows = static_cast<int>(l.rows);
    m.cols = static_cast<int>(l.cols);
    lattice_box(l, m.low, m.high);
    const PagedArray<LineRecord>& lines = grid.mesh.kind == kLineRecords ? scene.lines : scene.thin_lines;
    const LineRecord& first = lines[grid.mesh.records.begin];
    m.color = first.color;
    m.thick = first.thick;
    const Range r = grid.mesh.records;
    m.one_look = all_of_index(r.end - r.begin, [&](std::size_t k) {
      return lines[r.begin + k].color == first.color && lines[r.begin + k].thick == first.thick;
    });
    mesh_of_grid[gi] = static_cast<int>(g.meshes.size());
    if (from_level[gi] && m.tintable()) {
      g.meshes.push_back(m);
      continue;
    }
    // The lattice as the columns' x, the rows' z and the heights.
    buffer_texture({{l.xs.data(), l.xs.size() * sizeof(float)},
                    {l.zs.data(), l.zs.size() * sizeof(float)},
                    {l.heights.data(), l.heights.size() * sizeof(float)}},
                   GL_R32F, m.points, m.points_texture);
    buffer_texture({{grid.mesh.edges.data(), grid.mesh.edges.size() * sizeof(std::uint32_t)}}, GL_R32UI, m.edges,
                   m.edges_texture);
    g.meshes.push_back(m);
  }
  for (int k = 0; k < 2; ++k) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < g.meshes.size(); ++i)
      if (g.meshes[i].kind == k) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return g.meshes[a].records.begin < g.meshes[b].records.begin; });
    for (std::size_t i : order) {
      g.mesh_lines[k].push_back(g.meshes[i].records);
      g.mesh_of[k].push_back(i);
    }
  }
  return mesh_of_grid;
}

// The pyramid of grid in GL buffers (build_grid_pyramid with options); mesh:
// its mesh in GpuScene::meshes, or -1. The levels' points and indices are
// written straight into buffers mapped while the pyramid is built (a
// software renderer's buffers are plain memory, touched first by the
// build's threads); a buffer that cannot be mapped is filled after it.
GpuPyramid upload_pyramid(const SurfaceGrid& grid, const PagedArray<QuadRecord>& quads, int mesh,
                          GridPyramidOptions options) {
  GpuPyramid py;
  for (const GridQuads& q : grid.quads) py.passes.push_back(q.records);
  const GridLattice& l = grid.lattice;
  py.rows = static_cast<int>(l.rows);
  py.cols = static_cast<int>(l.cols);
  py.mesh = mesh;
  lattice_box(l, py.low, py.high);
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(8, usable_cores()));
  // The buffers the build mapped, by level step, pass and kind.
  struct Mapped {
    std::uint32_t step;
    std::size_t pass;
    bool indices;
    GLuint buffer;
    std::size_t words;
  };
  std::vector<Mapped> mapped;
  options.room = [&](std::uint32_t step, std::size_t pass, bool indices, std::size_t words) -> std::uint32_t* {
    const GLenum target = indices ? GL_ELEMENT_ARRAY_BUFFER : GL_TEXTURE_BUFFER;
    const auto bytes = static_cast<GLsizeiptr>(words * sizeof(std::uint32_t));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    void* at = words > 0 ? glMapBufferRange(target, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                         : nullptr;
    if (at)
      mapped.push_back({step, pass, indices, buffer, words});
    else
      glDeleteBuffers(1, &buffer);
    return static_cast<std::uint32_t*>(at);
  };
  GridPyramid pyramid = build_grid_pyramid(grid, quads, threads, options);
  // The mapped buffer of a pass's points or indices, or null: they are in its vectors.
  auto find = [&](std::uint32_t step, std::size_t pass, bool indices) -> const Mapped* {
    auto it = std::find_if(mapped.begin(), mapped.end(), [&](const Mapped& m) {
      return m.step == step && m.pass == pass && m.indices == indices;
    });
    return it == mapped.end() ? nullptr : &*it;
  };
  for (GridLevel& level : pyramid.levels) {
    GpuLevel gl_level;
    gl_level.step = static_cast<int>(level.step);
    gl_level.rows = static_cast<int>(level.rows);
    gl_level.cols = static_cast<int>(level.cols);
    for (std::size_t k = 0; k < level.passes.size(); ++k) {
      GridLevelPass& pass = level.passes[k];
      GpuLevel::Pass p;
      if (const Mapped* points = find(level.step, k, false)) {
        p.points = points->buffer;
        glBindBuffer(GL_TEXTURE_BUFFER, p.points);
        glUnmapBuffer(GL_TEXTURE_BUFFER);
        glGenTextures(1, &p.texture);
        glBindTexture(GL_TEXTURE_BUFFER, p.texture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, p.points);
      } else {
        buffer_texture({{pass.points.data(), pass.points.size() * sizeof(std::uint32_t)}}, GL_RGBA32UI, p.points,
                       p.texture);
      }
      const Mapped* indices = find(level.step, k, true);
      if (indices) {
        p.indices = indices->buffer;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indices);
        glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
      } else {
        glGenBuffers(1, &p.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(pass.indices.size() * sizeof(std::uint32_t)),
                     pass.indices.data(), GL_STATIC_DRAW);
      }
      p.count = static_cast<GLsizei>(indices ? indices->words : pass.indices.size());
      gl_level.passes.push_back(p);
      pass = GridLevelPass{};
    }
    py.levels.push_back(std::move(gl_level));
  }
  return py;
}

// The faces of grid for the grid_faces program (GpuGridFaces); mesh: its
// mesh in GpuScene::meshes. No passes when a pass's cells do not fit a
// buffer texture (max_texels).
GpuGridFaces upload_faces(const SurfaceGrid& grid, int mesh, std::size_t max_texels) {
  GpuGridFaces f;
  const GridLattice& l = grid.lattice;
  f.rows = static_cast<int>(l.rows);
  f.cols = static_cast<int>(l.cols);
  f.mesh = mesh;
  lattice_box(l, f.low, f.high);
  for (const GridQuads& q : grid.quads)
    if (q.records.end - q.records.begin > max_texels) return f;
  for (const GridQuads& q : grid.quads) {
    std::vector<std::uint32_t> cells;
    cells.reserve(q.records.end - q.records.begin);
    for (std::size_t w = 0; w < q.cells.size(); ++w)
      for (std::uint64_t bits = q.cells[w]; bits != 0; bits &= bits - 1)
        cells.push_back(static_cast<std::uint32_t>(64 * w + static_cast<std::size_t>(__builtin_ctzll(bits))));
    GpuGridFaces::Pass p;
    p.records = q.records;
    p.row_step = q.row_step;
    buffer_texture({{cells.data(), cells.size() * sizeof(std::uint32_t)}}, GL_R32UI, p.cells, p.texture);
    f.passes.push_back(p);
  }
  return f;
}

void delete_store(RecordStore& store) {
  for (Chunk& c : store.chunks) {
    glDeleteTextures(1, &c.texture);
    glDeleteBuffers(1, &c.buffer);
  }
  store.chunks.clear();
}

Mat4 model_matrix(const float m[3][4]) {
  Mat4 r{};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 4; ++c) r.m[c * 4 + row] = m[row][c];
  r.m[15] = 1;
  return r;
}

// What a layer is drawn with.
struct LayerView {
  Mat4 view_proj;
  Vec3 right, up, eye;
  bool shade = false;  // its quads are lit
  Vec3 toward_eye;     // unit, from the point of interest
};

// The view of a layer of a picture of view, width x height.
LayerView layer_view(const View& view, int width, int height, int layer, bool shaded) {
  LayerView lv;
  if (layer == kBackLayer) {
    lv.view_proj = view_projection(view, width, height);
    view_axes(view, lv.right, lv.up);
    lv.eye = view_eye(view);
    lv.shade = shaded;
    lv.toward_eye = normalize(lv.eye - view.target);
  } else {
    lv.view_proj = frame_projection(width, height);
    lv.right = {1, 0, 0};
    lv.up = {0, 1, 0};
    lv.eye = {50, 0, 1e6f};
  }
  return lv;
}

void set_common(const Program& p, const LayerView& lv, int width, int height, int pass) {
  glUseProgram(p.id);
  glUniformMatrix4fv(p.view_proj, 1, GL_FALSE, lv.view_proj.m);
  if (p.viewport >= 0) glUniform2f(p.viewport, static_cast<float>(width), static_cast<float>(height));
  if (p.width_scale >= 0) glUniform1f(p.width_scale, static_cast<float>(width) / 1000.0f);
  if (p.right >= 0) glUniform3f(p.right, lv.right.x, lv.right.y, lv.right.z);
  if (p.up >= 0) glUniform3f(p.up, lv.up.x, lv.up.y, lv.up.z);
  if (p.eye >= 0) glUniform3f(p.eye, lv.eye.x, lv.eye.y, lv.eye.z);
  if (p.pass >= 0) glUniform1i(p.pass, pass);
  if (p.shade >= 0) glUniform1i(p.shade, lv.shade ? 1 : 0);
  if (p.toward_eye >= 0) glUniform3f(p.toward_eye, lv.toward_eye.x, lv.toward_eye.y, lv.toward_eye.z);
}

// The batches' ranges of one kind of record.
void draw_batches(const GpuScene& g, const Program& p, int layer, RecordKind kind, const RecordStore& store,
                  Mode mode) {
  for (const Batch& b : g.batches) {
    if (b.layer != layer || b.records[kind].empty()) continue;
    glUniformMatrix4fv(p.model, 1, GL_FALSE, model_matrix(b.model).m);
    draw_range(g, store, b.records[kind], mode);
  }
}

// The batches' ranges of lines or thin lines (text_lines: where the texts'
// strokes are among them), drawn lines with the dense-line fade, text
// strokes without; a reduced frame leaves out long runs.
template <class F>
void split_range(Range r, const std::vector<Range>& marks, F part) {
  auto t = std::lower_bound(marks.begin(), marks.end(), r.begin,
                            [](const Range& x, std::uint32_t v) { return x.end <= v; });
  std::uint32_t at = r.begin;
  for (; t != marks.end() && t->begin < r.end; ++t) {
    std::uint32_t tb = std::max(t->begin, r.begin), te = std::min(t->end, r.end);
    if (at < tb) part(Range{at, tb}, false);
    part(Range{tb, te}, true);
    at = te;
  }
  if (at < r.end) part(Range{at, r.end}, false);
}

// The mean cell on the picture, in pixels, of a lattice of rows x cols
// points in the box [low, high] drawn with the model matrix model under lv
// in a picture of width x height: the square root of the area of the box's
// outline on the picture over the number of cells; -1 when the box reaches
// behind the eye.
float mean_cell_pixels(Vec3 low, Vec3 high, int rows, int cols, const Mat4& model, const LayerView& lv, int width,
                       int height) {
  const Mat4 mvp = multiply(lv.view_proj, model);
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int c = 0; c < 8; ++c) {
    const Vec3 p{c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z};
    float v[4];
    for (int r = 0; r < 4; ++r) v[r] = mvp.m[r] * p.x + mvp.m[4 + r] * p.y + mvp.m[8 + r] * p.z + mvp.m[12 + r];
    if (v[3] <= 0) return -1;
    const float sx = v[0] / v[3] * 0.5f * static_cast<float>(width),
                sy = v[1] / v[3] * 0.5f * static_cast<float>(height);
    x0 = c == 0 ? sx : std::min(x0, sx);
    x1 = c == 0 ? sx : std::max(x1, sx);
    y0 = c == 0 ? sy : std::min(y0, sy);
    y1 = c == 0 ? sy : std::max(y1, sy);
  }
  const double cells = static_cast<double>(rows - 1) * static_cast<double>(cols - 1);
  return static_cast<float>(std::sqrt((x1 - x0) * (y1 - y0) / cells));
}

// grid_mesh_coarseness of a mesh drawn with the model matrix model under
// lv in a picture of width x height: 1 when its box reaches behind the eye.
float mesh_coarseness(const GpuGridMesh& m, const Mat4& model, const LayerView& lv, int width, int height) {
  const float cell = mean_cell_pixels(m.low, m.high, m.rows, m.cols, model, lv, width, height);
  return cell < 0 ? 1 : grid_mesh_coarseness(cell);
}

// The mesh whose lines hold line begin of lines (k 0) or thin lines (k 1),
// begin being in one of them.
std::size_t mesh_at(const GpuScene& g, int k, std::uint32_t begin) {
  auto at = std::upper_bound(g.mesh_lines[k].begin(), g.mesh_lines[k].end(), begin,
                             [](std::uint32_t v, const Range& r) { return v < r.end; });
  return g.mesh_of[k][static_cast<std::size_t>(at - g.mesh_lines[k].begin())];
}

// A part of a grid's mesh with the grid program grid (the batch's model
// matrix is model), then back to the line program p.
void draw_mesh_part(const GpuScene& g, const Program& p, const Program& grid, int k, Range part, const Mat4& model,
                    const LayerView& lv, int width, int height, const RecordStore& store, Mode mode) {
  const GpuGridMesh& m = g.meshes[mesh_at(g, k, part.begin)];
  glUseProgram(grid.id);
  glUniformMatrix4fv(grid.model, 1, GL_FALSE, model.m);
  glUniform1f(grid.grid_coarse, mesh_coarseness(m, model, lv, width, height));
  glUniform1i(grid.grid_rows, m.rows);
  glUniform1i(grid.grid_cols, m.cols);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_BUFFER, m.points_texture);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_BUFFER, m.edges_texture);
  glActiveTexture(GL_TEXTURE0);
  draw_range(g, store, part, mode, 0, [&](const Chunk& c) {
    glUniform1i(grid.grid_first, static_cast<GLint>(m.records.begin) - static_cast<GLint>(c.first));
  });
  glUseProgram(p.id);
}

// tinted[m]: mesh m is drawn as its tint over its grid's level of detail
// in this frame, and its lines are left out.
void draw_line_batches(const GpuScene& g, const Program& p, const Program& grid, const LayerView& lv, int width,
                       int height, int layer, RecordKind kind, const RecordStore& store, Mode mode, bool reduced,
                       const std::vector<char>& tinted) {
  const int k = kind == kLineRecords ? 0 : 1;
  for (const Batch& b : g.batches) {
    const Range r = b.records[kind];
    if (b.layer != layer || r.empty()) continue;
    const Mat4 model = model_matrix(b.model);
    glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
    split_range(r, reduced ? g.dense_runs[k] : std::vector<Range>{}, [&](Range kept, bool left_out) {
      if (left_out) return;
      split_range(kept, g.text_lines[k], [&](Range part, bool text) {
        if (text) {
          glUniform1i(p.dense, 0);
          draw_range(g, store, part, mode);
          return;
        }
        split_range(part, g.mesh_lines[k], [&](Range lines, bool mesh) {
          if (mesh) {
            if (tinted[mesh_at(g, k, lines.begin)]) return;
            draw_mesh_part(g, p, grid, k, lines, model, lv, width, height, store, mode);
            return;
          }
          glUniform1i(p.dense, 1);
          draw_range(g, store, lines, mode);
        });
      });
    });
  }
}

// A grid whose mean cell is at most kDetailCellPixels / 2 pixels on the
// picture is drawn from the coarsest level of its pyramid whose cells are at
// most kDetailCellPixels on the picture; one with larger cells in full. A
// reduced frame takes coarser levels while the one it has would draw more
// than kReducedQuadBudget triangles. -1: in full.
constexpr float kDetailCellPixels = 2.0f;

int pick_level(const GpuPyramid& py, float cell_px, bool reduced) {
  auto triangles = [&](const GpuLevel& l) {
    std::size_t n = 0;
    for (const GpuLevel::Pass& p : l.passes) n += static_cast<std::size_t>(p.count) / 3;
    return n;
  };
  std::size_t drawn = 0;
  for (const Range& r : py.passes) drawn += 2 * std::size_t{r.end - r.begin};
  int pick = -1;
  for (std::size_t k = 0; k < py.levels.size(); ++k) {
    const bool fine_enough = cell_px >= 0 && cell_px * static_cast<float>(py.levels[k].step) <= kDetailCellPixels;
    if (!fine_enough && !(reduced && drawn > kReducedQuadBudget)) break;
    pick = static_cast<int>(k);
    drawn = triangles(py.levels[k]);
  }
  return pick;
}

// For a picture drawn once (RenderSettings::frame): whether every batch
// that draws quads of grid draws all of them with cells under
// kGridWireShare pixels, so that its mesh is drawn on its faces.
bool frame_mesh_on_faces(const SurfaceGrid& grid, const std::vector<Batch>& batches, const RenderSettings& s) {
  Vec3 low, high;
  lattice_box(grid.lattice, low, high);
  bool drawn = false;
  for (const GridQuads& q : grid.quads)
    for (const Batch& b : batches) {
      const Range r = b.records[kQuadRecords];
      if (r.end <= q.records.begin || q.records.end <= r.begin) continue;
      if (!(r.begin <= q.records.begin && q.records.end <= r.end)) return false;
      const LayerView lv = layer_view(*s.frame, s.frame_width, s.frame_height, b.layer, s.shaded);
      const float cell = mean_cell_pixels(low, high, static_cast<int>(grid.lattice.rows),
                                          static_cast<int>(grid.lattice.cols), model_matrix(b.model), lv,
                                          s.frame_width, s.frame_height);
      if (!(cell >= 0 && cell < kGridWireShare)) return false;
      drawn = true;
    }
  return drawn;
}

// For a picture drawn once (RenderSettings::frame): the smallest step of
// the levels of grid that the frame draws (with pick_level's rule), or 0
// when a batch draws any of its quads in full; last: the largest.
std::uint32_t frame_step(const SurfaceGrid& grid, const std::vector<Batch>& batches, const RenderSettings& s,
                         std::uint32_t& last) {
  Vec3 low, high;
  lattice_box(grid.lattice, low, high);
  const std::vector<std::uint32_t> steps = grid_pyramid_steps(grid.lattice.rows, grid.lattice.cols);
  std::uint32_t first = 0;
  for (const GridQuads& q : grid.quads) {
    bool drawn = false;
    for (const Batch& b : batches) {
      const Range r = b.records[kQuadRecords];
      if (r.end <= q.records.begin || q.records.end <= r.begin) continue;
      if (!(r.begin <= q.records.begin && q.records.end <= r.end)) return 0;
      const LayerView lv = layer_view(*s.frame, s.frame_width, s.frame_height, b.layer, s.shaded);
      const float cell = mean_cell_pixels(low, high, static_cast<int>(grid.lattice.rows),
                                          static_cast<int>(grid.lattice.cols), model_matrix(b.model), lv,
                                          s.frame_width, s.frame_height);
      std::uint32_t step = 0;
      for (std::uint32_t k : steps) {
        if (!(cell >= 0 && cell * static_cast<float>(k) <= kDetailCellPixels)) break;
        step = k;
      }
      if (step == 0) return 0;
      first = first == 0 ? step : std::min(first, step);
      last = std::max(last, step);
      drawn = true;
    }
    if (!drawn) return 0;
  }
  return first;
}

// The width in pixels and the colour of the tint or the drawn lines that
// stand for mesh m on its grid's quads, in a picture width pixels wide (as
// its lines would be drawn).
void mesh_look(const GpuGridMesh& m, int width, float& tint_width, std::uint32_t& tint_color) {
  const float scale = static_cast<float>(width) / 1000.0f;
  tint_width = m.kind == 1 && width <= 1000 ? 1.0f : std::max(1.0f, m.thick * scale);
  tint_color = m.color;
}

void set_tint(const Program& p, float tint_width, std::uint32_t tint_color) {
  glUniform1f(p.tint_width, tint_width);
  auto channel = [&](int c) { return static_cast<float>(tint_color >> (8 * c) & 255) / 255.0f; };
  glUniform4f(p.tint_color, channel(0), channel(1), channel(2), channel(3));
}

// Pass k of a level of py, with its mesh's tint where tint_width > 0; then
// back to the quad program.
void draw_level(const GpuScene& g, const GpuPyramid& py, const GpuLevel& l, std::size_t k, const Mat4& model,
                float tint_width, std::uint32_t tint_color, const GridSides& sides) {
  const Program& p = g.grid_lod;
  glUseProgram(p.id);
  glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
  glUniform1i(p.lod_cols, l.cols);
  glUniform1i(p.lod_step, l.step);
  glUniform1i(p.grid_rows, py.rows);
  glUniform1i(p.grid_cols, py.cols);
  set_tint(p, tint_width, tint_color);
  set_sides(p, sides);
  if (sides.two_sided) glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_BUFFER, l.passes[k].texture);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, l.passes[k].indices);
  // Two triangles a record, as the quads it stands for.
  if (g.take_whole(static_cast<std::uint64_t>(l.passes[k].count) / 6))
    glDrawElements(GL_TRIANGLES, l.passes[k].count, GL_UNSIGNED_INT, nullptr);
  if (sides.two_sided) glEnable(GL_CULL_FACE);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.corner_indices);
  glUseProgram(g.quad.id);
}

// Pass k of a grid's faces drawn in full, with its mesh's lines on them as
// they would be drawn in a picture width pixels wide; then back to the quad
// program.
void draw_faces(const GpuScene& g, const GpuGridFaces& f, std::size_t k, const Mat4& model, int width,
                const GridSides& sides) {
  const Program& p = g.grid_faces;
  const GpuGridFaces::Pass& pass = f.passes[k];
  const GpuGridMesh& m = g.meshes[static_cast<std::size_t>(f.mesh)];
  float tint_width = 0;
  std::uint32_t tint_color = 0;
  mesh_look(m, width, tint_width, tint_color);
  glUseProgram(p.id);
  glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
  glUniform1i(p.grid_cols, f.cols);
  glUniform1i(p.row_step, pass.row_step ? 1 : 0);
  set_tint(p, tint_width, tint_color);
  // Thin lines are GL lines up to the default width.
  glUniform1i(p.tint_major, m.kind == 1 && width <= 1000 ? 1 : 0);
  set_sides(p, sides);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_BUFFER, pass.texture);
  glActiveTexture(GL_TEXTURE0);
  if (sides.two_sided) glDisable(GL_CULL_FACE);
  draw_range(g, g.quads, pass.records, Mode::kFourCorners, 0, [&](const Chunk& c) {
    glUniform1i(p.cells_first, static_cast<GLint>(c.first) - static_cast<GLint>(pass.records.begin));
  });
  if (sides.two_sided) glEnable(GL_CULL_FACE);
  glUseProgram(g.quad.id);
}

// A part of the quads that a pass of a grid's pyramid replaces, or that
// a grid's faces draw with the mesh on them: the pass of each (-1: none).
struct PyramidPart {
  Range records;
  int pyramid = -1, faces = -1;
  std::size_t pass = 0;
};

// The batches' quads; in a reduced frame long runs as their coarse copies.
// The passes of grids with a pyramid are drawn from the level that fits
// (pick_level), their meshes as tints where they have one colour and width
// (tinted, by mesh); the translucent pass leaves them out (they are opaque).
void draw_quad_batches(const GpuScene& g, const LayerView& lv, int width, int height, int layer, int pass,
                       bool reduced, std::vector<char>& tinted) {
  for (const Batch& b : g.batches) {
    const Range r = b.records[kQuadRecords];
    if (b.layer != layer || r.empty()) continue;
    const Mat4 model = model_matrix(b.model);
    glUniformMatrix4fv(g.quad.model, 1, GL_FALSE, model.m);
    std::vector<PyramidPart> parts;
    for (std::size_t y = 0; y < g.pyramids.size(); ++y)
      for (std::size_t k = 0; k < g.pyramids[y].passes.size(); ++k) {
        const Range q = g.pyramids[y].passes[k];
        if (r.begin <= q.begin && q.end <= r.end) parts.push_back({q, static_cast<int>(y), -1, k});
      }
    for (std::size_t f = 0; f < g.faces.size(); ++f)
      for (std::size_t k = 0; k < g.faces[f].passes.size(); ++k) {
        const Range q = g.faces[f].passes[k].records;
        if (!(r.begin <= q.begin && q.end <= r.end)) continue;
        auto same = std::find_if(parts.begin(), parts.end(), [&](const PyramidPart& p) {
          return p.records.begin == q.begin && p.records.end == q.end;
        });
        if (same != parts.end())
          same->faces = static_cast<int>(f);
        else
          parts.push_back({q, -1, static_cast<int>(f), k});
      }
    if (parts.empty()) {
      const GpuScene::Reduced* copy = nullptr;
      if (reduced)
        for (const GpuScene::Reduced& c : g.reduced)
          if (c.source.begin == r.begin && c.source.end == r.end) copy = &c;
      if (copy)
        draw_range(g, copy->store, Range{0, copy->store.size}, Mode::kFourCorners);
      else
        draw_range(g, g.quads, r, Mode::kFourCorners);
      continue;
    }
    std::sort(parts.begin(), parts.end(),
              [](const PyramidPart& a, const PyramidPart& c) { return a.records.begin < c.records.begin; });
    // A grid whose second pass is its first seen from behind, with both in
    // this batch, is drawn in one draw of its first pass showing both sides
    // (where it is drawn from a level or with its mesh on its faces); its
    // second pass is then passed over.
    auto both_sides = [&](const PyramidPart& part) {
      const GridSides& sides = part.pyramid >= 0 ? g.pyramids[static_cast<std::size_t>(part.pyramid)].sides
                                                 : g.faces[static_cast<std::size_t>(part.faces)].sides;
      if (!sides.two_sided) return GridSides{};
      const int n = std::count_if(parts.begin(), parts.end(), [&](const PyramidPart& p) {
        return p.pyramid == part.pyramid && p.faces == part.faces;
      });
      return n == 2 ? sides : GridSides{};
    };
    std::uint32_t at = r.begin;
    for (const PyramidPart& part : parts) {
      if (at < part.records.begin) draw_range(g, g.quads, Range{at, part.records.begin}, Mode::kFourCorners);
      at = part.records.end;
      const GridSides sides = both_sides(part);
      int level = -1;
      if (part.pyramid >= 0) {
        const GpuPyramid& py = g.pyramids[static_cast<std::size_t>(part.pyramid)];
        level =
            pick_level(py, mean_cell_pixels(py.low, py.high, py.rows, py.cols, model, lv, width, height), reduced);
      }
      if (level < 0) {
        // In full: with the mesh drawn on the faces where the spacing rule
        // alone weighs its lines (cells under kGridWireShare pixels).
        const GpuGridFaces* f = part.faces >= 0 ? &g.faces[static_cast<std::size_t>(part.faces)] : nullptr;
        const float cell = f ? mean_cell_pixels(f->low, f->high, f->rows, f->cols, model, lv, width, height) : -1;
        if (f && (f->lines_left_out || (cell >= 0 && cell < kGridWireShare))) {
          if (pass != 0) continue;
          if (sides.two_sided && part.pass == 1) {
            walk_range(g, g.quads, part.records);
            continue;
          }
          tinted[static_cast<std::size_t>(f->mesh)] = 1;
          draw_faces(g, *f, part.pass, model, width, sides);
          continue;
        }
        draw_range(g, g.quads, part.records, Mode::kFourCorners);
        continue;
      }
      if (pass != 0) continue;
      const GpuPyramid& py = g.pyramids[static_cast<std::size_t>(part.pyramid)];
      const GpuLevel& l = py.levels[static_cast<std::size_t>(level)];
      if (sides.two_sided && part.pass == 1) {
        g.take_whole(static_cast<std::uint64_t>(l.passes[1].count) / 6);
        continue;
      }
      float tint_width = 0;
      std::uint32_t tint_color = 0;
      if (py.mesh >= 0 && g.meshes[static_cast<std::size_t>(py.mesh)].one_look) {
        mesh_look(g.meshes[static_cast<std::size_t>(py.mesh)], width, tint_width, tint_color);
        tinted[static_cast<std::size_t>(py.mesh)] = 1;
      }
      draw_level(g, py, l, part.pass, model, tint_width, tint_color, sides);
    }
    if (at < r.end) draw_range(g, g.quads, Range{at, r.end}, Mode::kFourCorners);
  }
}

void draw_layer(const GpuScene& g, int layer, const LayerView& lv, int width, int height, int pass, bool reduced) {
  std::vector<char> tinted(g.meshes.size(), 0);
  // Filled faces are pushed back a little so that lines lying on them win.
  glEnable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  if (!g.pyramids.empty()) set_common(g.grid_lod, lv, width, height, pass);
  if (!g.faces.empty()) set_common(g.grid_faces, lv, width, height, pass);
  set_common(g.quad, lv, width, height, pass);
  draw_quad_batches(g, lv, width, height, layer, pass, reduced, tinted);
  if (!g.solids.empty()) set_common(g.solid, lv, width, height, pass);
  for (const GpuSolids& s : g.solids) {
    if (s.layer != layer) continue;
    glUniform1i(g.solid.slices, s.nslices);
    draw_range(g, s.store, Range{0, s.store.size}, Mode::kMesh, s.nslices == 0 ? 36 : 12 * s.nslices);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_CULL_FACE);
  if (pass != 0) return;  // lines and texts are always opaque
  // Dense lines fade (their alpha); every other line has alpha 1, which
  // blending leaves exactly as it is.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (g.grid_line.id) {
    set_common(g.grid_line, lv, width, height, pass);
    set_common(g.grid_thin_line, lv, width, height, pass);
  }
  set_common(g.line, lv, width, height, pass);
  draw_line_batches(g, g.line, g.grid_line, lv, width, height, layer, kLineRecords, g.lines, Mode::kFourCorners,
                    reduced, tinted);
  // Thin lines stay one pixel wide up to the default width.
  if (width <= 1000) {
    set_common(g.thin_line, lv, width, height, pass);
    draw_line_batches(g, g.thin_line, g.grid_thin_line, lv, width, height, layer, kThinLineRecords, g.thin_lines,
                      Mode::kLine, reduced, tinted);
  } else {
    draw_line_batches(g, g.line, g.grid_line, lv, width, height, layer, kThinLineRecords, g.thin_lines,
                      Mode::kFourCorners, reduced, tinted);
  }
  glDisable(GL_BLEND);
  set_common(g.stroke, lv, width, height, pass);
  draw_batches(g, g.stroke, layer, kStrokeRecords, g.strokes, Mode::kFourCorners);
}

}  // namespace

bool renderer_create(Renderer& renderer, Scene& scene, DrawList& draw, std::string& error,
                     const RenderSettings& settings) {
  renderer.gpu = std::make_unique<GpuScene>();
  GpuScene& g = *renderer.gpu;
  g.shaded = settings.shaded;
  // The quads' corner normals, on threads of their own while the shaders are
  // built and the lines go up; waited for before the quads go up.
  // Work on a thread of its own: join() waits for it and throws what it
  // threw (no memory) on this thread.
  struct Joined {
    std::thread thread;
    std::exception_ptr failed;
    void start(std::function<void()> work) {
      thread = std::thread([this, work = std::move(work)] {
        try {
          work();
        } catch (...) {
          failed = std::current_exception();
        }
      });
    }
    void join() {
      if (thread.joinable()) thread.join();
      if (failed) std::rethrow_exception(std::exchange(failed, nullptr));
    }
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } normals, coarse;
  // The grids drawn from levels of detail; reduced frames draw the batches
  // that hold them from those too, and need no coarse copy of theirs.
  std::vector<std::size_t> with_pyramid;
  if (settings.grid_detail_levels)
    for (std::size_t k = 0; k < scene.grids.size(); ++k)
      if (grid_has_pyramid(scene.grids[k], scene.quads)) with_pyramid.push_back(k);
  // A picture drawn once: the quads of grids that it draws from their levels
  // go up as those levels only (from the level it draws on), and need no
  // normals when they are all the quads there are (the levels' normals then
  // come from the lattices).
  std::vector<std::uint32_t> frame_steps(with_pyramid.size(), 0);  // 0: its quads go up
  std::vector<std::uint32_t> last_steps(with_pyramid.size(), 0);
  std::vector<Range> skipped_quads;
  if (settings.frame)
    for (std::size_t n = 0; n < with_pyramid.size(); ++n) {
      const SurfaceGrid& grid = scene.grids[with_pyramid[n]];
      frame_steps[n] = frame_step(grid, draw.batches, settings, last_steps[n]);
      if (frame_steps[n] == 0) continue;
      for (const GridQuads& q : grid.quads) skipped_quads.push_back(q.records);
    }
  std::sort(skipped_quads.begin(), skipped_quads.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::size_t skipped = 0;
  for (const Range& r : skipped_quads) skipped += r.end - r.begin;
  const bool no_normals = !skipped_quads.empty() && skipped == scene.quads.size();
  if (g.shaded && !scene.quad_normals && !no_normals) normals.start([&scene] { compute_quad_normals(scene); });
  // The programs every scene draws with; those of solids and grids only
  // where there are some to draw (each takes a millisecond or two to build).
  const std::vector<ShaderProgramText> programs = shader_programs();
  if (!link(g.quad, programs[kQuadProgram], error) || !link(g.line, programs[kLineProgram], error) ||
      !link(g.thin_line, programs[kThinLineProgram], error) || !link(g.stroke, programs[kStrokeProgram], error) ||
      (!draw.solid_groups.empty() && !link(g.solid, programs[kSolidProgram], error)))
    return false;
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glActiveTexture(GL_TEXTURE0);
  // Corner numbers of kRecordsPerIndexedDraw records: 0 1 2, 0 2 3, 4 5 6 ...
  std::vector<std::uint16_t> indices;
  indices.reserve(kRecordsPerIndexedDraw * 6);
  for (std::uint32_t r = 0; r < kRecordsPerIndexedDraw; ++r)
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(static_cast<std::uint16_t>(4 * r + k));
  glGenBuffers(1, &g.corner_indices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.corner_indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof indices[0]),
               indices.data(), GL_STATIC_DRAW);

  GLint max_texels = 0;
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_texels);
  // Chunks of at most 64 MB, within the texture buffer limit.
  auto cap = [&](std::size_t texels_per_record, std::size_t bytes) {
    std::size_t by_limit = static_cast<std::size_t>(std::max(max_texels, 65536)) / texels_per_record;
    return std::min(by_limit, (std::size_t(64) << 20) / bytes);
  };
  // Coarse copies of long runs of quads, made on a thread of their own while
  // the lines go up (the quads stay in memory until they are done; the
  // copies read none of the quads' normals, which may still be coming).
  std::size_t records = scene.quads.size() + scene.lines.size() + scene.thin_lines.size() + scene.strokes.size();
  for (const SolidGroup& s : draw.solid_groups) records += s.solids.size();
  const bool reduce = settings.reduced_frames && records >= kReducedDrawLimit;
  auto holds_pyramid = [&](Range r) {
    return std::any_of(with_pyramid.begin(), with_pyramid.end(), [&](std::size_t k) {
      const std::vector<GridQuads>& passes = scene.grids[k].quads;
      return std::any_of(passes.begin(), passes.end(),
                         [&](const GridQuads& q) { return r.begin <= q.records.begin && q.records.end <= r.end; });
    });
  };
  std::vector<std::pair<Range, PagedArray<QuadRecord>>> copies;
  if (reduce) {
    coarse.start([&] {
      for (const Batch& b : draw.batches) {
        const Range r = b.records[kQuadRecords];
        if (b.layer != kBackLayer || r.end - r.begin < kReducedQuadRun || holds_pyramid(r)) continue;
        bool done = false;
        for (const auto& c : copies) done = done || (c.first.begin == r.begin && c.first.end == r.end);
        if (done) continue;
        PagedArray<QuadRecord> copy =
            reduce_quads(scene.quads, r, kReducedCells, kReducedQuadBudget, kReducedMinCells);
        if (2 * copy.size() <= r.end - r.begin) copies.emplace_back(r, std::move(copy));  // else not worth it
      }
    });
    const float longest = std::max(longest2(scene.lines), longest2(scene.thin_lines));
    g.dense_runs[0] = dense_runs(scene.lines, longest);
    g.dense_runs[1] = dense_runs(scene.thin_lines, longest);
  }
  std::vector<char> from_level(scene.grids.size(), 0);
  for (std::size_t n = 0; n < with_pyramid.size(); ++n) from_level[with_pyramid[n]] = frame_steps[n] != 0;
  const std::vector<int> mesh_of_grid =
      upload_meshes(scene, static_cast<std::size_t>(std::max(max_texels, 65536)), from_level, g);
  // Which grids a draw of their first pass shows from both sides.
  std::vector<GridSides> sides_of(with_pyramid.size());
  for (std::size_t n = 0; n < with_pyramid.size(); ++n)
    sides_of[n] = grid_sides(scene.grids[with_pyramid[n]], scene.quads);
  // The grids' meshes: left out where such a picture draws them as its
  // level's tint, drawn on the faces of grids whose quads go up, and then
  // left out too where such a picture draws those with the mesh on them.
  std::vector<Range> skipped_lines[2];
  for (std::size_t n = 0; n < with_pyramid.size(); ++n) {
    const int mesh = mesh_of_grid[with_pyramid[n]];
    if (mesh < 0 || !g.meshes[static_cast<std::size_t>(mesh)].tintable()) continue;
    const GpuGridMesh& m = g.meshes[static_cast<std::size_t>(mesh)];
    const SurfaceGrid& grid = scene.grids[with_pyramid[n]];
    if (frame_steps[n] != 0) {
      skipped_lines[m.kind].push_back(m.records);
      continue;
    }
    GpuGridFaces f = upload_faces(grid, mesh, static_cast<std::size_t>(std::max(max_texels, 65536)));
    if (f.passes.empty()) continue;
    f.sides = sides_of[n];
    f.lines_left_out = settings.frame && frame_mesh_on_faces(grid, draw.batches, settings);
    if (f.lines_left_out) skipped_lines[m.kind].push_back(m.records);
    g.faces.push_back(std::move(f));
  }
  for (std::vector<Range>& r : skipped_lines)
    std::sort(r.begin(), r.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  if (!scene.grids.empty()) {
    // Some mesh's lines go up, drawn with the grid line programs.
    const bool lines_up = skipped_lines[0].size() + skipped_lines[1].size() < g.meshes.size();
    const std::vector<ShaderProgramText> grid_programs = grid_line_programs();
    if ((lines_up && (!link(g.grid_line, grid_programs[kGridLineProgram], error) ||
                      !link(g.grid_thin_line, grid_programs[kGridThinLineProgram], error))) ||
        (!with_pyramid.empty() && !link(g.grid_lod, grid_programs[kGridLodProgram], error)) ||
        (!g.faces.empty() && !link(g.grid_faces, grid_programs[kGridFacesProgram], error)))
      return false;
  }
  g.lines = upload_kept(scene.lines, skipped_lines[0], cap(2, sizeof(LineRecord)));
  g.thin_lines = upload_kept(scene.thin_lines, skipped_lines[1], cap(2, sizeof(LineRecord)));
  g.strokes = upload(scene.strokes, cap(3, sizeof(StrokeRecord)));
  if (reduce) {
    coarse.join();
    for (auto& c : copies) g.reduced.push_back({c.first, upload(c.second, cap(4, sizeof(QuadRecord)))});
  }
  normals.join();
  for (std::size_t n = 0; n < with_pyramid.size(); ++n) {
    GridPyramidOptions options;
    options.normals_from_heights = no_normals;
    options.first_step = std::max<std::uint32_t>(2, frame_steps[n]);
    // Coarser levels only for a reduced frame of the same view.
    if (frame_steps[n] != 0) options.last_step = last_steps[n];
    options.coarser_above = settings.reduced_frames ? kReducedQuadBudget : SIZE_MAX;
    const std::size_t k = with_pyramid[n];
    g.pyramids.push_back(upload_pyramid(scene.grids[k], scene.quads, mesh_of_grid[k], options));
    g.pyramids.back().sides = sides_of[n];
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.corner_indices);
  if (reduce)
    g.can_reduce = !g.reduced.empty() || !g.pyramids.empty() || !g.dense_runs[0].empty() ||
                   !g.dense_runs[1].empty();
  g.quads = upload_kept(scene.quads, skipped_quads, cap(4, sizeof(QuadRecord)));
  for (SolidGroup& s : draw.solid_groups) {
    int verts = s.nslices == 0 ? 36 : 12 * s.nslices;
    std::size_t by_index = (std::size_t(1) << 30) / static_cast<std::size_t>(verts);
    GpuSolids gs;
    gs.layer = s.layer;
    gs.nslices = s.nslices;
    gs.store = upload(s.solids, std::min(cap(4, sizeof(SolidRecord)), by_index));
    g.solids.push_back(std::move(gs));
  }
  g.batches = draw.batches;
  std::copy(scene.background, scene.background + 3, g.background);
  g.translucent = scene.translucent;
  for (int k = 0; k < 2; ++k) g.text_lines[k] = scene.text_lines[k];
  if (glGetError() == GL_OUT_OF_MEMORY) {
    error = "out of memory while uploading the scene";
    return false;
  }
  return true;
}

bool renderer_can_reduce(const Renderer& renderer) { return renderer.gpu && renderer.gpu->can_reduce; }

void renderer_draw(const Renderer& renderer, const View& view, int width, int height, FrameKind kind) {
  const bool reduced = kind == FrameKind::kReduced;
  const GpuScene& g = *renderer.gpu;
  glBindVertexArray(g.vao);
  glActiveTexture(GL_TEXTURE0);
  glViewport(0, 0, width, height);
  glClearColor(g.background[0], g.background[1], g.background[2], 1.0f);
  glDepthMask(GL_TRUE);
  g.walked = 0;
  if (g.here()) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);

  const LayerView back = layer_view(view, width, height, kBackLayer, g.shaded);
  const LayerView front = layer_view(view, width, height, kFrontLayer, g.shaded);

  for (int layer : {kBackLayer, kFrontLayer}) {
    const LayerView& lv = layer == kBackLayer ? back : front;
    if (layer == kFrontLayer && g.here()) glClear(GL_DEPTH_BUFFER_BIT);
    draw_layer(g, layer, lv, width, height, 0, reduced);
    if (g.translucent) {
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      draw_layer(g, layer, lv, width, height, 1, reduced);
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
  }
}

namespace {

void release_target(Target& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  GLuint rb[2] = {t.color, t.depth};
  glDeleteRenderbuffers(2, rb);
  if (t.color_texture) glDeleteTextures(1, &t.color_texture);
  t = Target{};
}

bool ensure_target(Target& t, int width, int height, int samples, bool with_depth, std::string& error) {
  if (t.fbo && t.width == width && t.height == height && t.samples == samples) return true;
  release_target(t);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  if (width > max_size || height > max_size) {
    error = "picture size " + std::to_string(width) + "x" + std::to_string(height) +
            " exceeds the renderer's limit of " + std::to_string(max_size);
    return false;
  }
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  if (samples > 0 && with_depth) {
    glGenTextures(1, &t.color_texture);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.color_texture);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, width, height, GL_TRUE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &t.texture_samples);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, t.color_texture, 0);
  } else {
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
  }
  if (with_depth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    release_target(t);
    error = "cannot create an off-screen framebuffer of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  t.width = width;
  t.height = height;
  t.samples = samples;
  return true;
}

// The resolve of a multisampled picture: each pixel the mean of its
// samples, summed in order and scaled by their reciprocal count, as the
// GL's own resolve of a framebuffer blit computes it, into the bound draw
// framebuffer. A program of our own, since the driver's blit builds its
// shader anew in every run (a tenth of a small plot's run on a software
// renderer) where ours come from the shader cache.
constexpr char kResolveVertex[] = R"(#version 330 core
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr char kResolveFragment[] = R"(#version 330 core
uniform sampler2DMS u_picture;
uniform int u_samples;
out vec4 o_color;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 sum = vec4(0.0);
  for (int i = 0; i < u_samples; ++i) sum += texelFetch(u_picture, p, i);
  o_color = sum * (1.0 / float(u_samples));
}
)";

bool resolve_picture(GpuScene& g, std::string& error) {
  const Target& t = g.multisampled;
  if (!g.resolve_program) {
    g.resolve_program = link_program(kResolveVertex, kResolveFragment, error);
    if (!g.resolve_program) return false;
    glUseProgram(g.resolve_program);
    glUniform1i(glGetUniformLocation(g.resolve_program, "u_picture"), 0);
    g.resolve_samples = glGetUniformLocation(g.resolve_program, "u_samples");
  }
  glViewport(0, 0, t.width, t.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glUseProgram(g.resolve_program);
  glUniform1i(g.resolve_samples, t.texture_samples);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.color_texture);
  glBindVertexArray(g.vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
  glEnable(GL_DEPTH_TEST);
  return true;
}

// Draws the part of the view into the multisampled target and, when the
// frame is complete, resolves it into the single-sample one.
bool draw_resolved(Renderer& renderer, const View& view, int width, int height, int samples, FrameKind kind,
                   std::string& error, FramePart part = {}, bool* complete = nullptr) {
  GpuScene& g = *renderer.gpu;
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  samples = std::clamp(samples, 0, static_cast<int>(max_samples));
  if (!ensure_target(g.multisampled, width, height, samples, true, error) ||
      !ensure_target(g.resolved, width, height, 0, false, error))
    return false;
  glBindFramebuffer(GL_FRAMEBUFFER, g.multisampled.fbo);
  g.part = part;
  renderer_draw(renderer, view, width, height, kind);
  g.part = FramePart{};
  const bool done = part.count > UINT64_MAX - part.first || g.walked <= part.first + part.count;
  if (complete) *complete = done;
  if (!done) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
  }
  if (g.multisampled.color_texture) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.resolved.fbo);
    if (!resolve_picture(g, error)) return false;
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.multisampled.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.resolved.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolved.fbo);
  return true;
}

// The bound read framebuffer's picture, rows top first.
void read_picture(int width, int height, Image& image) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // GL rows run bottom up; pictures top down.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = &rgba[static_cast<std::size_t>(height - 1 - y) * width * 4];
    std::uint8_t* dst = &image.rgb[static_cast<std::size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
}

bool out_of_memory(std::string& error) {
  if (glGetError() != GL_OUT_OF_MEMORY) return false;
  error = "out of memory while rendering";
  return true;
}

}  // namespace

bool renderer_capture(Renderer& renderer, const View& view, int width, int height, int samples, Image& image,
                      std::string& error, FrameKind kind) {
  if (!draw_resolved(renderer, view, width, height, samples, kind, error)) return false;
  read_picture(width, height, image);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return !out_of_memory(error);
}

bool renderer_present(Renderer& renderer, const View& view, int width, int height, int samples, Image* image,
                      std::string& error, FrameKind kind) {
  if (!draw_resolved(renderer, view, width, height, samples, kind, error)) return false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (image) read_picture(width, height, *image);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return !out_of_memory(error);
}

bool renderer_draw_part(Renderer& renderer, const View& view, int width, int height, int samples, FrameKind kind,
                        FramePart part, bool& complete, std::string& error) {
  if (!draw_resolved(renderer, view, width, height, samples, kind, error, part, &complete)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return !out_of_memory(error);
}

void renderer_copy_picture(const Renderer& renderer, unsigned framebuffer) {
  const Target& t = renderer.gpu->resolved;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderer_read_picture(const Renderer& renderer, Image& image) {
  const Target& t = renderer.gpu->resolved;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
  read_picture(t.width, t.height, image);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void renderer_destroy(Renderer& renderer) {
  if (!renderer.gpu) return;
  GpuScene& g = *renderer.gpu;
  delete_store(g.quads);
  delete_store(g.lines);
  delete_store(g.thin_lines);
  delete_store(g.strokes);
  for (GpuSolids& s : g.solids) delete_store(s.store);
  for (GpuScene::Reduced& c : g.reduced) delete_store(c.store);
  for (GpuPyramid& py : g.pyramids)
    for (GpuLevel& l : py.levels)
      for (GpuLevel::Pass& p : l.passes) {
        glDeleteTextures(1, &p.texture);
        GLuint buffers[2] = {p.points, p.indices};
        glDeleteBuffers(2, buffers);
      }
  for (GpuGridFaces& f : g.faces)
    for (GpuGridFaces::Pass& p : f.passes) {
      glDeleteTextures(1, &p.texture);
      glDeleteBuffers(1, &p.cells);
    }
  for (GpuGridMesh& m : g.meshes) {
    GLuint textures[2] = {m.points_texture, m.edges_texture}, buffers[2] = {m.points, m.edges};
    glDeleteTextures(2, textures);
    glDeleteBuffers(2, buffers);
  }
  release_target(g.multisampled);
  release_target(g.resolved);
  if (g.resolve_program) glDeleteProgram(g.resolve_program);
  for (Program* p : {&g.quad, &g.line, &g.thin_line, &g.stroke, &g.solid, &g.grid_line, &g.grid_thin_line,
                     &g.grid_lod, &g.grid_faces})
    if (p->id) glDeleteProgram(p->id);
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.corner_indices) glDeleteBuffers(1, &g.corner_indices);
  renderer.gpu.reset();
}

}  // namespace scenevu
