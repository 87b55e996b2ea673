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
#include "scenevu/export/output_file.h"
#include "scenevu/paged_array.h"
#include "scenevu/scene.h"
#include "scenevu/shaders/shader_programs.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"

namespace scenevu {

// Defined in the source generated from html_page.js and html_page.css.
extern const char kHtmlPageScript[];
extern const char kHtmlPageScriptSha256[];
extern const char kHtmlPageStyle[];
extern const char kHtmlPageStyleSha256[];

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

template <class T>
void put_records(PageFile& out, const PagedArray<T>& records) {
  for (std::size_t k = 0; k < records.page_count(); ++k)
    out.put_data(records.page(k), records.page_size(k) * sizeof(T));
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

// Counts, flags, background, start view, plot box, batches, solid groups and title, padded
// to a multiple of 16 bytes (the records that follow are 16-byte aligned).
std::vector<std::uint8_t> page_header(const Scene& scene, const DrawList& draw, const View& start,
                                      const Bounds& plot, const std::string& title, bool shaded) {
  std::vector<std::uint8_t> h;
  append_u32(h, kMagic);
  for (std::size_t n :
       {scene.quads.size(), scene.lines.size(), scene.thin_lines.size(), scene.strokes.size(), draw.batches.size(),
        draw.solid_groups.size(), title.size(), scene.text_lines[0].size(), scene.text_lines[1].size()})
    append_u32(h, static_cast<std::uint32_t>(n));
  // Flags: 1 the quads are lit, 2 some quad or solid is translucent (the
  // page then draws a blended pass, as the renderer does).
  append_u32(h, (shaded && scene.quad_normals ? 1u : 0u) | (scene.translucent ? 2u : 0u));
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
  // The renderer's shader programs, for the script to compile after its
  // version line and record access.
  for (const ShaderProgramText& p : shader_programs())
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
  std::vector<std::uint8_t> header = page_header(scene, draw, start, plot, title, shaded);
  if (!out.begin_data()) {
    error = "out of memory";
    return PageResult::kCannotWrite;
  }
  out.put_data(header.data(), header.size());
  put_records(out, scene.quads);
  put_records(out, scene.lines);
  put_records(out, scene.thin_lines);
  put_records(out, scene.strokes);
  for (const SolidGroup& g : draw.solid_groups) put_records(out, g.solids);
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
