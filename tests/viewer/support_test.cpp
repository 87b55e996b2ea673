// The viewer's helpers: the stroke font, the command line, the view.

#include <cmath>

#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

TEST(StrokeFont, LoadsTheInstalledFont) {
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr) << "the hershey-fonts-data package is needed";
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
  for (int i = 1; i < 95; ++i) text += "  699  1JZ\n";
  StrokeFont font;
  std::string error;
  ASSERT_TRUE(parse_jhf(text, font, error)) << error;
  const Glyph& g = font.glyphs[0];
  EXPECT_EQ(g.left, 'I' - 'R');
  EXPECT_EQ(g.right, '[' - 'R');
  ASSERT_EQ(g.count, 4u);
  EXPECT_EQ(font.points[g.first + 2].x, kPenUp);
  EXPECT_EQ(font.points[g.first + 3].y, 'T' - 'R');
}

struct Extent {
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
};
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
  for (std::size_t i = 0; i < one.size(); i += 2)
    EXPECT_FLOAT_EQ(two[one.size() + i], one[i] + kCharAdvance * 2);
  std::vector<float> q, accented;
  layout_text(*font, "?", 1, q);
  layout_text(*font, "\xc3\xa9", 1, accented);
  EXPECT_EQ(accented, q) << "one UTF-8 character, one '?'";
}

struct OptionRow {
  std::vector<const char*> args;
  const char* error;  // empty: accepted
  int width, height;
  const char* png;
};

TEST(Options, TableOfCommandLines) {
  const OptionRow rows[] = {
      // The launch line of surfgram.
      {{"-aspect_ratio", "0.8", "data.scn"}, "", 1000, 800, ""},
      {{"data.scn"}, "", 1000, 800, ""},
      {{"-aspect_ratio", "0.5", "data.scn"}, "", 1000, 500, ""},
      {{"--aspect_ratio=1.25", "data.scn"}, "", 1000, 1250, ""},
      {{"--size", "320x200", "-aspect_ratio", "0.5", "a.scn"}, "", 320, 200, ""},
      {{"--png", "out.png", "--size=64x48", "a.scn"}, "", 64, 48, "out.png"},
      {{"--view", "30,-20", "a.scn"}, "", 1000, 800, ""},
      // Errors.
      {{}, "no scene file given", 0, 0, ""},
      {{"a.scn", "b.scn"}, "more than one scene file", 0, 0, ""},
      {{"-aspect_ratio"}, "needs a value", 0, 0, ""},
      {{"-aspect_ratio", "wide", "a.scn"}, "bad aspect ratio 'wide'", 0, 0, ""},
      {{"-aspect_ratio", "0", "a.scn"}, "bad aspect ratio", 0, 0, ""},
      {{"-aspect_ratio", "nan", "a.scn"}, "bad aspect ratio", 0, 0, ""},
      {{"--size", "100", "a.scn"}, "bad size '100'", 0, 0, ""},
      {{"--size", "8x8", "a.scn"}, "bad size", 0, 0, ""},
      {{"--size", "100x99999", "a.scn"}, "bad size", 0, 0, ""},
      {{"--view", "30", "a.scn"}, "bad view", 0, 0, ""},
      {{"--view", "30,100", "a.scn"}, "bad view", 0, 0, ""},
      {{"--samples", "99", "a.scn"}, "bad sample count", 0, 0, ""},
      {{"--png=", "a.scn"}, "needs a file name", 0, 0, ""},
      {{"-x", "a.scn"}, "unknown option '-x'", 0, 0, ""},
  };
  for (const OptionRow& row : rows) {
    std::vector<const char*> argv{"scenevu"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string joined;
    for (const char* a : row.args) joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    ViewerSettings s = default_settings();
    std::string error;
    bool ok = parse_options(static_cast<int>(argv.size()), argv.data(), s, error);
    if (*row.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(s.width, row.width);
    EXPECT_EQ(s.height, row.height);
    EXPECT_EQ(s.png_path, row.png);
    EXPECT_EQ(s.png_given, *row.png != 0);
  }
  ViewerSettings help = default_settings();
  std::string error;
  const char* argv[] = {"scenevu", "--help"};
  EXPECT_TRUE(parse_options(2, argv, help, error));
  EXPECT_TRUE(help.help);
}

TEST(Options, PictureBesideTheScene) {
  const std::pair<const char*, const char*> rows[] = {
      {"data.scn", "data.png"},   {"dir.v2/data.scn", "dir.v2/data.png"},
      {"dir.v2/data", "dir.v2/data.png"}, {".scn", ".scn.png"},
      {"a.b.scn", "a.b.png"},     {"/tmp/x.scn", "/tmp/x.png"},
  };
  for (auto [scene, png] : rows) EXPECT_EQ(png_path_beside(scene), png) << scene;
  EXPECT_EQ(png_path_beside("data.scn", 2), "data-2.png");
}

TEST(View, FromTheFileCamera) {
  Camera c;  // position (120, 130, 140), point of interest (0, -5, 0)
  View v = view_from_camera(c);
  EXPECT_NEAR(v.azimuth, std::atan2(120.0, 140.0) * 180 / M_PI, 1e-5);
  EXPECT_NEAR(v.distance, std::sqrt(120.0 * 120 + 135.0 * 135 + 140.0 * 140), 1e-4);
  Vec3 eye = view_eye(v);
  EXPECT_NEAR(eye.x, 120, 1e-3);
  EXPECT_NEAR(eye.y, 130, 1e-3);
  EXPECT_NEAR(eye.z, 140, 1e-3);
  // The point of interest projects to the centre; near and far to -1 and 1.
  Mat4 m = view_projection(v, 1000, 800);
  auto project = [&](Vec3 p) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
    return Vec3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  };
  Vec3 centre = project(v.target);
  EXPECT_NEAR(centre.x, 0, 1e-5);
  EXPECT_NEAR(centre.y, 0, 1e-5);
  Vec3 towards = normalize(v.target - eye);
  EXPECT_NEAR(project(eye + towards * c.near_plane).z, -1, 1e-4);
  EXPECT_NEAR(project(eye + towards * c.far_plane).z, 1, 1e-3);
  // Up in the world is up on the screen.
  EXPECT_GT(project(v.target + Vec3{0, 10, 0}).y, 0.0f);
}

TEST(View, DegenerateCameraStillLooksSomewhere) {
  Camera c;
  for (int i = 0; i < 3; ++i) c.position[i] = c.pointat[i];
  View v = view_from_camera(c);
  EXPECT_GT(v.distance, 0);
  c.position[0] = 0, c.position[1] = 100, c.position[2] = 0;  // straight above
  for (int i = 0; i < 3; ++i) c.pointat[i] = 0;
  v = view_from_camera(c);
  EXPECT_LE(v.elevation, kMaxElevation);
  Vec3 right, up;
  view_axes(v, right, up);
  EXPECT_NEAR(dot(right, right), 1, 1e-5);
}

TEST(View, OrbitZoomAndPan) {
  View v = view_from_camera(Camera{});
  View o = v;
  orbit(o, 10, 100);
  EXPECT_NEAR(o.azimuth, v.azimuth + 10, 1e-9);
  EXPECT_EQ(o.elevation, kMaxElevation);
  View z = v;
  zoom(z, 0.5);
  EXPECT_NEAR(z.distance, v.distance / 2, 1e-9);
  EXPECT_NEAR(z.near_plane, v.near_plane / 2, 1e-5);
  View p = v;
  pan(p, 100, 0, 800);
  Vec3 right, up;
  view_axes(v, right, up);
  EXPECT_LT(dot(p.target - v.target, right), 0.0f) << "dragging right moves the scene right";
}

TEST(View, ForegroundFrameSpansTheWidth) {
  Mat4 m = frame_projection(1000, 800);
  auto x = [&](float fx, float fy) { return m.m[0] * fx + m.m[4] * fy + m.m[12]; };
  auto y = [&](float fx, float fy) { return m.m[1] * fx + m.m[5] * fy + m.m[13]; };
  EXPECT_NEAR(x(0, 0), -1, 1e-6);
  EXPECT_NEAR(x(100, 0), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop - 80), -1, 1e-5) << "same units across and down";
}

}  // namespace
}  // namespace scenevu
