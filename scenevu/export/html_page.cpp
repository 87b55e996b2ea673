// The web page writer. The page is fixed markup around four pieces: the
// style and the script (constant texts, so their hashes in the policy are
// constant too), the renderer's shader programs (shader_programs.h, data
// blocks that the script compiles) and a data block that holds the scene: a header (counts,
// background, start view, batches, solid groups, the page title), then the
// record arrays byte for byte as scenevu holds them, all in one zlib stream
// (the browser inflates it natively; records shrink to about a third), in
// base64. The data is streamed page by page of the record arrays; nothing
// of the size of the scene is built in memory.
//
// Nothing of the scene is written as markup: its texts are strokes in the
// records, and the title travels in the binary header, set by the script
// as text. The base64 alphabet cannot end the data block.

#include "scenevu/html_page.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/export/html_page_grid.h"
#include "scenevu/export/output_file.h"
#include "scenevu/paged_array.h"
#include "scenevu/scene.h"
#include "scenevu/shaders/shader_programs.h"
#include "scenevu/surface_grid.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

// Defined in the source generated from html_page.js and html_page.css.
extern const char kHtmlPageScript[];
extern const char kHtmlPageScriptSha256[];
extern const char kHtmlPageStyle[];
extern const char kHtmlPageStyleSha256[];
extern const char kHtmlPageGridQuadVert[];
extern const char kHtmlPageGridQuadFrag[];
extern const char kHtmlPageGridMeshVert[];
// Defined in the source generated from the shaders.
extern const char kShaderRecords[];
extern const char kShaderScreenSegment[];
extern const char kShaderGridSpacing[];
extern const char kShaderLineFrag[];

namespace {

// The records go into the page as they lie in memory; the page's script
// reads them as little-endian, as every browser's typed arrays are.
static_assert(std::endian::native == std::endian::little, "the page data is little-endian");

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kMagic = 0x31505653;  // "SVP1"
// A line break after this many base64 characters keeps the file readable
// in editors; the script skips it.
constexpr std::size_t kBase64Line = 16384;

char* encode_triple(char* out, const std::uint8_t* in) {
  std::uint32_t v = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = kAlphabet[(v >> 6) & 63];
  out[3] = kAlphabet[v & 63];
  return out + 4;
}

// The tail of one or two bytes, padded with '='.
char* encode_tail(char* out, const std::uint8_t* in, std::size_t n) {
  std::uint8_t t[3] = {in[0], n > 1 ? in[1] : std::uint8_t(0), 0};
  encode_triple(out, t);
  if (n == 1) out[2] = '=';
  out[3] = '=';
  return out + 4;
}

// The page file: the exports' buffered output file, with the zlib stream
// and its base64 for the data block in front of it.
class PageFile {
 public:
  ~PageFile() {
    if (deflating_) deflateEnd(&zs_);
  }

  bool open(const std::string& path, std::string& error) {
    if (file_.open(path, error)) return true;
    // OutputFile::open leaves the errno of the failed open; a name too long
    // (ENAMETOOLONG, or the one failure without an errno) keeps the page's
    // own wording.
    if (errno == ENAMETOOLONG || errno == 0) error = "file name too long";
    return false;
  }

  void open_memory(std::string& text) { file_.open_memory(text); }

  void put(std::string_view s) { file_.write(s.data(), s.size()); }

  // Bytes into the zlib stream of the data block, whose output goes on as
  // base64. end_data() ends both.
  bool begin_data() {
    zs_ = z_stream{};
    deflating_ = deflateInit(&zs_, Z_BEST_SPEED) == Z_OK;
    if (deflating_) {
      compressed_.resize(1 << 18);
      text_.resize(Base64Stream::room(kSlice));
    }
    return deflating_;
  }
  void put_data(const void* data, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      // zlib counts in 32 bits.
      auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
      zs_.next_in = const_cast<Bytef*>(in);
      zs_.avail_in = n;
      deflate_step(Z_NO_FLUSH);
      in += n;
      size -= n;
    }
  }
  // From here on the stream packs at zlib's best level: for the grids'
  // arrays, small beside the records they stand for.
  void pack_best() {
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    for (;;) {
      zs_.next_out = compressed_.data();
      zs_.avail_out = static_cast<uInt>(compressed_.size());
      const int r = deflateParams(&zs_, Z_BEST_COMPRESSION, Z_DEFAULT_STRATEGY);
      put_base64(compressed_.data(), compressed_.size() - zs_.avail_out);
      if (r == Z_BUF_ERROR && zs_.avail_out == 0) continue;  // more to flush first
      if (r != Z_OK && r != Z_BUF_ERROR) stream_failed_ = true;
      return;
    }
  }
  void end_data() {
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    deflate_step(Z_FINISH);
    deflateEnd(&zs_);
    deflating_ = false;
    char tail[4];
    file_.write(tail, static_cast<std::size_t>(base64_.finish(tail) - tail));
  }

  bool commit(std::string& error) {
    if (deflating_) {
      deflateEnd(&zs_);
      deflating_ = false;
    }
    if (stream_failed_) {
      error = std::strerror(EIO);
      return false;  // the output file, uncommitted, removes its temporary
    }
    return file_.commit(error);
  }

 private:
  static constexpr std::size_t kSlice = 1 << 16;

  // Bytes as base64, continuing the encoding of earlier calls.
  void put_base64(const std::uint8_t* in, std::size_t size) {
    while (size > 0) {
      std::size_t n = std::min(size, kSlice);
      file_.write(text_.data(), static_cast<std::size_t>(base64_.encode(in, n, text_.data()) - text_.data()));
      in += n;
      size -= n;
    }
  }

  // Runs deflate until it has taken all input (and, with Z_FINISH, ended
  // the stream), passing what it makes on as base64.
  void deflate_step(int flush_mode) {
    for (;;) {
      zs_.next_out = compressed_.data();
      zs_.avail_out = static_cast<uInt>(compressed_.size());
      int r = deflate(&zs_, flush_mode);
      put_base64(compressed_.data(), compressed_.size() - zs_.avail_out);
      if (r == Z_STREAM_ERROR) {
        stream_failed_ = true;
        return;
      }
      if (flush_mode == Z_FINISH ? r == Z_STREAM_END : zs_.avail_in == 0 && zs_.avail_out > 0) return;
    }
  }

  OutputFile file_;
  Base64Stream base64_{kBase64Line};
  std::vector<char> text_;  // one slice's base64
  bool stream_failed_ = false;
  z_stream zs_{};
  bool deflating_ = false;
  std::vector<std::uint8_t> compressed_;
};

// The records but those of the ranges left_out (in order), page by page.
template <class T>
void put_records(PageFile& out, const PagedArray<T>& records, const std::vector<Range>& left_out = {}) {
  std::size_t at = 0;  // the first record of page k
  auto cut = left_out.begin();
  for (std::size_t k = 0; k < records.page_count(); ++k) {
    const T* page = records.page(k);
    const std::size_t n = records.page_size(k);
    std::size_t from = 0;
    while (from < n) {
      while (cut != left_out.end() && cut->end <= at + from) ++cut;
      std::size_t to = n;
      if (cut != left_out.end() && cut->begin < at + n) {
        if (cut->begin <= at + from) {
          from = std::min<std::size_t>(n, cut->end - at);
          continue;
        }
        to = cut->begin - at;
      }
      out.put_data(page + from, (to - from) * sizeof(T));
      from = to;
    }
    at += n;
  }
}

std::size_t records_in(const std::vector<Range>& ranges) {
  std::size_t n = 0;
  for (Range r : ranges) n += r.end - r.begin;
  return n;
}

void append_words(std::vector<std::uint8_t>& out, const void* data, std::size_t bytes) {
  if (bytes == 0) return;
  const std::size_t at = out.size();
  out.resize(at + bytes);
  std::memcpy(out.data() + at, data, bytes);
}
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { append_words(out, &v, 4); }
void append_f32(std::vector<std::uint8_t>& out, double v) {
  float f = static_cast<float>(v);
  append_words(out, &f, 4);
}

// A coarser drawing of the scene's large grids, for the page to turn while
// the pointer drags: the grid's passes and mesh over every step-th row and
// column of its lattice, records appended after the scene's. Each swap
// names records of the scene the page leaves out while dragging and the
// coarse records it draws instead, with the model of the batch that holds
// them.
struct CoarseSwap {
  std::uint32_t kind, fine_begin, fine_end, coarse_begin, coarse_end;
};
struct CoarseDrawing {
  std::vector<QuadRecord> quads;
  std::vector<LineRecord> lines, thin_lines;
  std::vector<CoarseSwap> swaps;
};

// A grid with more cells than this is drawn coarse while dragging, with at
// most kCoarseSide points a side.
constexpr std::size_t kCoarseFromCells = 1 << 16;
constexpr std::uint32_t kCoarseSide = 100;

// Corner k's packed normal (24 bits) of a quad's extras: bits 24 k to
// 24 k + 23 of the 96 of corners 1 to 3, little end first.
std::uint32_t packed_normal(const QuadRecord& q, int k) {
  const std::uint32_t w[4] = {q.corner[1].extra, q.corner[2].extra, q.corner[3].extra, 0};
  const int at = 24 * k;
  const std::uint64_t two = std::uint64_t{w[at / 32 + 1]} << 32 | w[at / 32];
  return static_cast<std::uint32_t>(two >> (at % 32)) & 0xffffff;
}
void set_packed_normals(QuadRecord& q, const std::uint32_t n[4]) {
  std::uint32_t w[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const int at = 24 * k;
    const std::uint64_t v = std::uint64_t{n[k] & 0xffffff} << (at % 32);
    w[at / 32] |= static_cast<std::uint32_t>(v);
    w[at / 32 + 1] |= static_cast<std::uint32_t>(v >> 32);
  }
  for (int k = 1; k < 4; ++k) q.corner[k].extra = w[k - 1];
}

void add_coarse_grid(const Scene& scene, const SurfaceGrid& grid, CoarseDrawing& out) {
  const GridLattice& l = grid.lattice;
  const std::uint32_t step = (std::max(l.rows, l.cols) + kCoarseSide - 2) / (kCoarseSide - 1);
  if (step < 2) return;
  // The coarse lattice's rows and columns: every step-th and the last.
  auto picks = [step](std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i + 1 < n; i += step) v.push_back(i);
    v.push_back(n - 1);
    return v;
  };
  const std::vector<std::uint32_t> rows = picks(l.rows), cols = picks(l.cols);
  const std::size_t cells_per_row = l.cols - 1;
  auto point = [&](std::uint32_t i, std::uint32_t j) { return Corner{l.xs[j], l.height(i, j), l.zs[i], 0}; };
  for (const GridQuads& pass : grid.quads) {
    // The quad of each fine cell, or none.
    std::vector<std::uint32_t> quad_of(std::size_t{l.rows - 1} * cells_per_row, kNone);
    std::uint32_t q = pass.records.begin;
    for (std::size_t c = 0; c < quad_of.size(); ++c)
      if (pass.has_cell(c)) quad_of[c] = q++;
    // A point's packed normal on this pass, from a fine quad it is a corner of.
    auto normal_at = [&](std::uint32_t i, std::uint32_t j) -> std::uint32_t {
      const std::uint32_t ci = std::min(i, l.rows - 2), cj = std::min(j, l.cols - 2);
      const std::uint32_t r = quad_of[std::size_t{ci} * cells_per_row + cj];
      if (r == kNone) return 0;
      const bool down = i > ci, right = j > cj;
      // Corners (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1), or with the
      // middle two the other way round.
      int k = down ? (right ? 2 : (pass.row_step ? 1 : 3)) : (right ? (pass.row_step ? 3 : 1) : 0);
      return packed_normal(scene.quads[r], k);
    };
    const auto begin = static_cast<std::uint32_t>(scene.quads.size() + out.quads.size());
    for (std::size_t a = 0; a + 1 < rows.size(); ++a)
      for (std::size_t b = 0; b + 1 < cols.size(); ++b) {
        const std::uint32_t i0 = rows[a], i1 = rows[a + 1], j0 = cols[b], j1 = cols[b + 1];
        const std::uint32_t r = quad_of[std::size_t{i0} * cells_per_row + j0];
        if (r == kNone || !l.has(i0, j0) || !l.has(i1, j0) || !l.has(i1, j1) || !l.has(i0, j1)) continue;
        QuadRecord c;
        const std::uint32_t at[4][2] = {{i0, j0}, {i1, j0}, {i1, j1}, {i0, j1}};
        const int order[4] = {0, pass.row_step ? 1 : 3, 2, pass.row_step ? 3 : 1};
        std::uint32_t normals[4];
        for (int k = 0; k < 4; ++k) {
          c.corner[k] = point(at[order[k]][0], at[order[k]][1]);
          normals[k] = normal_at(at[order[k]][0], at[order[k]][1]);
        }
        c.corner[0].extra = scene.quads[r].corner[0].extra;
        set_packed_normals(c, normals);
        out.quads.push_back(c);
      }
    out.swaps.push_back({kQuadRecords, pass.records.begin, pass.records.end, begin,
                         static_cast<std::uint32_t>(scene.quads.size() + out.quads.size())});
  }
  if (!grid.has_mesh || grid.mesh.records.empty()) return;
  const PagedArray<LineRecord>& fine = grid.mesh.kind == kLineRecords ? scene.lines : scene.thin_lines;
  std::vector<LineRecord>& lines = grid.mesh.kind == kLineRecords ? out.lines : out.thin_lines;
  const LineRecord& first = fine[grid.mesh.records.begin];
  const auto begin = static_cast<std::uint32_t>(fine.size() + lines.size());
  auto edge = [&](std::uint32_t i0, std::uint32_t j0, std::uint32_t i1, std::uint32_t j1) {
    if (!l.has(i0, j0) || !l.has(i1, j1)) return;
    const Corner a = point(i0, j0), b = point(i1, j1);
    lines.push_back({a.x, a.y, a.z, first.color, b.x, b.y, b.z, first.thick});
  };
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t b = 0; b < cols.size(); ++b) {
      if (b + 1 < cols.size()) edge(rows[a], cols[b], rows[a], cols[b + 1]);
      if (a + 1 < rows.size()) edge(rows[a], cols[b], rows[a + 1], cols[b]);
    }
  out.swaps.push_back({static_cast<std::uint32_t>(grid.mesh.kind), grid.mesh.records.begin, grid.mesh.records.end,
                       begin, static_cast<std::uint32_t>(fine.size() + lines.size())});
}

CoarseDrawing coarse_drawing(const Scene& scene) {
  CoarseDrawing out;
  for (const SurfaceGrid& g : scene.grids)
    if (std::size_t{g.lattice.rows - 1} * (g.lattice.cols - 1) > kCoarseFromCells) add_coarse_grid(scene, g, out);
  return out;
}

// Counts, flags, background, start view, plot box, batches, solid groups and title, padded
// to a multiple of 16 bytes (the records that follow are 16-byte aligned).
std::vector<std::uint8_t> page_header(const Scene& scene, const DrawList& draw, const View& start,
                                      const Bounds& plot, const std::string& title, bool shaded,
                                      const CoarseDrawing& coarse, const PageGrids& grids) {
  std::vector<std::uint8_t> h;
  append_u32(h, kMagic);
  for (std::size_t n :
       {scene.quads.size() - records_in(grids.left_out[kQuadRecords]) + coarse.quads.size(),
        scene.lines.size() - records_in(grids.left_out[kLineRecords]) + coarse.lines.size(),
        scene.thin_lines.size() - records_in(grids.left_out[kThinLineRecords]) + coarse.thin_lines.size(),
        scene.strokes.size(), draw.batches.size(), draw.solid_groups.size(), title.size(),
        scene.text_lines[0].size(), scene.text_lines[1].size()})
    append_u32(h, static_cast<std::uint32_t>(n));
  // Flags: 1 the quads are lit, 2 some quad or solid is translucent (the
  // page then draws a blended pass, as the renderer does), 4 a coarse
  // drawing for dragging follows the title, 8 the table of grids carried as
  // lattices follows that (html_page_grid.h).
  append_u32(h, (shaded && scene.quad_normals ? 1u : 0u) | (scene.translucent ? 2u : 0u) |
                    (coarse.swaps.empty() ? 0u : 4u) | (grids.grids.empty() ? 0u : 8u));
  for (float c : scene.background) append_f32(h, c);
  for (double v : {static_cast<double>(start.target.x), static_cast<double>(start.target.y),
                   static_cast<double>(start.target.z), start.azimuth, start.elevation, start.distance,
                   static_cast<double>(start.fov), static_cast<double>(start.near_plane),
                   static_cast<double>(start.far_plane)})
    append_f32(h, v);
  for (Vec3 p : {plot.lo, plot.hi})
    for (float c : {p.x, p.y, p.z}) append_f32(h, c);
  for (const Batch& b : draw.batches) {
    append_u32(h, static_cast<std::uint32_t>(b.layer));
    append_words(h, b.model, sizeof b.model);
    for (const Range& r : b.records) {
      append_u32(h, r.begin);
      append_u32(h, r.end);
    }
  }
  for (const SolidGroup& g : draw.solid_groups) {
    append_u32(h, static_cast<std::uint32_t>(g.layer));
    append_u32(h, static_cast<std::uint32_t>(g.nslices));
    append_u32(h, static_cast<std::uint32_t>(g.solids.size()));
  }
  // Where the texts' strokes are among the lines and thin lines.
  for (const std::vector<Range>& ranges : scene.text_lines)
    for (const Range& r : ranges) {
      append_u32(h, r.begin);
      append_u32(h, r.end);
    }
  append_words(h, title.data(), title.size());
  if (!coarse.swaps.empty()) {
    h.resize((h.size() + 3) / 4 * 4, 0);
    append_u32(h, static_cast<std::uint32_t>(coarse.swaps.size()));
    for (const CoarseSwap& s : coarse.swaps)
      for (std::uint32_t v : {s.kind, s.fine_begin, s.fine_end, s.coarse_begin, s.coarse_end}) append_u32(h, v);
  }
  if (!grids.grids.empty()) {
    h.resize((h.size() + 3) / 4 * 4, 0);
    append_grid_table(h, scene, grids);
  }
  h.resize((h.size() + 15) / 16 * 16, 0);
  return h;
}

// 'sha256-...' of a hexadecimal digest.
std::string policy_hash(const char* hex) {
  std::uint8_t digest[32] = {};
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (int i = 0; i < 32; ++i)
    digest[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

std::string base64(const std::uint8_t* bytes, std::size_t size) {
  std::string s((size + 2) / 3 * 4, '=');
  char* out = s.data();
  for (; size >= 3; bytes += 3, size -= 3) out = encode_triple(out, bytes);
  if (size > 0) encode_tail(out, bytes, size);
  return s;
}

char* Base64Stream::put_group(const std::uint8_t* in, char* out) {
  out = encode_triple(out, in);
  line_ += 4;
  if (line_chars_ > 0 && line_ >= line_chars_) {
    *out++ = '\n';
    line_ = 0;
  }
  return out;
}

char* Base64Stream::encode(const std::uint8_t* in, std::size_t size, char* out) {
  if (carry_size_ > 0) {
    while (size > 0 && carry_size_ < 3) {
      carry_[carry_size_++] = *in++;
      --size;
    }
    if (carry_size_ < 3) return out;
    out = put_group(carry_, out);
    carry_size_ = 0;
  }
  for (; size >= 3; in += 3, size -= 3) out = put_group(in, out);
  std::memcpy(carry_, in, size);
  carry_size_ = size;
  return out;
}

char* Base64Stream::finish(char* out) {
  if (carry_size_ > 0) out = encode_tail(out, carry_, carry_size_);
  carry_size_ = 0;
  line_ = 0;
  return out;
}

std::uint64_t page_geometry_bytes(const Scene& scene, const DrawList& draw) {
  std::uint64_t n = scene.quads.bytes() + scene.lines.bytes() + scene.thin_lines.bytes() + scene.strokes.bytes();
  for (const SolidGroup& g : draw.solid_groups) n += g.solids.bytes();
  return n;
}

namespace {

// kTooLarge with the sizes when the scene's geometry exceeds max_geometry.
PageResult check_page_size(const Scene& scene, const DrawList& draw, std::uint64_t max_geometry,
                           std::string& error) {
  const std::uint64_t geometry = page_geometry_bytes(scene, draw);
  if (geometry <= max_geometry) return PageResult::kWritten;
  error = "the scene holds " + megabytes(geometry) + " of geometry, more than the " + megabytes(max_geometry) +
          " a web page takes; export it with --gltf instead";
  return PageResult::kTooLarge;
}

// The whole page into the open out.
PageResult put_page(PageFile& out, const Scene& scene, const DrawList& draw, const View& start, const Bounds& plot,
                    const std::string& title, bool shaded, std::string& error) {
  out.put(
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ");
  out.put(policy_hash(kHtmlPageScriptSha256));
  out.put("; style-src ");
  out.put(policy_hash(kHtmlPageStyleSha256));
  out.put(
      "; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>scenevu</title>\n"
      "<style>");
  out.put(kHtmlPageStyle);
  out.put(
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<canvas id=\"view\"></canvas>\n"
      "<div id=\"message\" hidden></div>\n"
      "<div id=\"help\" hidden></div>\n");
  // The renderer's shader programs and the page's own for the grids it
  // carries as lattices, for the script to compile after its version line
  // and record access.
  std::vector<ShaderProgramText> programs = shader_programs();
  const std::string common = kShaderRecords + appearance_glsl();
  programs.push_back({"grid_quad", common + kHtmlPageGridQuadVert, kHtmlPageGridQuadFrag});
  programs.push_back(
      {"grid_mesh", common + kShaderScreenSegment + kShaderGridSpacing + kHtmlPageGridMeshVert, kShaderLineFrag});
  programs.push_back(grid_line_programs()[kGridLodProgram]);
  for (const ShaderProgramText& p : programs)
    for (const auto& [stage, text] : {std::pair{"vertex", &p.vertex}, std::pair{"fragment", &p.fragment}}) {
      out.put("<script type=\"x-shader/x-glsl\" id=\"shader-");
      out.put(p.name);
      out.put("-");
      out.put(stage);
      out.put("\">\n");
      out.put(*text);
      out.put("</script>\n");
    }
  out.put("<script type=\"application/octet-stream\" id=\"scene-data\">\n");
  const CoarseDrawing coarse = coarse_drawing(scene);
  const PageGrids grids = page_grids(scene, draw);
  std::vector<std::uint8_t> header = page_header(scene, draw, start, plot, title, shaded, coarse, grids);
  if (!out.begin_data()) {
    error = "out of memory";
    return PageResult::kCannotWrite;
  }
  out.put_data(header.data(), header.size());
  put_records(out, scene.quads, grids.left_out[kQuadRecords]);
  out.put_data(coarse.quads.data(), coarse.quads.size() * sizeof(QuadRecord));
  put_records(out, scene.lines, grids.left_out[kLineRecords]);
  out.put_data(coarse.lines.data(), coarse.lines.size() * sizeof(LineRecord));
  put_records(out, scene.thin_lines, grids.left_out[kThinLineRecords]);
  out.put_data(coarse.thin_lines.data(), coarse.thin_lines.size() * sizeof(LineRecord));
  put_records(out, scene.strokes);
  for (const SolidGroup& g : draw.solid_groups) put_records(out, g.solids);
  if (!grids.grids.empty()) out.pack_best();
  for (std::size_t k = 0; k < grids.grids.size(); ++k) {
    const std::vector<std::uint8_t> arrays = grid_arrays(scene, grids, k);
    out.put_data(arrays.data(), arrays.size());
  }
  out.end_data();
  out.put("\n</script>\n<script>");
  out.put(kHtmlPageScript);
  out.put("</script>\n</body>\n</html>\n");
  return out.commit(error) ? PageResult::kWritten : PageResult::kCannotWrite;
}

}  // namespace

PageResult write_html_page(const std::string& path, const Scene& scene, const DrawList& draw, const View& start,
                           const Bounds& plot, const std::string& title, bool shaded, std::string& error,
                           std::uint64_t max_geometry) {
  if (PageResult r = check_page_size(scene, draw, max_geometry, error); r != PageResult::kWritten) return r;
  PageFile out;
  if (!out.open(path, error)) return PageResult::kCannotWrite;
  return put_page(out, scene, draw, start, plot, title, shaded, error);
}

PageResult html_page_text(std::string& text, const Scene& scene, const DrawList& draw, const View& start,
                          const Bounds& plot, const std::string& title, bool shaded, std::string& error,
                          std::uint64_t max_geometry) {
  text.clear();
  if (PageResult r = check_page_size(scene, draw, max_geometry, error); r != PageResult::kWritten) return r;
  PageFile out;
  out.open_memory(text);
  return put_page(out, scene, draw, start, plot, title, shaded, error);
}

}  // namespace scenevu
