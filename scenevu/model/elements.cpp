// The element handlers of the scene parser: each reads one element from its
// tag name on and changes the scene only after its last byte was read (see
// the streaming rule in tokenizer.cpp).

#include <cmath>

#include "scenevu/model/parser.h"

namespace scenevu::scene_parsing {

// Turns the markup of a scene into records and object types: element() starts just past a '<' and
// picks a handler by the length of the name, then by the name itself. Handlers check their values
// first, then add to scene_ or count the element as skipped. The current colour, the open def_obj,
// the layer and the open set_camera carry over from element to element; closing_tag() ends the two
// blocks. Handlers call uses() before they read the block or layer state and sets() after they
// change it, and trace_, where there is one, notes what else a merge needs.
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
  // A name of a listed length that matches nothing ends here too: <vrt> outside a quad has three
  // letters, is not "col", and counts as unknown.
  unknown_element();
}

void Parser::unknown_element() {
  skip_attributes(false);
  ++scene_.skipped.unknown_elements;
}

// The whole tag is read before any state changes. </def_obj> must match an open block or the load
// fails, while </set_camera> without an opening tag merely clears a flag that is already false.
void Parser::closing_tag() {
  Span name = tag_name();
  element_name_ = name.view();
  std::string_view n = element_name_;
  expect_tag_end();
  if (n == "def_obj") {
    uses(kInDefPart | kLayerPart);
    if (!in_def_) fail_at(element_, "</def_obj> without a matching <def_obj>");
    in_def_ = false;
    sets(kInDefPart);
    // Puts back the colour, and where it came from, that def_obj() saved, so that a <col> inside
    // the block does not leak out. The content that follows goes to the root type of the current
    // layer, whose number equals the layer's.
    color_ = color_outside_def_;
    color_from_ = outside_from_;
    switch_type(static_cast<std::uint32_t>(layer_));
    return;
  }
  if (n == "set_camera") {
    in_camera_ = false;
    sets(kInCameraPart);
    return;
  }
  // The closing tags of elements without content are allowed and mean
  // nothing; any other is unknown.
  static constexpr std::string_view kLeaves[] = {"col",          "vrt",     "drawline",  "inst_obj", "def_box",
                                                 "def_cylinder", "bgcolor", "bgfgstate", "frustum",  "position",
                                                 "pointat",      "quad",    "text"};
  for (std::string_view leaf : kLeaves)
    if (n == leaf) return;
  ++scene_.skipped.unknown_elements;
}

// A <col> with a bad number leaves the previous colour in force for the quads after it.
void Parser::col() {
  static constexpr Attrs<4> kAttrs{{"r", "g", "b", "t"}};
  float c[4];
  bool closed;
  if (const Numbers n = all_numbers(kAttrs, c, closed); n != Numbers::kGood) {
    skip_element(n);
    return;
  }
  color_ = pack_color(c[0], c[1], c[2], c[3]);
  color_from_ = ColorFrom::kOwn;
}

// Reads the corners into a local array and adds the record at the very end, so a quad that turns
// out bad leaves nothing behind. Stray text or a foreign tag inside fails the load, whereas a
// wrong number of corners or a bad number just skips the quad.
void Parser::quad() {
  const char* start = element_;
  bool closed = skip_attributes(true);
  float v[4][3];
  int count = 0;
  Numbers numbers = closed ? Numbers::kBad : Numbers::kGood;  // <quad/> has no corners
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
      // A <vrt> may be written with its own closing tag, which carries nothing.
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
    const Numbers corner = all_numbers(kAttrs, a, vrt_closed);
    // A bad corner outweighs a hole, in whichever order they come: hole, good, bad, good gives
    // kBad, and a hole after a bad corner leaves kBad standing.
    if (corner == Numbers::kBad || (corner == Numbers::kHole && numbers == Numbers::kGood)) numbers = corner;
    // Corners past the fourth are counted but not stored, which keeps v within bounds and still
    // lets the count check below refuse the quad.
    if (count < 4) std::copy(a, a + 3, v[count]);
    ++count;
  }
  element_name_ = "quad";
  if (count != 4) numbers = Numbers::kBad;
  if (numbers != Numbers::kGood) {
    skip_element(numbers);
    return;
  }
  QuadRecord& q = scene_.quads.push_back();
  for (int i = 0; i < 4; ++i) q.corner[i] = Corner{v[i][0], v[i][1], v[i][2], 0};
  if (color_from_ != ColorFrom::kOwn) {
    // A piece of the file that has not yet read a colour: the merge fills it in.
    trace_->patches.push_back({index32(scene_.quads.size() - 1), color_from_});
    return;
  }
  // The colour travels in the first corner's extra; the other three stay 0. A quad still waiting
  // for its colour has returned above, so translucent is decided here from a known colour alone.
  q.corner[0].extra = color_;
  if ((color_ >> 24) != 255) scene_.translucent = true;
}

// A line brings its own r, g and b and is opaque, so the current <col> does not affect it. One
// outside its time range is dropped without being counted as skipped.
void Parser::drawline() {
  static constexpr Attrs<12> kAttrs{{"x1", "y1", "z1", "x2", "y2", "z2", "t1", "t2", "r", "g", "b", "thick"}};
  float f[12];
  bool closed;
  if (const Numbers n = all_numbers(kAttrs, f, closed); n != Numbers::kGood) {
    skip_element(n);
    return;
  }
  // Shown at time 0 only when t1 <= 0 <= t2.
  if (!(f[6] <= 0 && 0 <= f[7])) return;
  add_line(LineRecord{f[0], f[1], f[2], pack_color(f[8], f[9], f[10], 1), f[3], f[4], f[5], f[11]});
}

// The content is consumed before the numbers are checked, so that the letters of a text with a bad
// number are not read as elements afterwards.
void Parser::text() {
  static constexpr Attrs<13> kAttrs{
      {"name", "x", "y", "z", "xang", "yang", "zang", "r", "g", "b", "scale", "thickness", "face"}};
  Span v[13];
  bool closed = attributes(kAttrs, v);
  std::string_view content;
  if (!closed) {
    // The content is the raw text up to the last "</text>" of its line:
    // titles may hold '<', '>', '&' and even "</text>", which mean nothing
    // here. The whole line must be at hand to know which one is the last.
    std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
    std::size_t first = rest.find("</text");
    if (first == std::string_view::npos) incomplete();
    // The search starts at the first "</text", not at the start of the content, so a content with
    // line breaks before its closing tag is kept whole.
    std::size_t eol = rest.find('\n', first);
    if (eol == std::string_view::npos) {
      if (!at_eof_) incomplete();
      eol = rest.size();
    }
    std::size_t close = text_close(rest.substr(0, eol), first);
    content = rest.substr(0, close);
    refuse_nul(content);
    // Steps over "</text", six characters; expect_tag_end() takes the rest of the tag.
    p_ += close + 6;
    expect_tag_end();
  }
  float f[11];
  if (numbers(v + 1, f) != Numbers::kGood) {
    skip_element(Numbers::kBad);  // no plot has holes in its texts
    return;
  }
  // One blank on each side is the writer's padding, not part of the text.
  if (!content.empty() && content.front() == ' ') content.remove_prefix(1);
  // The emptiness test is repeated because a content of a single blank is already used up by the
  // line above. " A " becomes "A", and three blanks leave one.
  if (!content.empty() && content.back() == ' ') content.remove_suffix(1);
  bool face_camera = v[12].present() && v[12].view() == "camera";
  add_text(content, f, face_camera);
}

// Searches backward from the end of the line for a "</text" that blanks and a '>' complete. For
// "a</text> b</text>" first is 1 and the result is 10, so the content is "a</text> b". When no
// later one is complete, first is returned unchecked and the caller's expect_tag_end() judges it.
// As k stays above first, k - 1 cannot wrap.
std::size_t Parser::text_close(std::string_view line, std::size_t first) {
  for (std::size_t k = line.rfind("</text"); k != std::string_view::npos && k > first;
       k = line.rfind("</text", k - 1)) {
    std::size_t q = k + 6;
    while (q < line.size() && (line[q] == ' ' || line[q] == '\t' || line[q] == '\r')) ++q;
    if (q < line.size() && line[q] == '>') return k;
  }
  return first;
}

// An empty content makes no record and is not counted as skipped. The characters are appended
// after content_begin is taken, so that it points at their start.
void Parser::add_text(std::string_view content, const float (&v)[11], bool face_camera) {
  if (content.empty()) return;
  // v: x y z xang yang zang r g b scale thickness
  TextRecord t;
  std::copy(v, v + 3, t.position);
  std::copy(v + 3, v + 6, t.angles);
  t.color = pack_color(v[6], v[7], v[8], 1);
  t.scale = v[9];
  t.thickness = v[10];
  t.face_camera = face_camera;
  t.content_begin = index32(scene_.text_chars.size());
  t.content_size = index32(content.size());
  // The result is dropped on purpose: the call puts the end of the content through index32() as
  // well, before anything is appended.
  index32(scene_.text_chars.size() + content.size());
  // The slot is a position among the lines read so far. After five wide lines a text of thickness
  // 2 gets slot 5, and so does a second such text right behind it, since texts add no lines here.
  t.line_slot = index32((is_thin(t.thickness) ? scene_.thin_lines : scene_.lines).size());
  scene_.text_chars.append(content);
  scene_.texts.push_back(t);
}

// Looks a name up without adding it, by linear probing from its hash. Slots hold the type plus 1,
// so 0 ends the search; the mask needs a table size that is a power of two.
std::uint32_t Parser::find_type(std::string_view name) const {
  const std::vector<std::uint32_t>& index = scene_.name_index;
  if (index.empty()) return kNone;
  std::size_t mask = index.size() - 1;
  for (std::size_t h = std::hash<std::string_view>{}(name)&mask; index[h]; h = (h + 1) & mask) {
    std::uint32_t t = index[h] - 1;
    if (type_name(scene_, t) == name) return t;
  }
  return kNone;
}

std::uint32_t Parser::find_or_add_type(std::string_view name, std::uint32_t line) {
  std::vector<std::uint32_t>& index = scene_.name_index;
  // Keeps more than half of the slots empty, so that a probe always meets a 0 and ends. The table
  // starts at 64 slots and doubles: with 24 types 64 is still enough, with 25 the limit is 66 and
  // it grows to 128.
  if (index.size() < 2 * scene_.types.size() + 16) {
    // Grow and rehash (few big steps, no per-name allocation).
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, index.size() * 2), 0);
    // Starts at 2 because the two layer roots have no names and must not be found by one.
    for (std::uint32_t t = 2; t < scene_.types.size(); ++t) {
      std::string_view n = type_name(scene_, t);
      std::size_t h = std::hash<std::string_view>{}(n) & (grown.size() - 1);
      while (grown[h]) h = (h + 1) & (grown.size() - 1);
      grown[h] = t + 1;
    }
    index.swap(grown);
  }
  std::size_t mask = index.size() - 1;
  std::size_t h = std::hash<std::string_view>{}(name)&mask;
  while (index[h]) {
    std::uint32_t t = index[h] - 1;
    if (type_name(scene_, t) == name) return t;
    h = (h + 1) & mask;
  }
  // The name is new, and h rests on the empty slot where the probe ended. The type stays
  // kUndefined until define_type() gives it a kind, which lets an instance come before the
  // definition.
  auto t = index32(scene_.types.size());
  ObjectType type;
  type.name_begin = index32(scene_.names.size());
  type.name_size = index32(name.size());
  index32(scene_.names.size() + name.size());
  type.line = line;
  scene_.names.append(name);
  scene_.types.push_back(type);
  index[h] = t + 1;
  return t;
}

// Turns a type that was at most used so far into a defined one, and replaces the line of its first
// use with that of the definition. A second definition fails the load.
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
  // The type name is in kind; name is accepted but not used. The type is looked up after this
  // check, so a skipped instance does not add one.
  const Numbers n = !v[1].present() || v[1].n == 0 ? Numbers::kBad : numbers(v + 2, f);
  if (n != Numbers::kGood) {
    skip_element(n);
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
  uses(kInDefPart);
  if (in_def_) fail_at(start, cat({"<def_obj> inside the <def_obj> opened at line ", std::to_string(def_line_)}));
  if (!v[0].present() || v[0].n == 0) fail_at(start, "<def_obj> without a kind");
  std::uint32_t type = find_or_add_type(v[0].view(), line_at(start));
  define_type(type, TypeKind::kGroup, start);
  // <def_obj kind="a"/> defines an empty group and opens no block, so no closing tag is expected.
  if (closed) return;
  in_def_ = true;
  def_line_ = line_at(start);
  sets(kInDefPart | kDefLinePart);
  // Content of the type starts in opaque white whatever colour was set outside. Marking it kOwn
  // keeps quads inside the block from waiting for a colour of an earlier piece.
  color_outside_def_ = color_;
  outside_from_ = color_from_;
  color_ = 0xffffffffu;
  color_from_ = ColorFrom::kOwn;
  switch_type(type);
}

// def_box and def_cylinder: a type that is one solid.
void Parser::def_solid(TypeKind kind) {
  static constexpr Attrs<8> kBox{{"kind", "length", "width", "height", "r", "g", "b", "transp"}};
  static constexpr Attrs<8> kCylinder{{"kind", "radius", "nslices", "height", "r", "g", "b", "transp"}};
  Span v[8];
  const char* start = element_;
  attributes(kind == TypeKind::kBox ? kBox : kCylinder, v);
  float f[7];
  const Numbers n = !v[0].present() || v[0].n == 0 ? Numbers::kBad : numbers(v + 1, f);
  if (n != Numbers::kGood) {
    skip_element(n);
    return;
  }
  std::uint32_t type = find_or_add_type(v[0].view(), line_at(start));
  define_type(type, kind, start);
  // Taken after find_or_add_type(), which may move the types when it appends one.
  ObjectType& t = scene_.types[type];
  if (kind == TypeKind::kBox) {
    t.size[0] = std::fabs(f[1]);  // width along x
    t.size[1] = std::fabs(f[2]);  // height along y
    t.size[2] = std::fabs(f[0]);  // length along z
  } else {
    t.size[0] = t.size[2] = std::fabs(f[0]);  // radius
    t.size[1] = std::fabs(f[2]);              // height along y
    // Clamping before rounding keeps the value within 3 to 256, which fits the 16-bit field: 2
    // becomes 3, 12.6 becomes 13 and 1000 becomes 256.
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
  if (numbers(v, f) != Numbers::kGood) {
    skip_element(Numbers::kBad);  // nor in its background and camera
    return;
  }
  // Components are clamped, not refused: 1.5 is taken as 1.
  for (int i = 0; i < 3; ++i) scene_.background[i] = std::clamp(f[i], 0.0f, 1.0f);
  if (trace_) trace_->background_set = true;
}

void Parser::bgfgstate() {
  static constexpr Attrs<1> kAttrs{{"state"}};
  Span v[1];
  attributes(kAttrs, v);
  // Stays -1 for a missing state or one other than F or B, and the element is then counted as bad.
  int layer = -1;
  if (v[0].present() && v[0].view() == "F") layer = kFrontLayer;
  if (v[0].present() && v[0].view() == "B") layer = kBackLayer;
  // Inside a type the layer comes from where the type is placed.
  uses(kInDefPart | kLayerPart);
  if (layer < 0 || in_def_) {
    skip_element(Numbers::kBad);
    return;
  }
  // Naming the layer already in force changes nothing, so neither sets() nor switch_type() is
  // called.
  if (layer == layer_) return;
  layer_ = layer;
  sets(kLayerPart);
  switch_type(static_cast<std::uint32_t>(layer));
}

void Parser::set_camera() {
  // A self-closed <set_camera/> opens no block, so camera parts after it count as unknown
  // elements.
  if (!skip_attributes(true)) {
    in_camera_ = true;
    sets(kInCameraPart);
  }
}

// which is 0 for frustum, 1 for position and 2 for pointat, and also indexes trace_->camera_set.
// The three values are stored together or not at all.
void Parser::camera_part(int which) {
  static constexpr Attrs<3> kFrustum{{"fov", "min", "max"}};
  static constexpr Attrs<3> kPoint{{"x", "y", "z"}};
  Span v[3];
  attributes(which == 0 ? kFrustum : kPoint, v);
  uses(kInCameraPart);
  if (!in_camera_) {
    ++scene_.skipped.unknown_elements;
    return;
  }
  float f[3];
  if (numbers(v, f) != Numbers::kGood) {
    skip_element(Numbers::kBad);  // nor in its background and camera
    return;
  }
  Camera& c = scene_.camera;
  if (which == 0) {
    // Needs a field of view strictly between 0 and 180 and 0 < min < max; a frustum with min 10
    // and max 10 is skipped and the camera keeps its former values.
    if (!(f[0] > 0 && f[0] < 180 && f[1] > 0 && f[2] > f[1])) {
      skip_element(Numbers::kBad);
      return;
    }
    c.fov = f[0];
    c.near_plane = f[1];
    c.far_plane = f[2];
  } else {
    std::copy(f, f + 3, which == 1 ? c.position : c.pointat);
  }
  if (trace_) trace_->camera_set[which] = true;
}

}  // namespace scenevu::scene_parsing
