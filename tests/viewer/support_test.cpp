// The viewer's helpers: the stroke font, the command line, the view.

#include <cmath>
#include <cstring>

#include "scenevu/bounds.h"
#include "scenevu/paged_array.h"
#include "scenevu/picture_path.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/stroke_font.h"
#include "scenevu/text_layout.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "tests/viewer/viewer_test_util.h"
#include "viewer/not_a_scene.h"
#include "viewer/options.h"

namespace scenevu {
namespace {

TEST(StrokeFont, LoadsTheInstalledFont) {
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr) << "the hershey-fonts-data package is needed";
  // Glyphs are indexed by character code less 32.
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
  // The cases run from no text at all, through a cut header, a bad count and cut or unprintable
  // coordinates, to two well-formed glyphs that are still too few for a font.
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
  // I[ gives the extent as offsets from 'R', here -9 and 9. The line break falls between two pairs
  // and must not be taken for a coordinate or for the start of a new glyph.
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
// The inverted start values let the first point set all four limits without a special case.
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
  // Two equal characters must yield twice the floats, which also keeps the index one.size() + i in
  // the loop below within bounds.
  ASSERT_EQ(two.size(), 2 * one.size());
  for (std::size_t i = 0; i < one.size(); i += 2) EXPECT_FLOAT_EQ(two[one.size() + i], one[i] + kCharAdvance * 2);
  std::vector<float> q, accented;
  layout_text(*font, "?", 1, q);
  // The two bytes c3 a9 encode a single character. Counting bytes instead would give two question
  // marks and a longer vector.
  layout_text(*font, "\xc3\xa9", 1, accented);
  EXPECT_EQ(accented, q) << "one UTF-8 character, one '?'";
}

// One command line and what parsing it must give. When error is set, the test looks at nothing but
// the message, so the remaining fields of such rows are placeholders.
struct OptionRow {
  std::vector<const char*> args;
  const char* error;  // empty: accepted
  int width, height;
  // Empty means that no picture was asked for, and png_given must then be false.
  const char* png;
  const char* scene = nullptr;  // the scene file when checked
};

// The parser records texts; their layout puts each text's lines where the
// text stood among the lines of the file and widens the segments to match,
// so records and draw batches are as if the lines had been read in place.
TEST(TextLayout, LinesGoWhereTheTextStoodAndSegmentsTakeThemIn) {
  // The x1 value serves as a label: it comes back as ax in the record, so the checks below can
  // tell which line of the scene a record came from.
  auto line = [](int x, int thick) {
    return "<drawline x1=\"" + std::to_string(x) +
           "\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"9e9\" r=\"1\" g=\"0\" b=\"0\" "
           "thick=\"" +
           std::to_string(thick) + "\"/>\n";
  };
  // The face argument is pasted in as a further attribute, so an empty string leaves an ordinary
  // text that is placed by its angles.
  auto text = [](const char* content, int thickness, const char* face) {
    return std::string(
               "<text name=\"t\" x=\"1\" y=\"2\" z=\"3\" xang=\"10\" yang=\"20\" zang=\"30\" r=\"0\" "
               "g=\"0\" b=\"1\" scale=\"0.5\" thickness=\"") +
           std::to_string(thickness) + "\"" + face + "> " + content + " </text>\n";
  };
  // Thickness 1 ends up in thin_lines, while 2 and 3 end up in lines. Texts stand before, between
  // and after plain lines, inside and outside a type, and in the front layer, so a layout that
  // merely appended its lines at the end would fail.
  const std::string scene = line(1, 1) + text("T1", 1, "") + line(2, 1) + "<def_obj kind=\"g\">\n" + line(3, 1) +
                            text("T2", 1, " face=\"camera\"") + text("T3", 2, "") + "</def_obj>\n" + line(4, 3) +
                            text("T4", 2, "") + "<bgfgstate state = \"F\"/>\n" + text("T5", 1, "") +
                            "<inst_obj kind=\"g\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr);
  // Both chunk settings must give the same records and segments, so the expectations below are
  // shared.
  for (std::size_t chunk : {std::size_t(0), std::size_t(5)}) {
    SCOPED_TRACE(std::string("chunk ") + std::to_string(chunk));
    auto r = testing::load(scene, chunk);
    ASSERT_TRUE(r->ok) << r->error.message;
    Scene& s = r->scene;
    ASSERT_EQ(s.texts.size(), 5u);
    // Each text laid out alone.
    std::vector<float> scratch;
    std::vector<LineRecord> of[5];
    std::vector<StrokeRecord> strokes;
    // Laying out each text separately gives the reference records that are then searched for at
    // their places in the loaded scene. T2, at index 1, is the one that yields strokes; its line
    // records are not expected in either line array.
    for (int i = 0; i < 5; ++i) {
      std::vector<StrokeRecord> faced;
      layout_text_record(*font, text_content(s, s.texts[i]), s.texts[i], scratch, of[i], faced);
      EXPECT_EQ(faced.empty(), i != 1) << "only T2 faces the camera";
      if (i == 1) strokes = faced;
    }
    // The index arithmetic below would prove little if these texts contributed no records, so that
    // case stops the test here.
    ASSERT_FALSE(of[0].empty() || strokes.empty() || of[2].empty());
    // Joins the parts in order and compares them with the array byte by byte, so a difference in
    // any field of a record counts, not just in its end points.
    auto expect_lines = [](const PagedArray<LineRecord>& got, const std::vector<std::vector<LineRecord>>& parts) {
      std::vector<LineRecord> want;
      for (const auto& p : parts) want.insert(want.end(), p.begin(), p.end());
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(LineRecord)), 0) << "record " << i;
    };
    // Takes a record from the array under test itself, so comparing it there proves nothing about
    // its identity. The ax checks that follow the comparison supply that.
    auto one = [](const PagedArray<LineRecord>& a, std::size_t i) { return std::vector<LineRecord>{a[i]}; };
    const std::size_t n0 = of[0].size(), n3 = of[2].size();
    // thin: 1, T1, 2, 3, T5; thick: T3, 4, T4.
    expect_lines(s.thin_lines,
                 {one(s.thin_lines, 0), of[0], one(s.thin_lines, n0 + 1), one(s.thin_lines, n0 + 2), of[4]});
    EXPECT_EQ(s.thin_lines[0].ax, 1);
    EXPECT_EQ(s.thin_lines[n0 + 1].ax, 2);
    EXPECT_EQ(s.thin_lines[n0 + 2].ax, 3);
    expect_lines(s.lines, {of[2], one(s.lines, n3), of[3]});
    EXPECT_EQ(s.lines[n3].ax, 4);
    ASSERT_EQ(s.strokes.size(), strokes.size());
    // The type's segment: its line, the camera-facing text's strokes, the thick text's lines.
    const Segment& g = s.segments[s.types[2].first_segment];
    EXPECT_EQ(g.records[kThinLineRecords].begin, n0 + 2);
    EXPECT_EQ(g.records[kThinLineRecords].end, n0 + 3);
    EXPECT_EQ(g.records[kStrokeRecords].begin, 0u);
    EXPECT_EQ(g.records[kStrokeRecords].end, strokes.size());
    EXPECT_EQ(g.records[kLineRecords].begin, 0u);
    EXPECT_EQ(g.records[kLineRecords].end, n3);
    // The front layer's segment holds the last text.
    const Segment& f = s.segments[s.types[kFrontLayer].first_segment];
    EXPECT_EQ(f.records[kThinLineRecords].begin, n0 + 3);
    EXPECT_EQ(f.records[kThinLineRecords].end, s.thin_lines.size());
    // A second layout changes nothing.
    std::size_t before = s.thin_lines.size();
    // The loaded scene already holds the text lines, so calling this again must not insert them
    // twice.
    layout_texts(s);
    EXPECT_EQ(s.thin_lines.size(), before);
  }
}

TEST(Options, TableOfCommandLines) {
  // The aspect ratio is height over width: 0.5 with the default width of 1000 gives 500, and 1.25
  // gives 1250. An explicit size wins over the ratio, so 320x200 with 0.5 keeps 200 rather than
  // 160. Rows with an error text need just a part of the message to match.
  const OptionRow rows[] = {
      // The launch line of surfgram.
      {{"-aspect_ratio", "0.8", "data.scn"}, "", 1000, 800, ""},
      {{"data.scn"}, "", 1000, 800, ""},
      {{"-aspect_ratio", "0.5", "data.scn"}, "", 1000, 500, ""},
      {{"--aspect_ratio=1.25", "data.scn"}, "", 1000, 1250, ""},
      {{"--size", "320x200", "-aspect_ratio", "0.5", "a.scn"}, "", 320, 200, ""},
      {{"--png", "out.png", "--size=64x48", "a.scn"}, "", 64, 48, "out.png"},
      {{"--view", "30,-20", "a.scn"}, "", 1000, 800, ""},
      // After "--" every argument is a file name, even one that begins with '-'.
      {{"--", "-h.scn"}, "", 1000, 800, "", "-h.scn"},
      {{"--png", "o.png", "--", "--size=64x48"}, "", 1000, 800, "o.png", "--size=64x48"},
      {{"--", "--"}, "", 1000, 800, "", "--"},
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
      {{"--"}, "no scene file given", 0, 0, ""},
      {{"--", "a.scn", "-x"}, "more than one scene file ('a.scn' and '-x')", 0, 0, ""},
  };
  for (const OptionRow& row : rows) {
    // The first element stands for the program name, which the parser does not treat as an
    // argument.
    std::vector<const char*> argv{"scenevu"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string joined;
    for (const char* a : row.args) joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    // Settings start afresh for every row, so nothing set by one command line can carry over into
    // the next.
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
    if (row.scene) {
      EXPECT_EQ(s.scene_path, row.scene);
    }
  }
  // Asking for help succeeds without a scene file, though leaving the file out is an error
  // otherwise.
  ViewerSettings help = default_settings();
  std::string error;
  const char* argv[] = {"scenevu", "--help"};
  EXPECT_TRUE(parse_options(2, argv, help, error));
  EXPECT_TRUE(help.help);
}

TEST(Options, PictureBesideTheScene) {
  // Only the extension of the last path component is replaced. The dot in dir.v2 belongs to a
  // directory and stays, and a leading dot as in .scn starts a name rather than an extension, so
  // .png is appended there.
  const std::pair<const char*, const char*> rows[] = {
      {"data.scn", "data.png"},
      {"dir.v2/data.scn", "dir.v2/data.png"},
      {"dir.v2/data", "dir.v2/data.png"},
      {".scn", ".scn.png"},
      {"a.b.scn", "a.b.png"},
      {"/tmp/x.scn", "/tmp/x.png"},
  };
  for (auto [scene, png] : rows) EXPECT_EQ(png_path_beside(scene), png) << scene;
  // The number goes between the stem and the extension.
  EXPECT_EQ(png_path_beside("data.scn", 2), "data-2.png");
}

TEST(View, FromTheFileCamera) {
  Camera c;  // position (120, 130, 140), point of interest (0, -5, 0)
  View v = view_from_camera(c);
  // Azimuth is measured from +z toward +x, in degrees: atan2(120, 140) is about 40.6. The height
  // difference is 130 - (-5) = 135, which makes the distance about 228.5.
  EXPECT_NEAR(v.azimuth, std::atan2(120.0, 140.0) * 180 / M_PI, 1e-5);
  EXPECT_NEAR(v.distance, std::sqrt(120.0 * 120 + 135.0 * 135 + 140.0 * 140), 1e-4);
  // Going back from angles and distance to the eye must return the camera's position, so the
  // conversion loses nothing but rounding.
  Vec3 eye = view_eye(v);
  EXPECT_NEAR(eye.x, 120, 1e-3);
  EXPECT_NEAR(eye.y, 130, 1e-3);
  EXPECT_NEAR(eye.z, 140, 1e-3);
  // The point of interest projects to the centre; near and far to -1 and 1.
  Mat4 m = view_projection(v, 1000, 800);
  // Multiplies by a column-major matrix, where element r + 4 * c is row r and column c, and then
  // divides by w to get normalized device coordinates.
  auto project = [&](Vec3 p) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
    return Vec3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  };
  Vec3 centre = project(v.target);
  EXPECT_NEAR(centre.x, 0, 1e-5);
  EXPECT_NEAR(centre.y, 0, 1e-5);
  // The plane distances are measured along the line of sight, so the points to test lie on the ray
  // from the eye to the target.
  Vec3 towards = normalize(v.target - eye);
  EXPECT_NEAR(project(eye + towards * c.near_plane).z, -1, 1e-4);
  EXPECT_NEAR(project(eye + towards * c.far_plane).z, 1, 1e-3);
  // Up in the world is up on the screen.
  EXPECT_GT(project(v.target + Vec3{0, 10, 0}).y, 0.0f);
}

TEST(View, DegenerateCameraStillLooksSomewhere) {
  Camera c;
  // With the eye on the point of interest there is no direction and no length to derive a view
  // from, yet the distance must come out positive.
  for (int i = 0; i < 3; ++i) c.position[i] = c.pointat[i];
  View v = view_from_camera(c);
  EXPECT_GT(v.distance, 0);
  c.position[0] = 0, c.position[1] = 100, c.position[2] = 0;  // straight above
  for (int i = 0; i < 3; ++i) c.pointat[i] = 0;
  v = view_from_camera(c);
  // Looking straight down would make the line of sight parallel to the world's up direction and
  // leave the right axis undefined. The cap on elevation prevents this, which the unit length of
  // right confirms.
  EXPECT_LE(v.elevation, kMaxElevation);
  Vec3 right, up;
  view_axes(v, right, up);
  EXPECT_NEAR(dot(right, right), 1, 1e-5);
}

TEST(View, OrbitZoomAndPan) {
  View v = view_from_camera(Camera{});
  View o = v;
  // The turn is added to the azimuth as it is, while 100 degrees more elevation would pass over
  // the top and is cut off at the limit.
  orbit(o, 10, 100);
  EXPECT_NEAR(o.azimuth, v.azimuth + 10, 1e-9);
  EXPECT_EQ(o.elevation, kMaxElevation);
  View z = v;
  zoom(z, 0.5);
  EXPECT_NEAR(z.distance, v.distance / 2, 1e-9);
  // The near plane shrinks along with the distance; left where it was, it would cut into the scene
  // as the eye comes closer.
  EXPECT_NEAR(z.near_plane, v.near_plane / 2, 1e-5);
  View p = v;
  pan(p, 100, 0, 800);
  Vec3 right, up;
  view_axes(v, right, up);
  // The scene follows the pointer because the target moves the opposite way, against the right
  // axis.
  EXPECT_LT(dot(p.target - v.target, right), 0.0f) << "dragging right moves the scene right";
}

TEST(View, ForegroundFrameSpansTheWidth) {
  // The frame is 100 units wide whatever the window. At 1000 by 800 the height is therefore 100 *
  // 800 / 1000 = 80 units, counted down from kFrameTop.
  Mat4 m = frame_projection(1000, 800);
  auto x = [&](float fx, float fy) { return m.m[0] * fx + m.m[4] * fy + m.m[12]; };
  auto y = [&](float fx, float fy) { return m.m[1] * fx + m.m[5] * fy + m.m[13]; };
  EXPECT_NEAR(x(0, 0), -1, 1e-6);
  EXPECT_NEAR(x(100, 0), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop - 80), -1, 1e-5) << "same units across and down";
}

// The comparisons are strict, so an eye lying exactly on a face of the box counts as outside.
bool inside(const Bounds& b, Vec3 p) {
  return p.x > b.lo.x && p.x < b.hi.x && p.y > b.lo.y && p.y < b.hi.y && p.z > b.lo.z && p.z < b.hi.z;
}

TEST(View, ZoomKeepsTheEyeOutOfThePlotAndThePlotInSight) {
  Bounds plot;
  plot.add({-50, -50, -50});
  plot.add({50, 50, 50});
  struct Row {
    const char* what;
    Vec3 target;
    double azimuth, elevation;
  };
  // The targets and angles vary because the distance at which the eye meets the box depends on
  // both, and a target off the plot puts the box away from the point being zoomed toward.
  const Row rows[] = {
      {"the file camera's target", {0, -5, 0}, 40, 35},
      {"along an axis", {0, 0, 0}, 0, 0},
      {"from above", {0, 0, 0}, 10, 89.5},
      {"the target panned off the plot", {0, 200, 0}, 40, 35},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    View v = view_from_camera(Camera{});
    v.target = row.target;
    v.azimuth = row.azimuth;
    v.elevation = row.elevation;
    // Without a limit, 200 steps of 0.9 would shrink the distance to less than a billionth, well
    // inside the box. The 400 steps outward below likewise go far beyond any sensible distance, so
    // both loops end at the limits.
    for (int i = 0; i < 200; ++i) zoom_within(v, 0.9, plot);
    EXPECT_FALSE(inside(plot, view_eye(v))) << v.distance;
    EXPECT_GT(v.near_plane, 0.0f);
    for (int i = 0; i < 400; ++i) zoom_within(v, 1 / 0.9, plot);
    // The ball around the plot fills at least a tenth of the view's height.
    Vec3 off = view_eye(v) - (plot.lo + plot.hi) * 0.5f;
    double distance = std::sqrt(static_cast<double>(dot(off, off)));
    // The ball's radius is half the box diagonal, 50 * sqrt(3) or about 86.6. Half the view's
    // height at that distance is distance * tan(fov / 2), and dividing by 360 instead of 180 both
    // halves the angle and converts it to radians.
    double share = 50 * std::sqrt(3.0) / (distance * std::tan(v.fov * 3.14159265358979 / 360));
    EXPECT_GT(share, 0.1);
    EXPECT_LT(share, 0.3) << "yet zooming out went far";
  }
  // An eye inside the box (a file's camera may stand there) may move out,
  // not further in.
  View v = view_from_camera(Camera{});
  v.target = {0, 0, 0};
  v.distance = 10;
  // At distance 10 from the centre the eye is well within the box, so the step inward is refused
  // and the distance stays exactly as it was. The step outward to 20 is granted although the eye
  // is still inside.
  zoom_within(v, 0.5, plot);
  EXPECT_EQ(v.distance, 10);
  zoom_within(v, 2, plot);
  EXPECT_EQ(v.distance, 20);
  // No plot: no limits.
  zoom_within(v, 0.5, Bounds{});
  EXPECT_EQ(v.distance, 10);
}

TEST(View, PanKeepsTheTargetNearThePlot) {
  Bounds plot;
  plot.add({-50, -50, -50});
  plot.add({50, 50, 50});
  View v = view_from_camera(Camera{});
  // Many large drags in the same direction, enough to reach the limit whichever way the camera's
  // axes point.
  for (int i = 0; i < 100; ++i) pan_within(v, 400, 300, 800, plot);
  for (float c : {v.target.x, v.target.y, v.target.z}) {
    // The limit lies 50 units beyond the faces of the box, and the small excess allows for float
    // rounding.
    EXPECT_LE(c, 100.001f);
    EXPECT_GE(c, -100.001f);
  }
  // Back toward the plot is always free.
  View back = v;
  // The target now rests at the limit, and the reverse drag must still move it by more than one
  // unit.
  pan_within(back, -400, -300, 800, plot);
  Vec3 moved = back.target - v.target;
  EXPECT_GT(dot(moved, moved), 1.0f);
  // A target outside the widened box (a file's camera may look there) may
  // come nearer, not go further.
  View far = view_from_camera(Camera{});
  far.target = {500, 0, 0};
  View near = far;
  // Which of the two opposite drags leads toward the plot depends on the camera's azimuth. Taking
  // the larger and the smaller x of the results checks both rules without having to know: neither
  // may pass 500, and one has to drop below 499.
  pan_within(near, 10, 0, 800, plot);
  pan_within(far, -10, 0, 800, plot);
  EXPECT_LE(std::max(near.target.x, far.target.x), 500.0f) << "not further";
  EXPECT_LT(std::min(near.target.x, far.target.x), 499.0f) << "but nearer";
}

TEST(View, AsACommandLineArgument) {
  struct Row {
    double azimuth, elevation;
    const char* argument;
  };
  // Angles are rounded to one decimal and a trailing .0 is dropped. The azimuth is wrapped by full
  // turns, so 370 becomes 10 and -190 becomes 170, while 180 stays. A tiny negative angle must
  // print as 0, not -0.
  const Row rows[] = {
      {40.6, 36.2, "--view 40.6,36.2"}, {30, 20, "--view 30,20"},       {-60, 15, "--view -60,15"},
      {370, 0, "--view 10,0"},          {-190, -5.04, "--view 170,-5"}, {180, 89.5, "--view 180,89.5"},
      {-0.02, 0.01, "--view 0,0"},
  };
  for (const Row& row : rows) {
    View v;
    v.azimuth = row.azimuth;
    v.elevation = row.elevation;
    EXPECT_EQ(view_argument(v), row.argument);
  }
}

TEST(Bounds, InstancesPlacedAndTheForegroundLeftOut) {
  const std::string scene =
      "<def_obj kind=\"post\">\n"
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"0\" y2=\"10\" z2=\"0\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" "
      "thick=\"1\"/>\n"
      "</def_obj>\n"
      "<inst_obj kind=\"post\" x=\"5\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n"
      "<inst_obj kind=\"post\" x=\"-5\" y=\"0\" z=\"-3\" xang=\"90\" yang=\"0\" zang=\"0\"/>\n"
      "<def_box kind=\"b\" length=\"2\" width=\"2\" height=\"4\" r=\"1\" g=\"0\" b=\"0\" transp=\"1\"/>\n"
      "<inst_obj kind=\"b\" x=\"0\" y=\"-10\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n"
      "<bgfgstate state=\"F\"/>\n"
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"500\" y2=\"500\" z2=\"500\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" "
      "b=\"0\" thick=\"1\"/>\n";
  auto r = testing::load(scene);
  ASSERT_TRUE(r->ok) << r->error.message;
  // The foreground line reaches to 500 on all axes, so the upper limits checked below would be far
  // exceeded if it were counted.
  Bounds b = scene_bounds(r->scene, r->draw);
  ASSERT_FALSE(b.empty());
  // The second post lies along +z from (-5, 0, -3); the box spans y -12..-8.
  EXPECT_NEAR(b.lo.x, -5, 1e-4);
  EXPECT_NEAR(b.hi.x, 5, 1e-4);
  EXPECT_NEAR(b.lo.y, -12, 1e-4);
  EXPECT_NEAR(b.hi.y, 10, 1e-4);
  EXPECT_NEAR(b.lo.z, -3, 1e-4);
  EXPECT_NEAR(b.hi.z, 7, 1e-4);
  EXPECT_FALSE(scene_is_empty(r->scene));
  EXPECT_TRUE(scene_is_empty(testing::load("")->scene));
  // Tags alone do not make a scene: a comment and a sphere without attributes leave it empty,
  // whereas the background colour in the next check is enough to count as content.
  EXPECT_TRUE(scene_is_empty(testing::load("<!-- nothing -->\n<sphere/>\n")->scene));
  EXPECT_FALSE(scene_is_empty(testing::load("<bgcolor r=\"0\" g=\"0\" b=\"0.2\"/>\n")->scene));
}

TEST(NotAScene, MatrixTextIsTold) {
  struct Row {
    const char* text;
    bool matrix;
  };
  // Words are tolerated when numbers outweigh them, as with the lone "next" among six numbers or
  // three column names above nine. A tag decides against a matrix even when four numbers follow
  // it.
  const Row rows[] = {
      {"1\n2\n3\nnext\n4\n5\n6\n", true},      // the plain layout
      {"0,1,2\n0.5,1e3,-2\n", true},           // CSV with column numbers
      {"a,b,c\n1,2,3\n4,5,6\n7,8,9\n", true},  // a header of names among many numbers
      {"x y\n", false},                        // no numbers
      {"42\n", false},                         // one number is no matrix
      {"<quad>1 2 3 4</quad>\n", false},       // tags: a scene, if a broken one
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(looks_like_matrix(row.text), row.matrix);
  }
}

}  // namespace
}  // namespace scenevu
