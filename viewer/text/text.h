// Texts as strokes: the Hershey stroke font and the layout of a text into
// strokes, shared by drawing and exports so that every output shows the same
// letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/scene/scene.h"

namespace scenevu {

// ---------------------------------------------------------------------------
// Stroke font (stroke_font.cpp).

struct Glyph {
  int left = 0, right = 0;
  std::uint32_t first = 0, count = 0;  // into StrokeFont::points
};
struct GlyphPoint {
  signed char x, y;  // font units, y down; x == kPenUp lifts the pen
};
inline constexpr signed char kPenUp = -128;

struct StrokeFont {
  Glyph glyphs[95];  // ASCII 32 to 126
  std::vector<GlyphPoint> points;
  bool loaded = false;
};

// Parses font text in the Hershey .jhf format: glyphs for ASCII 32 to 126 in
// order. False with a message when it is not such text.
bool parse_jhf(std::string_view text, StrokeFont& font, std::string& error);

// The font file texts are drawn with: rowmans.jhf in the Hershey font folder,
// SCENEVU_FONT_DIR when set, else the folder fixed at build time (Debian's
// /usr/share/hershey-fonts unless configured otherwise).
std::string text_font_path();

// That font, loaded on first use. Null when it cannot be read.
const StrokeFont* text_font();

// Width of one character cell in text units per unit of scale.
inline constexpr float kCharAdvance = 7.5f;

// Appends x1, y1, x2, y2 for every stroke of text laid out from the origin
// at the left end of its baseline, x along the text, y up, one character
// advancing kCharAdvance * scale. A character outside ASCII 32..126 (a UTF-8
// sequence counts as one) is drawn as '?'.
void layout_text(const StrokeFont& font, std::string_view text, float scale, std::vector<float>& strokes);

// ---------------------------------------------------------------------------
// The scene's texts as strokes (text_layout.cpp), for drawing and exports
// alike.

// The strokes of one text: for a text in its own plane, lines in the world
// appended to lines; for one that faces the camera, strokes around its anchor
// appended to strokes. scratch is reused between calls.
void layout_text_record(const StrokeFont& font, std::string_view content, const TextRecord& text,
                        std::vector<float>& scratch, std::vector<LineRecord>& lines,
                        std::vector<StrokeRecord>& strokes);

// Lays out every text of the scene with the font texts are drawn with
// (text_font, loaded only when there are texts): each text's lines go into
// lines or thin_lines where the text stood in the file, its strokes into
// strokes, and the segments' ranges take them in. Without the font, sets
// font_missing instead. Runs once; a second call does nothing.
void layout_texts(Scene& scene);

// The records layout_texts makes of each text of the scene (one per stroke
// of its characters), counted without making them, for check_expansion:
// empty once the texts are laid out, all 0 without the font.
std::vector<std::uint64_t> text_record_counts(const Scene& scene);

}  // namespace scenevu
