// The scene model's small functions: packed colours, record counts, type
// names and the line that reports what the parser skipped.

#include <algorithm>
#include <string>

#include "scenevu/records.h"
#include "scenevu/scene.h"

namespace scenevu {

// Stateless helpers that read a scene's arrays and counters. The two functions returning a
// string_view copy no characters, so their results hold only while the scene's strings stay alive
// and unchanged.
std::uint32_t pack_color(float r, float g, float b, float a) {
  auto byte = [](float v) -> std::uint32_t {
    v = std::clamp(v, 0.0f, 1.0f);
    // Adding 0.5 before the cut rounds to nearest: 0.5 gives 128, and 1 gives 255.5, cut to 255,
    // so no channel spills into the next.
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
    // Any kind not named above counts as strokes.
    default:
      return scene.strokes.size();
  }
}

std::string_view type_name(const Scene& scene, std::uint32_t type) {
  // type is not checked here: it must be below types.size(), so kNone must not be passed.
  const ObjectType& t = scene.types[type];
  return std::string_view(scene.names).substr(t.name_begin, t.name_size);
}

std::string_view text_content(const Scene& scene, const TextRecord& text) {
  return std::string_view(scene.text_chars).substr(text.content_begin, text.content_size);
}

std::string describe_skips(const SkipCounts& s) {
  std::string out;
  auto add = [&](std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    // An empty out marks the first nonzero count, whichever it is.
    out += out.empty() ? "skipped " : ", ";
    out += std::to_string(n);
    out += n == 1 ? one : many;
  };
  add(s.unknown_elements, " unknown element", " unknown elements");
  add(s.unknown_attributes, " unknown attribute", " unknown attributes");
  add(s.bad_elements, " element with a missing or bad number", " elements with missing or bad numbers");
  // Must directly follow the bad_elements phrase, which the parenthesis qualifies.
  if (s.bad_elements > 0 && s.first_bad_line > 0)
    out += " (the first at line " + std::to_string(s.first_bad_line) + ")";
  add(s.stray_text, " piece of text outside the elements", " pieces of text outside the elements");
  add(s.undefined_instances, " instance of an undefined type", " instances of undefined types");
  return out;
}

}  // namespace scenevu
