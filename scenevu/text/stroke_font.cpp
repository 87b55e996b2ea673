// The stroke font: glyphs of a Hershey font in its .jhf text form, and the
// layout of a text into strokes in fixed-width character cells.
//
// A .jhf glyph is: a 5-character glyph number, a 3-character count of
// coordinate pairs, then that many pairs of characters. Each character is a
// coordinate offset from 'R'; the first pair is the glyph's left and right
// extent, and the pair " R" lifts the pen. Long glyphs may be wrapped onto
// further lines. Coordinates have y down, with the baseline at y = 9.

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "scenevu/stroke_font.h"

#ifndef SCENEVU_FONT_DIR
#define SCENEVU_FONT_DIR "/usr/share/hershey-fonts"
#endif

namespace scenevu {

namespace {

// The font file: Roman simplex, a single-stroke sans-serif face.
constexpr const char* kFontFile = "rowmans.jhf";
constexpr int kBaseline = 9;
// Font units per text unit of scale: a character cell is kCharAdvance wide
// and the glyphs' capitals about 21 font units high, which makes them about
// as high as the cell is wide.
constexpr float kUnitsPerCell = 20.0f;

}  // namespace

bool parse_jhf(std::string_view text, StrokeFont& font, std::string& error) {
  font = StrokeFont{};
  std::size_t pos = 0;
  int glyph = 0;
  auto skip_line_ends = [&] {
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
  };
  while (glyph < 95) {
    skip_line_ends();
    if (pos >= text.size()) break;
    if (text.size() - pos < 8) {
      error = "glyph " + std::to_string(glyph + 32) + ": truncated header";
      return false;
    }
    int count = 0;
    for (std::size_t i = pos + 5; i < pos + 8; ++i) {
      char c = text[i];
      if (c == ' ') continue;
      if (c < '0' || c > '9') {
        error = "glyph " + std::to_string(glyph + 32) + ": bad coordinate count";
        return false;
      }
      count = count * 10 + (c - '0');
    }
    pos += 8;
    if (count < 1) {
      error = "glyph " + std::to_string(glyph + 32) + ": no extent";
      return false;
    }
    // 2 * count coordinate characters, possibly across line breaks.
    std::string coords;
    while (static_cast<int>(coords.size()) < 2 * count && pos < text.size()) {
      char c = text[pos++];
      if (c == '\n' || c == '\r') continue;
      coords.push_back(c);
    }
    if (static_cast<int>(coords.size()) < 2 * count) {
      error = "glyph " + std::to_string(glyph + 32) + ": truncated coordinates";
      return false;
    }
    Glyph& g = font.glyphs[glyph];
    g.left = coords[0] - 'R';
    g.right = coords[1] - 'R';
    g.first = static_cast<std::uint32_t>(font.points.size());
    for (int i = 1; i < count; ++i) {
      char cx = coords[2 * i], cy = coords[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        font.points.push_back(GlyphPoint{kPenUp, 0});
        continue;
      }
      if (cx < ' ' || cx > '~' || cy < ' ' || cy > '~') {
        error = "glyph " + std::to_string(glyph + 32) + ": bad coordinate";
        return false;
      }
      font.points.push_back(GlyphPoint{static_cast<signed char>(cx - 'R'), static_cast<signed char>(cy - 'R')});
    }
    g.count = static_cast<std::uint32_t>(font.points.size()) - g.first;
    ++glyph;
  }
  if (glyph < 95) {
    error = "only " + std::to_string(glyph) + " glyphs, expected 95 (ASCII 32 to 126)";
    return false;
  }
  font.loaded = true;
  return true;
}

std::string text_font_path() {
  const char* dir = std::getenv("SCENEVU_FONT_DIR");
  return std::string(dir && *dir ? dir : SCENEVU_FONT_DIR) + "/" + kFontFile;
}

const StrokeFont* text_font() {
  static StrokeFont font;
  static std::once_flag once;
  std::call_once(once, [] {
    std::ifstream in(text_font_path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !parse_jhf(text.str(), font, error)) font.loaded = false;
  });
  return font.loaded ? &font : nullptr;
}

void layout_text(const StrokeFont& font, std::string_view text, float scale, std::vector<float>& strokes) {
  const float cell = kCharAdvance * scale;
  const float unit = cell / kUnitsPerCell;
  float x0 = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // One cell for a whole UTF-8 sequence.
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
      c = '?';
    } else if (c < 32 || c > 126) {
      c = '?';
    }
    const Glyph& g = font.glyphs[c - 32];
    // The glyph is centred in its cell.
    const float centre = x0 + 0.5f * cell;
    const float mid = 0.5f * static_cast<float>(g.left + g.right);
    bool down = false;
    float px = 0, py = 0;
    for (std::uint32_t k = 0; k < g.count; ++k) {
      const GlyphPoint& p = font.points[g.first + k];
      if (p.x == kPenUp) {
        down = false;
        continue;
      }
      float x = centre + (static_cast<float>(p.x) - mid) * unit;
      float y = static_cast<float>(kBaseline - p.y) * unit;
      if (down) strokes.insert(strokes.end(), {px, py, x, y});
      px = x;
      py = y;
      down = true;
    }
    x0 += cell;
  }
}

}  // namespace scenevu
