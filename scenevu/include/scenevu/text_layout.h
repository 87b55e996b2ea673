// The scene's texts as strokes (text_layout.cpp), shared by drawing and
// exports so that every output shows the same letters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/stroke_font.h"

namespace scenevu {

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
