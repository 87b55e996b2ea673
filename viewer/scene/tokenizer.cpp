// The scene parser: one streaming pass over the file's bytes, no document
// tree. Each element is read straight into the compact record arrays of the
// Scene; def_obj blocks become object types whose content is a list of
// segments (index ranges into those arrays).
//
// The input arrives in chunks that end with a NUL sentinel. An element that
// runs past the end of a chunk is read again from its start once the next
// chunk has been appended (the NeedMore unwind); at the end of the file the
// same situation is a truncation error.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/number_read.h"
#include "common/number_scan.h"
#include "viewer/scene/scene.h"
#include "viewer/text/text.h"

namespace scenevu {

std::uint32_t pack_color(float r, float g, float b, float a) {
  auto byte = [](float v) -> std::uint32_t {
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
  };
  return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

std::size_t record_count(const Scene& scene, RecordKind kind) {
  switch (kind) {
    case kQuadRecords:
      return scene.quads.size();
    case kLineRecords:
      return scene.lines.size();
    case kThinLineRecords:
      return scene.thin_lines.size();
    default:
      return scene.strokes.size();
  }
}

std::string_view type_name(const Scene& scene, std::uint32_t type) {
  const ObjectType& t = scene.types[type];
  return std::string_view(scene.names).substr(t.name_begin, t.name_size);
}

std::string describe_skips(const SkipCounts& s) {
  std::string out;
  auto add = [&](std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    out += out.empty() ? "skipped " : ", ";
    out += std::to_string(n);
    out += n == 1 ? one : many;
  };
  add(s.unknown_elements, " unknown element", " unknown elements");
  add(s.unknown_attributes, " unknown attribute", " unknown attributes");
  add(s.bad_elements, " element with a missing or bad number",
      " elements with missing or bad numbers");
  add(s.stray_text, " piece of text outside the elements", " pieces of text outside the elements");
  add(s.undefined_instances, " instance of an undefined type", " instances of undefined types");
  return out;
}

namespace {

// Joins message pieces (also a way round a false -Wrestrict of GCC 12 on
// "literal" + std::string).
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

struct NeedMore {};
struct ParseError {};

struct Span {
  const char* p = nullptr;
  std::size_t n = 0;
  bool present() const { return p != nullptr; }
  std::string_view view() const { return {p, n}; }
};

// Equality of short names without a library call.
inline bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An attribute table: the names an element knows, in the order the writer
// puts them (the parser tries the next expected name first).
template <std::size_t N>
struct Attrs {
  std::string_view names[N];
};

class Parser {
 public:
  explicit Parser(Scene& scene) : scene_(scene) {
    scene_.types.resize(2);  // the roots of the two layers
    scene_.types[kBackLayer].kind = TypeKind::kGroup;
    scene_.types[kFrontLayer].kind = TypeKind::kGroup;
    open_segment(kBackLayer);
    font_ = nullptr;
  }

  // Parses the complete elements of [begin, end) (*end is NUL). Returns where
  // the first incomplete element starts; at_eof makes that an error instead.
  // Throws ParseError with error() set.
  const char* parse(const char* begin, const char* end, bool at_eof);
  // Counts the lines up to p and makes begin the new start of counting, for
  // when the consumed bytes are dropped and the rest moved to begin.
  void rebase(const char* p, const char* new_begin) {
    line_at(p);
    count_pos_ = new_begin;
  }
  void start(const char* begin) { count_pos_ = begin; }
  // End-of-file checks and the last segment.
  void finish();
  LoadError& error() { return error_; }
  std::uint32_t lines_counted() const { return static_cast<std::uint32_t>(lines_ + 1); }

 private:
  // Positions and lines.
  std::uint32_t line_at(const char* p) {
    if (p > count_pos_) {
      lines_ += static_cast<std::uint64_t>(std::count(count_pos_, p, '\n'));
      count_pos_ = p;
    }
    return static_cast<std::uint32_t>(lines_ + 1);
  }
  [[noreturn]] void fail_at(const char* p, std::string message) {
    error_.line = line_at(p);
    error_.message = std::move(message);
    throw ParseError{};
  }
  // The element that started at element_ runs past the data we have.
  [[noreturn]] void incomplete() {
    if (!at_eof_) throw NeedMore{};
    fail_at(element_, cat({"unexpected end of file in <", element_name_, ">"}));
  }
  // At a NUL: the end of the data, or a NUL byte in the file.
  [[noreturn]] void at_nul() {
    if (p_ >= end_) incomplete();
    fail_at(p_, "NUL byte in the file");
  }

  // A NUL byte is an error wherever it stands, also inside comments and texts.
  void refuse_nul(std::string_view text) {
    std::size_t k = text.find('\0');
    if (k != std::string_view::npos) fail_at(text.data() + k, "NUL byte in the file");
  }
  void skip_space() {
    while (is_space(*p_)) ++p_;
  }
  Span read_name() {
    const char* n0 = p_;
    while (is_name_char(*p_)) ++p_;
    return {n0, static_cast<std::size_t>(p_ - n0)};
  }
  // After '<' (and '/' for a closing tag): the tag's name, which names the
  // element in messages unless it is a part inside a quad.
  Span tag_name(bool names_element = true) {
    if (names_element) element_name_ = "";
    if (!is_name_start(*p_)) {
      if (*p_ == 0) at_nul();
      fail_at(p_, "malformed tag: expected an element name after '<'");
    }
    Span name = read_name();
    if (names_element) element_name_ = name.view();
    if (*p_ == 0) at_nul();  // the name may go on in the next chunk
    return name;
  }
  // Reads attributes up to the end of the tag into values (matched by name)
  // and returns true for "/>", false for ">".
  template <std::size_t N>
  bool attributes(const Attrs<N>& known, Span (&values)[N], bool count_unknown = true);
  // For elements without attributes; count: whether any is counted unknown.
  bool skip_attributes(bool count) {
    Span none[1];
    static constexpr Attrs<1> kNoAttrs{{""}};
    return attributes(kNoAttrs, none, count);
  }
  void expect_tag_end() {
    skip_space();
    if (*p_ != '>') {
      if (*p_ == 0) at_nul();
      fail_at(p_, "malformed closing tag: expected '>'");
    }
    ++p_;
  }
  // The common case of elements whose attributes are all numbers: names in
  // the table's order, each ="number", read in place. False, with nothing
  // consumed, when the tag differs in any way; the general path reads it then.
  template <std::size_t N>
  bool fast_numbers(const Attrs<N>& known, float (&out)[N], bool& closed) {
    const char* p = p_;
    for (std::size_t i = 0; i < N; ++i) {
      while (*p == ' ') ++p;
      for (char c : known.names[i]) {
        if (*p != c) return false;
        ++p;
      }
      if (p[0] != '=' || p[1] != '"') return false;
      p += 2;
      p = surfgram::scan_short_quoted_float(p, out[i]);
      if (p == nullptr || *p != '"') return false;
      ++p;
    }
    while (*p == ' ') ++p;
    if (p[0] == '/' && p[1] == '>') {
      closed = true;
      p_ = p + 2;
      return true;
    }
    if (p[0] == '>') {
      closed = false;
      p_ = p + 1;
      return true;
    }
    return false;
  }
  // Either way: true when every attribute is a good number.
  template <std::size_t N>
  bool all_numbers(const Attrs<N>& known, float (&out)[N], bool& closed) {
    if (fast_numbers(known, out, closed)) return true;
    Span v[N];
    closed = attributes(known, v);
    return numbers(v, out);
  }
  bool number(Span s, float& out) { return s.present() && surfgram::parse_whole_float(s.view(), out); }
  template <std::size_t N>
  bool numbers(const Span* values, float (&out)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      if (!number(values[i], out[i])) return false;
    return true;
  }

  // Segments: every run of content of one type between changes of the type
  // being read.
  void open_segment(std::uint32_t type) {
    Segment s{};
    s.type = type;
    s.next = kNone;
    for (int k = 0; k < kRecordKinds; ++k)
      s.records[k].begin = s.records[k].end =
          static_cast<std::uint32_t>(record_count(scene_, static_cast<RecordKind>(k)));
    s.instances.begin = s.instances.end = static_cast<std::uint32_t>(scene_.instances.size());
    open_ = s;
  }
  void close_segment() {
    Segment& s = open_;
    bool empty = true;
    for (int k = 0; k < kRecordKinds; ++k) {
      s.records[k].end = static_cast<std::uint32_t>(record_count(scene_, static_cast<RecordKind>(k)));
      empty = empty && s.records[k].empty();
    }
    s.instances.end = static_cast<std::uint32_t>(scene_.instances.size());
    if (empty && s.instances.empty()) return;
    auto index = static_cast<std::uint32_t>(scene_.segments.size());
    scene_.segments.push_back(s);
    ObjectType& t = scene_.types[s.type];
    if (t.last_segment == kNone)
      t.first_segment = index;
    else
      scene_.segments[t.last_segment].next = index;
    t.last_segment = index;
  }
  void switch_type(std::uint32_t type) {
    close_segment();
    open_segment(type);
  }

  // Types by name.
  std::uint32_t find_or_add_type(std::string_view name, std::uint32_t line);
  void define_type(std::uint32_t type, TypeKind kind, const char* at);

  // Elements.
  void element();
  void closing_tag();
  void quad();
  void col();
  void drawline();
  void text();
  void inst_obj();
  void def_obj();
  void def_solid(TypeKind kind);
  void bgcolor();
  void bgfgstate();
  void set_camera();
  void camera_part(int which);
  void unknown_element();
  void comment();

  void add_text(std::string_view content, const float (&v)[11], bool face_camera);
  void add_line(const LineRecord& l) { (l.thick <= 1 ? scene_.thin_lines : scene_.lines).push_back(l); }

  Scene& scene_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool at_eof_ = false;
  const char* element_ = nullptr;       // start of the element being read
  std::string_view element_name_;
  const char* count_pos_ = nullptr;     // lines are counted up to here
  std::uint64_t lines_ = 0;

  Segment open_{};
  std::uint32_t current_type_ = kBackLayer;  // the type whose content is being read
  int layer_ = kBackLayer;
  bool in_def_ = false;
  std::uint32_t def_line_ = 0;
  std::uint32_t color_ = 0xffffffffu;
  std::uint32_t color_outside_def_ = 0xffffffffu;
  bool in_camera_ = false;
  bool in_stray_ = false;  // inside text outside the elements

  const StrokeFont* font_;
  bool font_tried_ = false;
  std::vector<float> text_strokes_;  // reused for every text
  LoadError error_;
};

template <std::size_t N>
bool Parser::attributes(const Attrs<N>& known, Span (&values)[N], bool count_unknown) {
  for (Span& v : values) v = Span{};
  std::size_t hint = 0;
  for (;;) {
    skip_space();
    char c = *p_;
    if (c == '/') {
      ++p_;
      if (*p_ != '>') {
        if (*p_ == 0) at_nul();
        fail_at(p_, "malformed tag: expected '>' after '/'");
      }
      ++p_;
      return true;
    }
    if (c == '>') {
      ++p_;
      return false;
    }
    if (!is_name_start(c)) {
      if (c == 0) at_nul();
      fail_at(p_, cat({"malformed tag <", element_name_,
                           ">: expected an attribute name or the end of the tag"}));
    }
    Span name = read_name();
    skip_space();
    if (*p_ != '=') {
      if (*p_ == 0) at_nul();
      fail_at(p_, cat({"malformed attribute '", name.view(), "': expected '='"}));
    }
    ++p_;
    skip_space();
    char quote = *p_;
    if (quote != '"' && quote != '\'') {
      if (quote == 0) at_nul();
      fail_at(p_, cat({"malformed attribute '", name.view(), "': expected a quoted value"}));
    }
    ++p_;
    const char* close = p_;
    while (*close != quote && *close != 0) ++close;
    if (*close == 0) {
      p_ = close;
      at_nul();
    }
    Span value{p_, static_cast<std::size_t>(close - p_)};
    p_ = close + 1;
    std::size_t k = N;
    auto matches = [&](std::size_t i) { return same(known.names[i], name.view()); };
    if (hint < N && matches(hint)) {
      k = hint;
    } else {
      for (std::size_t i = 0; i < N; ++i)
        if (matches(i)) {
          k = i;
          break;
        }
    }
    if (k == N) {
      if (count_unknown) ++scene_.skipped.unknown_attributes;
      continue;
    }
    values[k] = value;
    hint = k + 1;
  }
}

const char* Parser::parse(const char* begin, const char* end, bool at_eof) {
  p_ = begin;
  end_ = end;
  at_eof_ = at_eof;
  for (;;) {
    if (in_stray_) {
      // Text outside the elements: skipped up to the next tag, possibly
      // across chunks.
      while (*p_ != '<' && *p_ != 0) ++p_;
      if (*p_ == 0) {
        if (p_ >= end_) return p_;
        fail_at(p_, "NUL byte in the file");
      }
      in_stray_ = false;
    }
    skip_space();
    element_ = p_;
    if (*p_ == '<') {
      // What an element counts is undone when it has to be read again.
      const SkipCounts before = scene_.skipped;
      try {
        ++p_;
        element();
      } catch (NeedMore&) {
        scene_.skipped = before;
        return element_;
      }
      continue;
    }
    if (*p_ == 0) {
      if (p_ >= end_) return p_;
      fail_at(p_, "NUL byte in the file");
    }
    ++scene_.skipped.stray_text;
    in_stray_ = true;
  }
}

void Parser::element() {
  if (*p_ == '/') {
    ++p_;
    closing_tag();
    return;
  }
  if (*p_ == '!' || *p_ == '?') {
    comment();
    return;
  }
  Span name = tag_name();
  element_name_ = name.view();
  std::string_view n = element_name_;
  switch (n.size()) {
    case 3:
      if (same(n, "col")) return col();
      break;
    case 4:
      if (same(n, "quad")) return quad();
      if (same(n, "text")) return text();
      break;
    case 7:
      if (same(n, "def_obj")) return def_obj();
      if (same(n, "def_box")) return def_solid(TypeKind::kBox);
      if (same(n, "bgcolor")) return bgcolor();
      if (same(n, "frustum")) return camera_part(0);
      if (same(n, "pointat")) return camera_part(2);
      break;
    case 8:
      if (same(n, "drawline")) return drawline();
      if (same(n, "inst_obj")) return inst_obj();
      if (same(n, "position")) return camera_part(1);
      break;
    case 9:
      if (same(n, "bgfgstate")) return bgfgstate();
      break;
    case 10:
      if (same(n, "set_camera")) return set_camera();
      break;
    case 12:
      if (same(n, "def_cylinder")) return def_solid(TypeKind::kCylinder);
      break;
  }
  unknown_element();
}

void Parser::unknown_element() {
  skip_attributes(false);
  ++scene_.skipped.unknown_elements;
}

// <!-- ... -->, <!DOCTYPE ...>, <? ... ?>: skipped.
void Parser::comment() {
  element_name_ = "!--";
  if (end_ - p_ >= 3 && std::memcmp(p_, "!--", 3) == 0) {
    std::string_view rest(p_ + 3, static_cast<std::size_t>(end_ - p_ - 3));
    std::size_t close = rest.find("-->");
    if (close == std::string_view::npos) incomplete();
    refuse_nul(rest.substr(0, close));
    p_ = rest.data() + close + 3;
    return;
  }
  if (end_ - p_ < 3 && at_eof_ == false) incomplete();
  auto* close = static_cast<const char*>(std::memchr(p_, '>', static_cast<std::size_t>(end_ - p_)));
  if (!close) incomplete();
  refuse_nul(std::string_view(p_, static_cast<std::size_t>(close - p_)));
  p_ = close + 1;
}

void Parser::closing_tag() {
  Span name = tag_name();
  element_name_ = name.view();
  std::string_view n = element_name_;
  expect_tag_end();
  if (n == "def_obj") {
    if (!in_def_) fail_at(element_, "</def_obj> without a matching <def_obj>");
    in_def_ = false;
    color_ = color_outside_def_;
    current_type_ = static_cast<std::uint32_t>(layer_);
    switch_type(current_type_);
    return;
  }
  if (n == "set_camera") {
    in_camera_ = false;
    return;
  }
  // The closing tags of elements without content are allowed and mean
  // nothing; any other is unknown.
  static constexpr std::string_view kLeaves[] = {"col",     "vrt",       "drawline", "inst_obj",
                                                 "def_box", "def_cylinder", "bgcolor", "bgfgstate",
                                                 "frustum", "position",  "pointat",  "quad",
                                                 "text"};
  for (std::string_view leaf : kLeaves)
    if (n == leaf) return;
  ++scene_.skipped.unknown_elements;
}

void Parser::col() {
  static constexpr Attrs<4> kAttrs{{"r", "g", "b", "t"}};
  float c[4];
  bool closed;
  if (!all_numbers(kAttrs, c, closed)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  color_ = pack_color(c[0], c[1], c[2], c[3]);
}

void Parser::quad() {
  const char* start = element_;
  bool closed = skip_attributes(true);
  float v[4][3];
  int count = 0;
  bool bad = closed;  // <quad/> has no corners
  while (!closed) {
    skip_space();
    if (*p_ != '<') {
      if (*p_ == 0) at_nul();
      fail_at(p_, cat({"text inside <quad> (opened at line ", std::to_string(line_at(start)), ")"}));
    }
    ++p_;
    if (*p_ == '/') {
      ++p_;
      Span name = tag_name(false);
      expect_tag_end();
      if (same(name.view(), "quad")) break;
      if (same(name.view(), "vrt")) continue;
      fail_at(p_, cat({"</", name.view(), "> inside <quad>"}));
    }
    Span name = tag_name(false);
    if (!same(name.view(), "vrt"))
      fail_at(name.p - 1, cat({"<", name.view(), "> inside <quad> (opened at line ",
                               std::to_string(line_at(start)), "); expected <vrt> or </quad>"}));
    static constexpr Attrs<3> kAttrs{{"x", "y", "z"}};
    float a[3] = {0, 0, 0};
    bool vrt_closed;
    if (!all_numbers(kAttrs, a, vrt_closed)) bad = true;
    if (count < 4) std::copy(a, a + 3, v[count]);
    ++count;
  }
  element_name_ = "quad";
  if (bad || count != 4) {
    ++scene_.skipped.bad_elements;
    return;
  }
  QuadRecord& q = scene_.quads.push_back();
  for (int i = 0; i < 4; ++i) q.corner[i] = Corner{v[i][0], v[i][1], v[i][2], 0};
  q.corner[0].extra = color_;
  if ((color_ >> 24) != 255) scene_.translucent = true;
}

void Parser::drawline() {
  static constexpr Attrs<12> kAttrs{
      {"x1", "y1", "z1", "x2", "y2", "z2", "t1", "t2", "r", "g", "b", "thick"}};
  float f[12];
  bool closed;
  if (!all_numbers(kAttrs, f, closed)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  // Shown at time 0 only when t1 <= 0 <= t2.
  if (!(f[6] <= 0 && 0 <= f[7])) return;
  add_line(LineRecord{f[0], f[1], f[2], pack_color(f[8], f[9], f[10], 1), f[3], f[4], f[5], f[11]});
}

void Parser::text() {
  static constexpr Attrs<13> kAttrs{{"name", "x", "y", "z", "xang", "yang", "zang", "r", "g", "b",
                                     "scale", "thickness", "face"}};
  Span v[13];
  bool closed = attributes(kAttrs, v);
  std::string_view content;
  if (!closed) {
    // The content is the raw text up to the first "</text>": titles may hold
    // '<', '>' or '&', which mean nothing here.
    std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    std::size_t close = rest.find("</text");
    if (close == std::string_view::npos) incomplete();
    content = rest.substr(0, close);
    refuse_nul(content);
    p_ += close + 6;
    expect_tag_end();
  }
  float f[11];
  if (!numbers(v + 1, f)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  // One blank on each side is the writer's padding, not part of the text.
  if (!content.empty() && content.front() == ' ') content.remove_prefix(1);
  if (!content.empty() && content.back() == ' ') content.remove_suffix(1);
  bool face_camera = v[12].present() && v[12].view() == "camera";
  add_text(content, f, face_camera);
}

void Parser::add_text(std::string_view content, const float (&v)[11], bool face_camera) {
  if (content.empty()) return;
  if (!font_tried_) {
    font_tried_ = true;
    font_ = text_font();
  }
  if (!font_) {
    scene_.font_missing = true;
    return;
  }
  // v: x y z xang yang zang r g b scale thickness
  text_strokes_.clear();
  layout_text(*font_, content, v[9], text_strokes_);
  std::uint32_t color = pack_color(v[6], v[7], v[8], 1);
  if (face_camera) {
    // Turned within the screen plane by zang; xang and yang do not apply.
    double a = v[5] * 3.14159265358979323846 / 180.0;
    auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    for (std::size_t i = 0; i + 3 < text_strokes_.size(); i += 4) {
      const float* t = &text_strokes_[i];
      StrokeRecord& r = scene_.strokes.push_back();
      r = StrokeRecord{v[0], v[1], v[2], color, c * t[0] - s * t[1], s * t[0] + c * t[1],
                       c * t[2] - s * t[3], s * t[2] + c * t[3], v[10], 0, 0, 0};
    }
    return;
  }
  float m[3][4];
  const float angles[3] = {v[3], v[4], v[5]};
  const float anchor[3] = {v[0], v[1], v[2]};
  rotation_translation(angles, anchor, m);
  for (std::size_t i = 0; i + 3 < text_strokes_.size(); i += 4) {
    const float* t = &text_strokes_[i];
    Vec3 a = affine_apply(m, Vec3{t[0], t[1], 0});
    Vec3 b = affine_apply(m, Vec3{t[2], t[3], 0});
    add_line(LineRecord{a.x, a.y, a.z, color, b.x, b.y, b.z, v[10]});
  }
}

std::uint32_t Parser::find_or_add_type(std::string_view name, std::uint32_t line) {
  std::vector<std::uint32_t>& index = scene_.name_index;
  if (index.size() < 2 * scene_.types.size() + 16) {
    // Grow and rehash (few big steps, no per-name allocation).
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, index.size() * 2), 0);
    for (std::uint32_t t = 2; t < scene_.types.size(); ++t) {
      std::string_view n = type_name(scene_, t);
      std::size_t h = std::hash<std::string_view>{}(n) & (grown.size() - 1);
      while (grown[h]) h = (h + 1) & (grown.size() - 1);
      grown[h] = t + 1;
    }
    index.swap(grown);
  }
  std::size_t mask = index.size() - 1;
  std::size_t h = std::hash<std::string_view>{}(name) & mask;
  while (index[h]) {
    std::uint32_t t = index[h] - 1;
    if (type_name(scene_, t) == name) return t;
    h = (h + 1) & mask;
  }
  auto t = static_cast<std::uint32_t>(scene_.types.size());
  ObjectType type;
  type.name_begin = static_cast<std::uint32_t>(scene_.names.size());
  type.name_size = static_cast<std::uint32_t>(name.size());
  type.line = line;
  scene_.names.append(name);
  scene_.types.push_back(type);
  index[h] = t + 1;
  return t;
}

void Parser::define_type(std::uint32_t type, TypeKind kind, const char* at) {
  ObjectType& t = scene_.types[type];
  if (t.kind != TypeKind::kUndefined)
    fail_at(at, cat({"object type \"", type_name(scene_, type), "\" is defined twice (first at line ",
                     std::to_string(t.line), ")"}));
  t.kind = kind;
  t.line = line_at(at);
}

void Parser::inst_obj() {
  static constexpr Attrs<8> kAttrs{{"name", "kind", "x", "y", "z", "xang", "yang", "zang"}};
  Span v[8];
  attributes(kAttrs, v);
  float f[6];
  if (!v[1].present() || v[1].n == 0 || !numbers(v + 2, f)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  std::uint32_t line = line_at(element_);
  std::uint32_t type = find_or_add_type(v[1].view(), line);
  scene_.instances.push_back(InstanceRecord{type, line, {f[0], f[1], f[2]}, {f[3], f[4], f[5]}});
}

void Parser::def_obj() {
  static constexpr Attrs<1> kAttrs{{"kind"}};
  Span v[1];
  const char* start = element_;
  bool closed = attributes(kAttrs, v);
  if (in_def_)
    fail_at(start, cat({"<def_obj> inside the <def_obj> opened at line ", std::to_string(def_line_)}));
  if (!v[0].present() || v[0].n == 0) fail_at(start, "<def_obj> without a kind");
  std::uint32_t type = find_or_add_type(v[0].view(), line_at(start));
  define_type(type, TypeKind::kGroup, start);
  if (closed) return;
  in_def_ = true;
  def_line_ = line_at(start);
  color_outside_def_ = color_;
  color_ = 0xffffffffu;
  current_type_ = type;
  switch_type(type);
}

// def_box and def_cylinder: a type that is one solid.
void Parser::def_solid(TypeKind kind) {
  static constexpr Attrs<8> kBox{{"kind", "length", "width", "height", "r", "g", "b", "transp"}};
  static constexpr Attrs<8> kCylinder{
      {"kind", "radius", "nslices", "height", "r", "g", "b", "transp"}};
  Span v[8];
  const char* start = element_;
  attributes(kind == TypeKind::kBox ? kBox : kCylinder, v);
  float f[7];
  if (!v[0].present() || v[0].n == 0 || !numbers(v + 1, f)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  std::uint32_t type = find_or_add_type(v[0].view(), line_at(start));
  define_type(type, kind, start);
  ObjectType& t = scene_.types[type];
  if (kind == TypeKind::kBox) {
    t.size[0] = std::fabs(f[1]);  // width along x
    t.size[1] = std::fabs(f[2]);  // height along y
    t.size[2] = std::fabs(f[0]);  // length along z
  } else {
    t.size[0] = t.size[2] = std::fabs(f[0]);  // radius
    t.size[1] = std::fabs(f[2]);              // height along y
    t.nslices = static_cast<std::uint16_t>(std::lround(std::clamp(f[1], 3.0f, 256.0f)));
  }
  t.color = pack_color(f[3], f[4], f[5], f[6]);
  if ((t.color >> 24) != 255) scene_.translucent = true;
}

void Parser::bgcolor() {
  static constexpr Attrs<3> kAttrs{{"r", "g", "b"}};
  Span v[3];
  attributes(kAttrs, v);
  float f[3];
  if (!numbers(v, f)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  for (int i = 0; i < 3; ++i) scene_.background[i] = std::clamp(f[i], 0.0f, 1.0f);
}

void Parser::bgfgstate() {
  static constexpr Attrs<1> kAttrs{{"state"}};
  Span v[1];
  attributes(kAttrs, v);
  int layer = -1;
  if (v[0].present() && v[0].view() == "F") layer = kFrontLayer;
  if (v[0].present() && v[0].view() == "B") layer = kBackLayer;
  // Inside a type the layer comes from where the type is placed.
  if (layer < 0 || in_def_) {
    ++scene_.skipped.bad_elements;
    return;
  }
  if (layer == layer_) return;
  layer_ = layer;
  current_type_ = static_cast<std::uint32_t>(layer);
  switch_type(current_type_);
}

void Parser::set_camera() {
  if (!skip_attributes(true)) in_camera_ = true;
}

void Parser::camera_part(int which) {
  static constexpr Attrs<3> kFrustum{{"fov", "min", "max"}};
  static constexpr Attrs<3> kPoint{{"x", "y", "z"}};
  Span v[3];
  attributes(which == 0 ? kFrustum : kPoint, v);
  if (!in_camera_) {
    ++scene_.skipped.unknown_elements;
    return;
  }
  float f[3];
  if (!numbers(v, f)) {
    ++scene_.skipped.bad_elements;
    return;
  }
  Camera& c = scene_.camera;
  if (which == 0) {
    if (!(f[0] > 0 && f[0] < 180 && f[1] > 0 && f[2] > f[1])) {
      ++scene_.skipped.bad_elements;
      return;
    }
    c.fov = f[0];
    c.near_plane = f[1];
    c.far_plane = f[2];
    return;
  }
  std::copy(f, f + 3, which == 1 ? c.position : c.pointat);
}

void Parser::finish() {
  if (in_def_) {
    error_.line = def_line_;
    error_.message = "<def_obj> is not closed by </def_obj>";
    throw ParseError{};
  }
  close_segment();
  line_at(end_);
  scene_.line_count = lines_counted();
}

// Feeds read(dst, n) -> bytes read (0 at the end, -1 on error) through a
// growing buffer with a NUL sentinel.
template <class Read>
bool parse_stream(Scene& scene, LoadError& error, std::size_t chunk, Read&& read) {
  std::vector<char> buffer(chunk + 1);
  std::size_t size = 0;
  Parser parser(scene);
  parser.start(buffer.data());
  bool at_eof = false;
  try {
    for (;;) {
      while (!at_eof && size < buffer.size() - 1) {
        long got = read(buffer.data() + size, buffer.size() - 1 - size);
        if (got < 0) {
          error.line = 0;
          error.message = std::strerror(errno);
          return false;
        }
        if (got == 0) at_eof = true;
        size += static_cast<std::size_t>(got);
        scene.bytes += static_cast<std::uint64_t>(got);
      }
      buffer[size] = 0;
      const char* begin = buffer.data();
      const char* stop = parser.parse(begin, begin + size, at_eof);
      if (at_eof) break;
      auto used = static_cast<std::size_t>(stop - begin);
      if (used == 0 && size == buffer.size() - 1) {
        // One element longer than the buffer: make room for it.
        std::vector<char> grown(buffer.size() * 2);
        std::memcpy(grown.data(), buffer.data(), size);
        parser.rebase(begin, grown.data());
        buffer.swap(grown);
        continue;
      }
      parser.rebase(stop, buffer.data());
      std::memmove(buffer.data(), stop, size - used);
      size -= used;
    }
    parser.finish();
  } catch (ParseError&) {
    error = parser.error();
    return false;
  }
  return true;
}

}  // namespace

bool parse_scene_buffer(std::string_view text, Scene& scene, LoadError& error,
                        std::size_t chunk_bytes) {
  std::size_t chunk = chunk_bytes > 0 ? chunk_bytes : std::max<std::size_t>(text.size(), 1);
  std::size_t pos = 0;
  return parse_stream(scene, error, chunk, [&](char* dst, std::size_t n) -> long {
    std::size_t k = std::min(n, text.size() - pos);
    if (chunk_bytes > 0) k = std::min(k, chunk_bytes);
    std::memcpy(dst, text.data() + pos, k);
    pos += k;
    return static_cast<long>(k);
  });
}

bool load_scene_file(const std::string& path, Scene& scene, LoadError& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error.line = 0;
    error.message = std::strerror(errno);
    return false;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kChunk = std::size_t(4) << 20;
  bool ok = parse_stream(scene, error, kChunk, [&](char* dst, std::size_t n) -> long {
    for (;;) {
      ssize_t got = ::read(fd, dst, n);
      if (got < 0 && errno == EINTR) continue;
      return static_cast<long>(got);
    }
  });
  ::close(fd);
  return ok;
}

}  // namespace scenevu
