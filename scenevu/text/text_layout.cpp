// The scene's texts laid out into records. The parser records texts as they
// stand; here each becomes strokes of the stroke font, and its lines are put
// into the line arrays at the place the text had among the lines of the file,
// so the records come out in file order as if the parser had made them.

#include <cmath>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/stroke_font.h"
#include "scenevu/surface_grid.h"
#include "scenevu/text_layout.h"
#include "scenevu/vec.h"

namespace scenevu {

void layout_text_record(const StrokeFont& font, std::string_view content, const TextRecord& text,
                        std::vector<float>& scratch, std::vector<LineRecord>& lines,
                        std::vector<StrokeRecord>& strokes) {
  scratch.clear();
  layout_text(font, content, text.scale, scratch);
  if (text.face_camera) {
    // Turned within the screen plane by zang; xang and yang do not apply.
    double a = text.angles[2] * 3.14159265358979323846 / 180.0;
    auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    for (std::size_t i = 0; i + 3 < scratch.size(); i += 4) {
      const float* t = &scratch[i];
      strokes.push_back(StrokeRecord{text.position[0], text.position[1], text.position[2], text.color,
                                     c * t[0] - s * t[1], s * t[0] + c * t[1], c * t[2] - s * t[3],
                                     s * t[2] + c * t[3], text.thickness, 0, 0, 0});
    }
    return;
  }
  float m[3][4];
  rotation_translation(text.angles, text.position, m);
  for (std::size_t i = 0; i + 3 < scratch.size(); i += 4) {
    const float* t = &scratch[i];
    Vec3 a = affine_apply(m, Vec3{t[0], t[1], 0});
    Vec3 b = affine_apply(m, Vec3{t[2], t[3], 0});
    lines.push_back(LineRecord{a.x, a.y, a.z, text.color, b.x, b.y, b.z, text.thickness});
  }
}

namespace {

// A run of laid-out lines that goes in before the line at slot.
struct Insert {
  std::uint32_t slot;
  std::uint32_t begin, end;  // into the laid-out lines
};

// Puts every insert's lines into array in place, from the back, so that
// nothing is copied twice and no second array is needed; their places go to
// placed.
void insert_lines(PagedArray<LineRecord>& array, const std::vector<Insert>& inserts,
                  const std::vector<LineRecord>& laid_out, std::vector<Range>& placed) {
  std::size_t added = 0;
  for (const Insert& in : inserts) {
    auto begin = static_cast<std::uint32_t>(in.slot + added);
    if (in.end > in.begin) placed.push_back(Range{begin, begin + (in.end - in.begin)});
    added += in.end - in.begin;
  }
  if (added == 0) return;
  std::size_t old_size = array.size();
  for (std::size_t k = 0; k < added; ++k) array.push_back();
  std::size_t read = old_size, write = old_size + added;
  for (std::size_t n = inserts.size(); n-- > 0;) {
    const Insert& in = inserts[n];
    while (read > in.slot) array[--write] = array[--read];
    for (std::uint32_t k = in.end; k-- > in.begin;) array[--write] = laid_out[k];
  }
}

}  // namespace

std::vector<std::uint64_t> text_record_counts(const Scene& scene) {
  if (scene.texts_laid_out) return {};
  std::vector<std::uint64_t> counts(scene.texts.size(), 0);
  const StrokeFont* font = scene.texts.empty() ? nullptr : text_font();
  if (!font) return counts;
  // The strokes of each glyph: a point drawn to with the pen down.
  std::uint64_t glyph_strokes[95];
  for (int g = 0; g < 95; ++g) {
    const Glyph& glyph = font->glyphs[g];
    std::uint64_t n = 0;
    bool down = false;
    for (std::uint32_t k = 0; k < glyph.count; ++k) {
      const bool up = font->points[glyph.first + k].x == kPenUp;
      if (!up && down) ++n;
      down = !up;
    }
    glyph_strokes[g] = n;
  }
  // As layout_text reads the characters: a UTF-8 sequence is one '?'.
  const std::uint64_t unknown = glyph_strokes['?' - 32];
  for (std::size_t i = 0; i < scene.texts.size(); ++i) {
    std::uint64_t n = 0;
    unsigned char last = 0;
    for (unsigned char c : text_content(scene, scene.texts[i])) {
      const bool continues = (c & 0xC0) == 0x80 && last >= 0x80;
      last = c;
      if (!continues) n += c >= 32 && c <= 126 ? glyph_strokes[c - 32] : unknown;
    }
    counts[i] = n;
  }
  return counts;
}

void layout_texts(Scene& scene) {
  if (scene.texts_laid_out || scene.texts.empty()) return;
  scene.texts_laid_out = true;
  const StrokeFont* font = text_font();
  if (!font) {
    scene.font_missing = true;
    return;
  }
  // Every text's records, and per text how many of each kind.
  std::vector<float> scratch;
  std::vector<LineRecord> laid_out;
  std::vector<StrokeRecord> strokes;
  std::vector<Insert> thick_inserts, thin_inserts;
  std::vector<std::uint32_t> stroke_end(scene.texts.size());
  for (std::size_t i = 0; i < scene.texts.size(); ++i) {
    const TextRecord& t = scene.texts[i];
    auto begin = static_cast<std::uint32_t>(laid_out.size());
    layout_text_record(*font, text_content(scene, t), t, scratch, laid_out, strokes);
    Insert in{t.line_slot, begin, static_cast<std::uint32_t>(laid_out.size())};
    (is_thin(t.thickness) ? thin_inserts : thick_inserts).push_back(in);
    stroke_end[i] = static_cast<std::uint32_t>(strokes.size());
  }
  insert_lines(scene.lines, thick_inserts, laid_out, scene.text_lines[0]);
  insert_lines(scene.thin_lines, thin_inserts, laid_out, scene.text_lines[1]);
  for (const StrokeRecord& s : strokes) scene.strokes.push_back(s);

  // The segments partition each array in file order: a segment's ranges move
  // by what its earlier segments' texts added and grow by what its own add.
  std::uint32_t shift[kRecordKinds] = {};
  std::size_t thick_i = 0, thin_i = 0;
  for (Segment& g : scene.segments) {
    for (int k = 0; k < kRecordKinds; ++k) g.records[k].begin += shift[k];
    for (std::uint32_t i = g.texts.begin; i < g.texts.end; ++i) {
      const TextRecord& t = scene.texts[i];
      const Insert& in = is_thin(t.thickness) ? thin_inserts[thin_i++] : thick_inserts[thick_i++];
      shift[is_thin(t.thickness) ? kThinLineRecords : kLineRecords] += in.end - in.begin;
      shift[kStrokeRecords] = stroke_end[i];
    }
    for (int k = 0; k < kRecordKinds; ++k) g.records[k].end += shift[k];
  }
  move_meshes_past_texts(scene);
}

}  // namespace scenevu
