// The stroke font: the installed font, its parser and the advance of characters.

#include "scenevu/stroke_font.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

TEST(StrokeFont, LoadsTheInstalledFont) {
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr) << "the hershey-fonts-data package is needed";
  // The table starts at the blank, code 32, so 'A' (65) is glyph 33 and glyph 0 is the blank.
  // Extents are measured from the glyph's own origin, which is why left is negative and right
  // positive.
  const Glyph& a = font->glyphs['A' - 32];
  EXPECT_LT(a.left, 0);
  EXPECT_GT(a.right, 0);
  EXPECT_GT(a.count, 2u);
  EXPECT_EQ(font->glyphs[0].count, 0u) << "the blank has no strokes";
}

TEST(StrokeFont, RefusesTextThatIsNotAFont) {
  struct Row {
    const char* text;
    const char* error;
  };
  // The number in a header counts coordinate pairs including the extent pair: "3JZRF" promises
  // three and ends after two, and a count of 0 leaves no room for the extent. Errors are matched
  // as substrings, so the parser may add detail around them.
  const Row rows[] = {
      {"", "only 0 glyphs"},
      {"  699", "truncated header"},
      {"  699  2J", "truncated coordinates"},
      {"  699  xJZ\n", "bad coordinate count"},
      {"  699  0\n", "no extent"},
      {"  699  3JZRF", "truncated coordinates"},
      {"  699  2JZ\x01\x02\n", "bad coordinate"},
      {"  699  1JZ\n  700  1JZ\n", "only 2 glyphs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    StrokeFont font;
    std::string error;
    EXPECT_FALSE(parse_jhf(row.text, font, error));
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
}

TEST(StrokeFont, ReadsWrappedGlyphsAndPenUps) {
  // 95 glyphs: the first one wrapped over two lines, with a pen-up.
  std::string text = "  501  5I[RF\nJ[ RMT\n";
  // The padding glyphs have a count of 1, an extent and no points, and bring the total to the 95
  // the parser demands.
  for (int i = 1; i < 95; ++i) text += "  699  1JZ\n";
  StrokeFont font;
  std::string error;
  ASSERT_TRUE(parse_jhf(text, font, error)) << error;
  const Glyph& g = font.glyphs[0];
  EXPECT_EQ(g.left, 'I' - 'R');
  EXPECT_EQ(g.right, '[' - 'R');
  // The count of 5 covers I[ as the extent, then RF, J[, the pen-up " R" and MT, so four points
  // remain and the pen-up is point 2.
  ASSERT_EQ(g.count, 4u);
  EXPECT_EQ(font.points[g.first + 2].x, kPenUp);
  EXPECT_EQ(font.points[g.first + 3].y, 'T' - 'R');
}

struct Extent {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
};
// Coordinates alternate x and y, so from has to be even. An empty range leaves the inverted start
// values, with x0 above x1.
Extent extent(const std::vector<float>& s, std::size_t from = 0) {
  Extent e;
  for (std::size_t i = from; i < s.size(); i += 2) {
    e.x0 = std::min(e.x0, s[i]);
    e.x1 = std::max(e.x1, s[i]);
    e.y0 = std::min(e.y0, s[i + 1]);
    e.y1 = std::max(e.y1, s[i + 1]);
  }
  return e;
}

TEST(StrokeFont, CharactersAdvanceByTheirCellsOnTheBaseline) {
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr);
  std::vector<float> one, two;
  layout_text(*font, "H", 2, one);
  layout_text(*font, "HH", 2, two);
  Extent e = extent(one);
  EXPECT_GT(e.x0, 0.0f);
  EXPECT_LT(e.x1, kCharAdvance * 2);
  EXPECT_NEAR(e.y0, 0.0f, 1e-5) << "H stands on the baseline";
  EXPECT_GT(e.y1, 0.8f * kCharAdvance * 2) << "about as high as its cell is wide";
  ASSERT_EQ(two.size(), 2 * one.size());
  // Even indices are x, so this checks that the second H repeats the first one cell further right.
  for (std::size_t i = 0; i < one.size(); i += 2) EXPECT_FLOAT_EQ(two[one.size() + i], one[i] + kCharAdvance * 2);
  std::vector<float> q, accented;
  layout_text(*font, "?", 1, q);
  layout_text(*font, "\xc3\xa9", 1, accented);
  EXPECT_EQ(accented, q) << "one UTF-8 character, one '?'";
}

}  // namespace
}  // namespace scenevu
