// Fuzz target: the viewer's scene parser, the layout of its texts and the
// expansion of its object types on arbitrary bytes.
//
// Besides crashes and undefined behaviour it checks: parsing the bytes whole
// and in chunks of a size taken from the first byte gives the same outcome
// (the same records, texts, counts and error line and message), since the file
// reader feeds the parser through a buffer, and so does the parallel parse
// in pieces of that size on two threads; an error names a line inside the
// text and a message; every stored coordinate is finite; and the expansion
// either succeeds or names its failure.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "scenevu/draw_list.h"
#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/text_layout.h"

namespace {

template <class T>
bool same_records(const scenevu::PagedArray<T>& a, const scenevu::PagedArray<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return false;
  return true;
}

bool same_text(const scenevu::TextRecord& a, const scenevu::TextRecord& b) {
  return std::memcmp(a.position, b.position, sizeof a.position) == 0 &&
         std::memcmp(a.angles, b.angles, sizeof a.angles) == 0 && a.color == b.color && a.scale == b.scale &&
         a.thickness == b.thickness && a.face_camera == b.face_camera && a.content_begin == b.content_begin &&
         a.content_size == b.content_size && a.line_slot == b.line_slot;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t chunk = size > 0 ? 1 + data[0] % 61 : 1;

  scenevu::Scene whole, parts, parallel;
  scenevu::LoadError whole_error, parts_error, parallel_error;
  bool ok = scenevu::parse_scene_buffer(text, whole, whole_error);
  bool parts_ok = scenevu::parse_scene_buffer(text, parts, parts_error, chunk);
  bool parallel_ok = scenevu::parse_scene_parallel(text, parallel, parallel_error, {2, chunk, nullptr});
  FUZZ_CHECK(ok == parts_ok && ok == parallel_ok);
  if (!ok) {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(whole_error.line >= 1 && whole_error.line <= lines);
    FUZZ_CHECK(!whole_error.message.empty());
    FUZZ_CHECK(parts_error.line == whole_error.line && parts_error.message == whole_error.message);
    FUZZ_CHECK(parallel_error.line == whole_error.line && parallel_error.message == whole_error.message);
    return 0;
  }
  for (const scenevu::Scene* other : {&parts, &parallel}) {
    FUZZ_CHECK(same_records(whole.quads, other->quads));
    FUZZ_CHECK(same_records(whole.lines, other->lines));
    FUZZ_CHECK(same_records(whole.thin_lines, other->thin_lines));
    FUZZ_CHECK(same_records(whole.strokes, other->strokes));
    FUZZ_CHECK(same_records(whole.instances, other->instances));
    FUZZ_CHECK(whole.texts.size() == other->texts.size() && whole.text_chars == other->text_chars);
    for (std::size_t i = 0; i < whole.texts.size(); ++i) FUZZ_CHECK(same_text(whole.texts[i], other->texts[i]));
    FUZZ_CHECK(whole.types.size() == other->types.size() && whole.segments.size() == other->segments.size());
    FUZZ_CHECK(std::memcmp(&whole.skipped, &other->skipped, sizeof whole.skipped) == 0);
    FUZZ_CHECK(whole.line_count == other->line_count && other->bytes == size);
  }
  FUZZ_CHECK(whole.bytes == size);

  scenevu::layout_texts(whole);
  for (std::size_t i = 0; i < whole.quads.size(); ++i)
    for (const scenevu::Corner& c : whole.quads[i].corner) FUZZ_CHECK(finite(c.x) && finite(c.y) && finite(c.z));
  for (const auto* lines : {&whole.lines, &whole.thin_lines})
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const scenevu::LineRecord& l = (*lines)[i];
      FUZZ_CHECK(finite(l.ax) && finite(l.ay) && finite(l.az) && finite(l.bx) && finite(l.by) && finite(l.bz));
    }
  for (std::size_t i = 0; i < whole.thin_lines.size(); ++i) FUZZ_CHECK(whole.thin_lines[i].thick <= 1);

  // A small limit keeps exploding nestings quick.
  scenevu::DrawList draw;
  scenevu::LoadError error;
  if (!scenevu::resolve_scene(whole, draw, error, 100000)) FUZZ_CHECK(!error.message.empty());
  return 0;
}
