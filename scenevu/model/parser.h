// The scene parser's insides, shared by the tokenizer with its streaming
// (tokenizer.cpp) and the element handlers (elements.cpp); not for use
// outside viewer/scene.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_read.h"
#include "common/number_scan.h"
#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"

namespace scenevu::scene_parsing {

// Joins message pieces (also a way round a false -Wrestrict of GCC 12 on
// "literal" + std::string).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// The '\n' in [p, end), counted in blocks of bytes the compiler turns into
// vector compares (three times as fast as std::count here).
inline std::uint64_t count_newlines(const char* p, const char* end) {
  std::uint64_t n = 0;
  while (end - p >= 255) {
    unsigned char block = 0;
    for (int i = 0; i < 255; ++i) block = static_cast<unsigned char>(block + (p[i] == '\n'));
    n += block;
    p += 255;
  }
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

// Thrown when an element runs past the data at hand: the element is read
// again from its start with more data (see tokenizer.cpp).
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

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// An attribute table: the names an element knows, in the order the writer
// puts them (the parser tries the next expected name first).
template <std::size_t N>
struct Attrs {
  std::string_view names[N];
};

// Where the parser stands between two elements, besides the position: what
// one element leaves for the next. A piece of the file parsed on its own
// starts from a guess of this state and records which parts of the guess it
// relied on (see parallel_load.cpp).
enum class ColorFrom : std::uint8_t {
  kOwn,              // the colour value held
  kIncomingColor,    // the current colour where the piece starts
  kIncomingOutside,  // the colour to restore after </def_obj> where the piece starts
};
struct Carried {
  int layer = kBackLayer;
  bool in_def = false;
  bool in_camera = false;
  bool in_stray = false;
  std::uint32_t def_line = 0;
  std::uint32_t current_type = kBackLayer;
  std::uint32_t color = 0xffffffffu, color_outside_def = 0xffffffffu;
  ColorFrom color_from = ColorFrom::kOwn, outside_from = ColorFrom::kOwn;
};
// The parts of Carried a piece may rely on or change.
// The numbers of an element: all good; some nan, a hole in a plot, which
// is skipped without a word; or some bad, which the warning counts.
enum class Numbers { kGood, kHole, kBad };

enum CarriedPart : unsigned { kLayerPart = 1, kInDefPart = 2, kInCameraPart = 4, kDefLinePart = 8 };

// The sizes of the scene's arrays at one point: where segments begin and end.
struct Marks {
  std::uint32_t records[kRecordKinds];
  std::uint32_t instances, texts;
};

// What a piece parsed on its own leaves for the merge, besides its records:
// the switches of the type being read, the quads that take the colour of
// where the piece starts, and what it assumed of the state it started from.
struct ChunkTrace {
  struct TypeSwitch {
    Marks at;
    std::uint32_t type;  // a type of the piece's own table
  };
  struct ColorPatch {
    std::uint32_t quad;
    ColorFrom from;
  };
  unsigned assumed = 0;  // CarriedPart bits read before the piece set them
  unsigned written = 0;  // CarriedPart bits the piece set
  std::vector<TypeSwitch> switches;
  std::vector<ColorPatch> patches;
  bool background_set = false;
  bool camera_set[3] = {false, false, false};  // frustum, position, pointat
  void clear() { *this = ChunkTrace{}; }
};

// A piece parsed on its own: its records in a scene of its own (types in its
// own table, lines counted from the piece's start), its trace, and the state
// it started from and ended in.
struct ChunkOutput {
  Scene scene;
  ChunkTrace trace;
  Carried start, end;
  std::uint64_t newlines = 0;  // up to where the parse stopped
};

// What the merge of a piece leaves to be done, on any thread, before the
// piece's memory is used again: the copies of its records into the scene's
// arrays, then the colours of the quads it read before its first <col>.
struct PieceCopies {
  std::vector<CopyRun> runs;
  std::vector<std::pair<std::uint32_t*, std::uint32_t>> colors;
  void run() const {
    run_copies(runs);
    for (const auto& [at, color] : colors) *at = color;
  }
  void clear() {
    runs.clear();
    colors.clear();
  }
};

class Parser {
 public:
  // trace: null for the parse of a whole file; else the parse of a piece,
  // which records its type switches and assumptions there instead of
  // building segments.
  explicit Parser(Scene& scene, ChunkTrace* trace = nullptr) : scene_(scene), trace_(trace) {
    scene_.types.resize(2);  // the roots of the two layers
    scene_.types[kBackLayer].kind = TypeKind::kGroup;
    scene_.types[kFrontLayer].kind = TypeKind::kGroup;
    open_segment(kBackLayer, marks_now());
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
  // End-of-file checks and the last segment; count_rest: count the lines up
  // to the end of the last data parsed (false when they are counted).
  void finish(bool count_rest = true);
  // The state between elements, and starting from one: a piece starts from
  // a guess, with the colours taken from where it starts (ColorFrom).
  Carried state() const;
  void resume(const Carried& state);
  // Adds a piece parsed on its own, as if this parser had read its bytes
  // (the bytes up to out.newlines' stop). False, with nothing changed, when
  // the piece relied on a state that is not this parser's or defines a type
  // defined before: then its bytes must be parsed here instead.
  // The copies of its records are added to copies, to be run before the
  // scene's records are read and before out changes.
  bool apply_chunk(const ChunkOutput& out, PieceCopies& copies);
  LoadError& error() { return error_; }
  std::uint32_t lines_counted() const { return static_cast<std::uint32_t>(lines_ + 1); }

 private:
  // Positions and lines.
  std::uint32_t line_at(const char* p) {
    if (p > count_pos_) {
      lines_ += count_newlines(count_pos_, p);
      count_pos_ = p;
    }
    return static_cast<std::uint32_t>(lines_ + 1);
  }
  [[noreturn]] void fail_at(const char* p, std::string message) {
    error_.line = line_at(p);
    error_.message = std::move(message);
    throw ParseError{};
  }
  // n as the 32-bit index the records keep of their arrays, the texts of
  // their characters and the types of their names; more refuses the file.
  std::uint32_t index32(std::size_t n) {
    if (n >= kNone) {
      error_.line = 0;
      error_.message = "the scene is too large: more than " + std::to_string(kNone - 1) +
                       " records, instances, texts or bytes of texts or names";
      throw ParseError{};
    }
    return static_cast<std::uint32_t>(n);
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
  // Either way: whether every attribute is a good number, or a hole.
  template <std::size_t N>
  Numbers all_numbers(const Attrs<N>& known, float (&out)[N], bool& closed) {
    if (fast_numbers(known, out, closed)) return Numbers::kGood;
    Span v[N];
    closed = attributes(known, v);
    return numbers(v, out);
  }
  bool number(Span s, float& out) { return s.present() && surfgram::parse_whole_float(s.view(), out); }
  // A missing value, as surfgram writes the cells of a plot that hold none.
  static bool is_hole(Span s) { return s.present() && (s.view() == "nan" || s.view() == "-nan"); }
  // Good when every value is a number; a hole when the others are and at
  // least one is nan; else bad.
  template <std::size_t N>
  Numbers numbers(const Span* values, float (&out)[N]) {
    Numbers result = Numbers::kGood;
    for (std::size_t i = 0; i < N; ++i) {
      if (number(values[i], out[i])) continue;
      if (!is_hole(values[i])) return Numbers::kBad;
      result = Numbers::kHole;
    }
    return result;
  }
  // An element that is skipped: a hole silently, else counted for the
  // warning, which names the line of the first.
  void skip_element(Numbers why) {
    if (why == Numbers::kHole) return;
    if (scene_.skipped.bad_elements++ == 0) scene_.skipped.first_bad_line = line_at(element_);
  }

  // Segments: every run of content of one type between changes of the type
  // being read.
  Marks marks_now() {
    Marks m;
    for (int k = 0; k < kRecordKinds; ++k)
      m.records[k] = index32(record_count(scene_, static_cast<RecordKind>(k)));
    m.instances = index32(scene_.instances.size());
    m.texts = index32(scene_.texts.size());
    return m;
  }
  void open_segment(std::uint32_t type, const Marks& at) {
    Segment s{};
    s.type = type;
    s.next = kNone;
    for (int k = 0; k < kRecordKinds; ++k) s.records[k].begin = s.records[k].end = at.records[k];
    s.instances.begin = s.instances.end = at.instances;
    s.texts.begin = s.texts.end = at.texts;
    open_ = s;
  }
  void close_segment(const Marks& at) {
    Segment& s = open_;
    bool empty = true;
    for (int k = 0; k < kRecordKinds; ++k) {
      s.records[k].end = at.records[k];
      empty = empty && s.records[k].empty();
    }
    s.instances.end = at.instances;
    s.texts.end = at.texts;
    if (empty && s.instances.empty() && s.texts.empty()) return;
    auto index = index32(scene_.segments.size());
    scene_.segments.push_back(s);
    ObjectType& t = scene_.types[s.type];
    if (t.last_segment == kNone)
      t.first_segment = index;
    else
      scene_.segments[t.last_segment].next = index;
    t.last_segment = index;
  }
  void switch_type(std::uint32_t type) {
    current_type_ = type;
    Marks at = marks_now();
    if (trace_) {
      trace_->switches.push_back({at, type});
      return;
    }
    close_segment(at);
    open_segment(type, at);
  }
  // A part of the carried state read, or set (see ChunkTrace).
  void uses(unsigned part) {
    if (trace_) trace_->assumed |= part & ~trace_->written;
  }
  void sets(unsigned part) {
    if (trace_) trace_->written |= part;
  }

  // Types by name.
  std::uint32_t find_or_add_type(std::string_view name, std::uint32_t line);
  std::uint32_t find_type(std::string_view name) const;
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
  // Where a text's content ends in line (its content up to the end of the
  // line that holds the first "</text", at offset first): at the last
  // "</text>" there, or at that first "</text" when no later one is closed by '>'.
  std::size_t text_close(std::string_view line, std::size_t first);
  void add_line(const LineRecord& l) { (is_thin(l.thick) ? scene_.thin_lines : scene_.lines).push_back(l); }

  Scene& scene_;
  ChunkTrace* trace_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool at_eof_ = false;
  const char* element_ = nullptr;  // start of the element being read
  std::string_view element_name_;
  const char* count_pos_ = nullptr;  // lines are counted up to here
  std::uint64_t lines_ = 0;

  Segment open_{};
  std::uint32_t current_type_ = kBackLayer;  // the type whose content is being read
  int layer_ = kBackLayer;
  bool in_def_ = false;
  std::uint32_t def_line_ = 0;
  std::uint32_t color_ = 0xffffffffu;
  std::uint32_t color_outside_def_ = 0xffffffffu;
  ColorFrom color_from_ = ColorFrom::kOwn, outside_from_ = ColorFrom::kOwn;
  bool in_camera_ = false;
  bool in_stray_ = false;  // inside text outside the elements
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
      fail_at(p_, cat({"malformed tag <", element_name_, ">: expected an attribute name or the end of the tag"}));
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

}  // namespace scenevu::scene_parsing

namespace scenevu {
// The single-threaded parse of an open file (or pipe) through a fixed buffer.
bool load_scene_stream(int fd, Scene& scene, LoadError& error, LoadProgress* progress);
}  // namespace scenevu
