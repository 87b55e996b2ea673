// Pictures rendered off-screen (EGL, Mesa's software renderer) at small
// sizes: probes of single pixels and regions in tiny scenes, and whole-plot
// pictures compared with golden PNGs within a tolerance.
//
// SURFGRAM_REGEN=1 (tests/golden_switch.h) rewrites the golden PNGs instead
// of comparing; look at every rewritten picture before committing it.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenevu/image.h"
#include "scenevu/model/reduced_mesh.h"
#include "scenevu/offscreen.h"
#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"
#include "tests/golden_switch.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using testing::quad;

// One off-screen context for the whole program.
class OffscreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(offscreen_create(context_, error)) << error;
  }
  void TearDown() override { offscreen_destroy(context_); }

 private:
  OffscreenContext context_;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OffscreenEnvironment);

struct Rgb {
  int r, g, b;
};

struct Picture {
  Image image;
  Rgb at(int x, int y) const {
    const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool near(Rgb a, Rgb b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c) {
  return std::string("(") + std::to_string(c.r) + std::string(", ") + std::to_string(c.g) + std::string(", ") +
         std::to_string(c.b) + ")";
}

const RenderSettings kFlat{false};

// Renders a scene text; view_of may change the file's view first.
Picture render(const std::string& text, int width = 160, int height = 128, void (*view_of)(View&) = nullptr,
               RenderSettings settings = {}) {
  Picture p;
  auto r = testing::load(text);
  EXPECT_TRUE(r->ok) << r->error.line << ": " << r->error.message;
  if (!r->ok) return p;
  View view = view_from_camera(r->scene.camera);
  if (view_of) view_of(view);
  Renderer renderer;
  std::string error;
  EXPECT_TRUE(renderer_create(renderer, r->scene, r->draw, error, settings)) << error;
  EXPECT_TRUE(renderer_capture(renderer, view, width, height, 4, p.image, error)) << error;
  renderer_destroy(renderer);
  return p;
}

// A camera on +z looking at the origin: at 160 x 128 pixels a scene unit in
// the plane z = 0 is 128 / (2 * 100 * tan(22.5 deg)) pixels.
const char* const kFrontCamera =
    "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n <position x=\"0\" y=\"0\" z=\"100\" />\n"
    " <pointat x=\"0\" y=\"0\" z=\"0\" />\n</set_camera>\n<bgcolor r=\"0.2\" g=\"0.4\" b=\"0.6\"/>\n";
const Rgb kBackground{51, 102, 153};
const double kPixelsPerUnit = 128 / (200 * std::tan(22.5 * M_PI / 180));
int px(double x) { return static_cast<int>(std::lround(80 + x * kPixelsPerUnit)); }
int py(double y) { return static_cast<int>(std::lround(64 - y * kPixelsPerUnit)); }

std::string drawline(const char* a, const char* b, const char* rgb, const char* thick, const char* t1 = "0") {
  return "<drawline " + testing::attrs("x1 y1 z1", a) + " " + testing::attrs("x2 y2 z2", b) + " t1=\"" + t1 +
         "\" t2=\"9e9\" " + testing::attrs("r g b", rgb) + " thick=\"" + thick + "\"/>\n";
}

TEST(Render, BackgroundFillsTheCorners) {
  Picture p = render(kFrontCamera);
  ASSERT_EQ(p.image.width, 160);
  for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 127}, {159, 127}})
    EXPECT_TRUE(near(p.at(x, y), kBackground)) << x << "," << y << " " << describe(p.at(x, y));
}

TEST(Render, FrontFacingQuadShowsItsColorAndABackFacingOneIsCulled) {
  std::string red = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n";
  // Counter-clockwise as seen from the camera on +z: its front.
  Picture front =
      render(kFrontCamera + red + quad("-20 -20 0", "20 -20 0", "20 20 0", "-20 20 0"), 160, 128, nullptr, kFlat);
  EXPECT_TRUE(near(front.at(80, 64), {255, 0, 0})) << describe(front.at(80, 64));
  EXPECT_TRUE(near(front.at(px(15), py(15)), {255, 0, 0}));
  EXPECT_TRUE(near(front.at(px(25), py(0)), kBackground)) << "outside the quad";
  // The same corners clockwise: its back, not drawn.
  Picture back =
      render(kFrontCamera + red + quad("-20 -20 0", "-20 20 0", "20 20 0", "20 -20 0"), 160, 128, nullptr, kFlat);
  EXPECT_TRUE(near(back.at(80, 64), kBackground)) << describe(back.at(80, 64));
}

TEST(Render, NearerFacesHideFartherOnesAndOpacityBlends) {
  std::string far_red = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n" +
                        quad("-20 -20 -10", "20 -20 -10", "20 20 -10", "-20 20 -10");
  std::string near_green = "<col r=\"0\" g=\"1\" b=\"0\" t=\"1\"/>\n" +
                           quad("-10 -10 10", "10 -10 10", "10 10 10", "-10 10 10");
  // Drawn after or before the far quad, the near one is in front.
  for (const std::string& scene : {far_red + near_green, near_green + far_red}) {
    Picture p = render(kFrontCamera + scene, 160, 128, nullptr, kFlat);
    EXPECT_TRUE(near(p.at(80, 64), {0, 255, 0})) << describe(p.at(80, 64));
    EXPECT_TRUE(near(p.at(px(16), py(16)), {255, 0, 0}));
  }
  std::string half_blue = "<col r=\"0\" g=\"0\" b=\"1\" t=\"0.5\"/>\n" +
                          quad("-10 -10 10", "10 -10 10", "10 10 10", "-10 10 10");
  Picture p = render(kFrontCamera + half_blue + far_red, 160, 128, nullptr, kFlat);
  EXPECT_TRUE(near(p.at(80, 64), {128, 0, 128}, 4)) << describe(p.at(80, 64));
}

TEST(Render, LineShowsItsColorOnItsPathAndOnlyInItsTimeWindow) {
  Picture p = render(kFrontCamera + drawline("-40 10 0", "40 10 0", "0 1 0", "25") +
                     drawline("-40 -10 0", "40 -10 0", "1 0 0", "25", "1"));
  for (double x : {-35.0, 0.0, 35.0})
    EXPECT_TRUE(near(p.at(px(x), py(10)), {0, 255, 0})) << x << " " << describe(p.at(px(x), py(10)));
  EXPECT_TRUE(near(p.at(px(0), py(10) + 6), kBackground)) << "a 4-pixel line ends 2 pixels off its path";
  EXPECT_TRUE(near(p.at(px(0), py(-10)), kBackground)) << "t1 = 1 hides the line";
}

TEST(Render, LinesOnAFaceAreDrawnOverIt) {
  std::string face = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n" +
                     quad("-30 -30 0", "30 -30 0", "30 30 0", "-30 30 0");
  for (bool line_first : {false, true}) {
    std::string line = drawline("-20 0 0", "20 0 0", "1 1 1", "20");
    Picture p = render(kFrontCamera + (line_first ? line + face : face + line));
    EXPECT_TRUE(near(p.at(80, 64), {255, 255, 255})) << describe(p.at(80, 64));
  }
}

// Pixels of colour c, inside and outside a box of pixels.
std::pair<int, int> count_in_box(const Picture& p, Rgb c, int x0, int y0, int x1, int y1) {
  int inside = 0, outside = 0;
  for (int y = 0; y < p.image.height; ++y)
    for (int x = 0; x < p.image.width; ++x)
      if (near(p.at(x, y), c, 60)) (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside)++;
  return {inside, outside};
}

TEST(Render, TextStrokesLieInTheirBox) {
  // Two characters of scale 2 from (-20, -20): 30 units wide, about 16 high.
  for (const char* face : {" face=\"camera\"", ""}) {
    SCOPED_TRACE(face);
    Picture p = render(std::string(kFrontCamera) +
                       "<text name=\"t\" x=\"-20\" y=\"-20\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"1\" "
                       "g=\"1\" b=\"0\" scale=\"2\" thickness=\"8\"" +
                       face + "> HE </text>\n");
    auto [inside, outside] =
        count_in_box(p, {255, 255, 0}, px(-20) - 2, py(-20 + 2 * 8.5) - 2, px(-20 + 2 * 15) + 2, py(-20) + 2);
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
  }
}

// The title as the writer places it: centred in the foreground frame.
std::string title(const std::string& text) {
  double scale = static_cast<float>(20.0 / (text.size() + 50));
  double x = 50 - scale * (1.5 * text.size()) / 0.4;
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "\n<bgfgstate state = \"F\"/>\n<text name=\"graph_title\" x=\"%g\" y=\"-1.5\" z=\"0\" "
                "xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"%g\" thickness=\"2\"> "
                "%s </text>\n<bgfgstate state = \"B\"/>\n\n",
                x, scale, text.c_str());
  return buf;
}

TEST(Render, TitleIsCentredAtTheTopWhateverThePictureShape) {
  for (auto [w, h] : {std::pair{160, 128}, {240, 96}, {100, 160}}) {
    SCOPED_TRACE(std::to_string(w) + std::string("x") + std::to_string(h));
    Picture p = render(kFrontCamera + title("Heat map"), w, h);
    // Dark pixels only in a band at the top, balanced about the centre.
    int left = 0, right = 0, lowest = 0, highest = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (near(p.at(x, y), {0, 0, 0}, 70)) {
          (x < w / 2 ? left : right)++;
          lowest = std::max(lowest, y);
          highest = std::min(highest, y);
        }
    EXPECT_GT(left + right, 20);
    EXPECT_NEAR(static_cast<double>(left) / (left + right), 0.5, 0.15);
    EXPECT_GT(highest, 0) << "not cut at the top";
    EXPECT_LT(lowest, 0.1 * w) << "the band's height follows the width";
  }
}

TEST(Render, SolidFacesAreShadedApart) {
  std::string scene =
      "<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n"
      "<def_box kind=\"b\" length=\"60\" width=\"60\" height=\"60\" r=\"1\" g=\"0.2\" b=\"0.2\" transp=\"1\"/>\n"
      "<inst_obj name=\"n\" kind=\"b\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  auto r = testing::load(scene);
  View view = view_from_camera(r->scene.camera);
  Mat4 m = view_projection(view, 160, 128);
  auto pixel = [&](Vec3 p) {
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = m.m[k] * p.x + m.m[4 + k] * p.y + m.m[8 + k] * p.z + m.m[12 + k];
    return std::pair<int, int>{static_cast<int>(80 + 80 * c[0] / c[3]), static_cast<int>(64 - 64 * c[1] / c[3])};
  };
  Picture p = render(scene);
  auto [tx, ty] = pixel({0, 30, 0});
  auto [fx, fy] = pixel({0, 0, 30});
  auto [sx, sy] = pixel({30, 0, 0});
  Rgb top = p.at(tx, ty), front = p.at(fx, fy), side = p.at(sx, sy);
  for (Rgb c : {top, front, side}) EXPECT_GT(c.r, 2 * c.g) << describe(c);
  EXPECT_GT(std::abs(top.r - front.r), 20) << describe(top) << describe(front);
  EXPECT_GT(std::abs(front.r - side.r), 20) << describe(front) << describe(side);
}

double brightness(Rgb c) { return (c.r + c.g + c.b) / 3.0; }

// The light on quads: a ridge of one colour seen from its front shows its
// two slopes apart; a square facing the camera keeps close to its colour.
TEST(Render, LightShowsTheTwoSlopesOfARidgeApartAndKeepsAHeadOnFaceNearItsColor) {
  // The ridge runs up the picture along x = 0 at z = 20; each slope falls
  // 45 degrees to z = -20 at x = -40 or 40, in four strips.
  std::string ridge = "<col r=\"0.9\" g=\"0.8\" b=\"0.2\" t=\"1\"/>\n";
  for (int side : {-1, 1})
    for (int k = 0; k < 4; ++k) {
      int x0 = side * 10 * k, x1 = side * 10 * (k + 1);
      auto corner = [](int x, int y) {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(20 - std::abs(x));
      };
      std::string a = corner(std::min(x0, x1), -30), b = corner(std::max(x0, x1), -30),
                  c = corner(std::max(x0, x1), 30), d = corner(std::min(x0, x1), 30);
      ridge += quad(a.c_str(), b.c_str(), c.c_str(), d.c_str());
    }
  Picture lit = render(kFrontCamera + ridge), flat = render(kFrontCamera + ridge, 160, 128, nullptr, kFlat);
  // Halfway down each slope (z = 5, so a little farther than z = 0).
  const double s = 100.0 / 95.0;
  Rgb left = lit.at(px(-15 / s), py(0)), right = lit.at(px(15 / s), py(0));
  EXPECT_TRUE(near(flat.at(px(-15 / s), py(0)), {230, 204, 51})) << describe(flat.at(px(-15 / s), py(0)));
  EXPECT_GT(std::abs(brightness(left) - brightness(right)), 0.15 * std::max(brightness(left), brightness(right)))
      << describe(left) << describe(right);
  for (Rgb c : {left, right}) EXPECT_GT(c.r, c.b + 60) << "still the ridge's colour " << describe(c);

  std::string red = "<col r=\"1\" g=\"0.5\" b=\"0\" t=\"1\"/>\n";
  Picture square = render(kFrontCamera + red + quad("-20 -20 0", "20 -20 0", "20 20 0", "-20 20 0"));
  Rgb c = square.at(80, 64);
  EXPECT_GE(c.r, 0.9 * 255) << describe(c);
  EXPECT_GE(c.g, 0.9 * 128) << describe(c);
  EXPECT_LE(c.r, 255);
}

// Drawn lines much shorter on screen than kDenseLinePixels fade; long ones
// and the strokes of texts do not.
TEST(Render, DenseLinesFadeWithTheirLengthOnScreen) {
  std::string white = "<col r=\"1\" g=\"1\" b=\"1\" t=\"1\"/>\n" +
                      quad("-40 -40 0", "40 -40 0", "40 40 0", "-40 40 0");
  // A wide black line 2 pixels long: a square of it covers the centre, at
  // the opacity of the rule, (2 / 4)^1.5.
  const double len = 2 / kPixelsPerUnit;
  char a[64], b[64];
  std::snprintf(a, sizeof a, "%g 0 0.1", -len / 2);
  std::snprintf(b, sizeof b, "%g 0 0.1", len / 2);
  Picture p = render(kFrontCamera + white + drawline(a, b, "0 0 0", "80"), 160, 128, nullptr, kFlat);
  const double expected = 255 * (1 - dense_line_opacity(2));
  EXPECT_NEAR(p.at(80, 64).r, expected, 4) << describe(p.at(80, 64));
  EXPECT_NEAR(dense_line_opacity(2), std::pow(0.5, 1.5), 1e-6);
  EXPECT_EQ(dense_line_opacity(kDenseLinePixels), 1.0f);
  EXPECT_EQ(dense_line_opacity(100), 1.0f);

  // A grid of 200 x 200 cells over 80 units (about 0.3 pixels a cell) of
  // thin dark lines: a faint tint over the white face, not a dark cover.
  std::string grid;
  for (int k = 0; k <= 200; ++k) {
    double t = -40 + 0.4 * k;
    char p0[64], p1[64], p2[64], p3[64];
    std::snprintf(p0, sizeof p0, "%g -40 0.1", t);
    std::snprintf(p1, sizeof p1, "%g 40 0.1", t);
    for (int j = 0; j < 200; ++j) {
      double u = -40 + 0.4 * j;
      std::snprintf(p2, sizeof p2, "%g %g 0.1", t, u);
      std::snprintf(p3, sizeof p3, "%g %g 0.1", t, u + 0.4);
      grid += drawline(p2, p3, "0 0 0.3", "1");
      std::snprintf(p2, sizeof p2, "%g %g 0.1", u, t);
      std::snprintf(p3, sizeof p3, "%g %g 0.1", u + 0.4, t);
      grid += drawline(p2, p3, "0 0 0.3", "1");
    }
  }
  Picture tint = render(kFrontCamera + white + grid, 160, 128, nullptr, kFlat);
  double sum = 0;
  int count = 0;
  for (int y = py(30); y <= py(-30); ++y)
    for (int x = px(-30); x <= px(30); ++x, ++count) sum += tint.at(x, y).r;
  EXPECT_GT(sum / count, 0.6 * 255) << "the white face shows through";
  EXPECT_LT(sum / count, 0.97 * 255) << "the grid still tints it";
}

// A steep surface of many peaks, n x n values in the plain layout.
std::string peaks(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += "next\n";
    for (int j = 0; j < n; ++j)
      text += std::to_string(std::pow(std::sin(i * 0.15) * std::cos(j * 0.12), 4)) + "\n";
  }
  return text;
}

// Renders a scene text, with its grids or as generic records only.
Image render_grids(const std::string& text, int width, int height, bool grids, void (*view_of)(View&) = nullptr) {
  auto r = testing::load(text);
  EXPECT_TRUE(r->ok);
  if (!grids) r->scene.grids.clear();
  View view = view_from_camera(r->scene.camera);
  if (view_of) view_of(view);
  Renderer renderer;
  std::string error;
  Image image;
  EXPECT_TRUE(renderer_create(renderer, r->scene, r->draw, error)) << error;
  EXPECT_TRUE(renderer_capture(renderer, view, width, height, 4, image, error)) << error;
  renderer_destroy(renderer);
  return image;
}

// The share of the plot's pixels (those not of the background, the top left
// one's colour) that are dark: the wire-frame's navy, the underside, black.
double dark_share(const Image& im) {
  std::size_t plot = 0, dark = 0;
  for (std::size_t i = 0; i < im.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(int(im.rgb[i + c]) - int(im.rgb[c]));
    if (d <= 12) continue;
    ++plot;
    if (im.rgb[i] < 48 && im.rgb[i + 1] < 48 && im.rgb[i + 2] < 96) ++dark;
  }
  return plot ? static_cast<double>(dark) / static_cast<double>(plot) : 0;
}

void zoomed_in(View& v) { v.distance *= 0.12; }

TEST(Render, AFineGridsMeshIsALightTintAtAnySlope) {
  // 200 x 200 cells in 400 x 320 pixels, about 1.3 pixels a cell, on steep
  // peaks: as generic lines the mesh covers most of the plot.
  const std::string values = peaks(200);
  const Image surface = render_grids(testing::surfgram_scene(values, {"-surfaceplot"}), 400, 320, true);
  const std::string plot = testing::surfgram_scene(values, {});
  const double alone = dark_share(surface), tinted = dark_share(render_grids(plot, 400, 320, true)),
               as_lines = dark_share(render_grids(plot, 400, 320, false));
  EXPECT_LE(tinted, 1.5 * alone) << tinted << " of the plot dark, " << alone << " without the mesh";
  EXPECT_GT(as_lines, 2 * alone) << "drawn as generic lines, the mesh is a dark cover";
  // Zoomed in until cells are many pixels wide, the lines are back in full:
  // pixels of exactly the wire's colour.
  const Image near = render_grids(plot, 400, 320, true, zoomed_in);
  std::size_t wire = 0;
  for (std::size_t i = 0; i < near.rgb.size(); i += 3)
    wire += near.rgb[i] == 0 && near.rgb[i + 1] == 0 && std::abs(near.rgb[i + 2] - 77) <= 1;
  EXPECT_GT(wire, near.rgb.size() / 3 / 50) << wire << " pixels in the wire's colour";
}

TEST(Render, ACoarseGridIsDrawnAsItsLinesWere) {
  // The example plot of 30 x 40 values at the default size: cells of about
  // 15 pixels, the picture exactly that of its lines without the grid.
  const std::string values = testing::read_text(std::string(SURFGRAM_SOURCE_DIR) + "/examples/heat.txt");
  const std::string plot = testing::surfgram_scene(values, {});
  auto r = testing::load(plot);
  ASSERT_EQ(r->scene.grids.size(), 1u);
  ASSERT_TRUE(r->scene.grids[0].has_mesh);
  const Image with = render_grids(plot, 1000, 800, true), without = render_grids(plot, 1000, 800, false);
  EXPECT_TRUE(with.rgb == without.rgb);
}

void from_above(View& v) { v.elevation = 70; }
void from_below(View& v) { v.elevation = -70; }

// The writer's surface has coloured quads facing up and the same quads again
// in a dark colour facing down; culling shows one or the other.
TEST(Render, SurfaceShowsHeightColorsFromAboveAndTheDarkPassFromBelow) {
  std::string scene = testing::read_text(testing::scene_dir() + "/surface.scn");
  const Rgb dark{0, 0, 26};
  for (bool above : {true, false}) {
    Picture p = render(scene, 160, 128, above ? from_above : from_below);
    int dark_count = 0, colored = 0;
    for (int y = 40; y < 88; ++y)
      for (int x = 50; x < 110; ++x) {
        Rgb c = p.at(x, y);
        if (near(c, dark, 12))
          ++dark_count;
        else if (c.g > 80 || c.r > 80)
          ++colored;
      }
    if (above) {
      EXPECT_GT(colored, 1500);
      EXPECT_LT(dark_count, 100);
    } else {
      EXPECT_GT(dark_count, 1500);
    }
  }
}

// The writer's colour bar (viridis) in the default 1000 x 800 picture: in
// the foreground frame a unit is 10 pixels and y = 4 is the top row, so the
// strip from x 87 to 90 and y -50 to -12 covers columns 870 .. 900 and rows
// 160 .. 540, in 128 steps of 2.97 rows.
TEST(Render, ColorBarStandsInTheRightMarginInTheMapsColors) {
  const Picture p = render(testing::read_text(testing::scene_dir() + "/colorbar.scn"), 1000, 800);
  const Rgb background{128, 128, 153};
  // Near the top the map's colour of 1, near the bottom that of 0, in the
  // middle that of 0.5 (the published viridis entries times 255).
  EXPECT_TRUE(near(p.at(885, 161), {253, 231, 37}, 4)) << describe(p.at(885, 161));
  EXPECT_TRUE(near(p.at(885, 350), {33, 145, 140}, 4)) << describe(p.at(885, 350));
  EXPECT_TRUE(near(p.at(885, 538), {68, 1, 84}, 4)) << describe(p.at(885, 538));
  // The thin frame on the strip's left edge: a one-pixel line on the
  // boundary of two pixel columns darkens both.
  EXPECT_TRUE(near(p.at(869, 350), {64, 64, 76}, 24)) << describe(p.at(869, 350));
  // Nothing of the plot box or its labels comes near it: a band of
  // background left of the strip, all the way down its side.
  int touching = 0;
  for (int y = 150; y < 550; ++y)
    for (int x = 846; x < 866; ++x) touching += !near(p.at(x, y), background, 4);
  EXPECT_EQ(touching, 0);
  // Labels right of the strip, inside the picture, and tall enough to read:
  // the dark pixels of the top label ("12") span at least 12 rows.
  int top_row = 800, bottom_row = 0, dark = 0, cut = 0;
  for (int y = 130; y < 570; ++y) {
    for (int x = 905; x < 1000; ++x) {
      if (!near(p.at(x, y), {0, 0, 0}, 90)) continue;
      ++dark;
      if (x == 999) ++cut;
      if (y < 175) {
        top_row = std::min(top_row, y);
        bottom_row = std::max(bottom_row, y);
      }
    }
  }
  EXPECT_GT(dark, 500);
  EXPECT_EQ(cut, 0);
  EXPECT_GE(bottom_row - top_row, 12);
}

// While the view moves, a large scene is drawn reduced: recognisably the
// same picture. A small scene is always drawn in full.
TEST(Render, TheReducedFrameOfALargeSceneIsCloseToItsFullFrame) {
  auto r = testing::load(testing::large_plot(300));  // 180 000 quads, 180 000 lines
  ASSERT_TRUE(r->ok);
  Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer_create(renderer, r->scene, r->draw, error)) << error;
  EXPECT_TRUE(renderer_can_reduce(renderer));
  View view = view_from_camera(r->scene.camera);
  Picture full, reduced;
  ASSERT_TRUE(renderer_capture(renderer, view, 240, 192, 4, full.image, error)) << error;
  ASSERT_TRUE(renderer_capture(renderer, view, 240, 192, 4, reduced.image, error, FrameKind::kReduced)) << error;
  renderer_destroy(renderer);
  // The tolerance: a mean difference of at most 8 in a channel, and at most
  // 5% of the pixels differing by more than 64 (the surface's outline moves
  // by a pixel or two; the faint wire-frame is left out). Measured: 1.6 and
  // 0.5%.
  double sum = 0;
  std::size_t far = 0, pixels = full.image.rgb.size() / 3;
  for (std::size_t i = 0; i < full.image.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      int e = std::abs(int(full.image.rgb[i + c]) - int(reduced.image.rgb[i + c]));
      sum += e;
      d = std::max(d, e);
    }
    if (d > 64) ++far;
  }
  EXPECT_LE(sum / (3.0 * pixels), 8.0);
  EXPECT_LE(far, pixels / 20) << far << " of " << pixels;
  // The axis line is drawn in both: as many black pixels.
  auto black = [](const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.image.height; ++y)
      for (int x = 0; x < p.image.width; ++x) n += near(p.at(x, y), {0, 0, 0}, 40);
    return n;
  };
  EXPECT_GT(black(full), 100);
  EXPECT_NEAR(black(reduced), black(full), 0.1 * black(full));

  auto small = testing::load(testing::read_text(testing::scene_dir() + "/surface.scn"));
  Renderer small_renderer;
  ASSERT_TRUE(renderer_create(small_renderer, small->scene, small->draw, error)) << error;
  EXPECT_FALSE(renderer_can_reduce(small_renderer));
  renderer_destroy(small_renderer);
}

// A full frame drawn in parts, as the window draws it between its input:
// the same picture to the pixel as the frame drawn at once, whatever the
// parts, cutting through a draw, a batch, the translucent pass, a grid drawn
// from its levels of detail or the change to the foreground.
TEST(Render, AFrameDrawnInPartsIsTheFrameDrawnAtOnce) {
  std::string surface = testing::read_text(testing::scene_dir() + "/surface.scn");
  // Translucent faces: a second pass over the layer.
  surface += std::string("<col r=\"0.9\" g=\"0.2\" b=\"0.2\" t=\"0.5\"/>\n") +
             quad("-40 0 40", "40 0 40", "40 30 -40", "-40 30 -40");
  struct Case {
    std::string text;
    std::vector<std::uint64_t> sizes;  // of the parts, in records
  };
  const Case cases[] = {{surface, {1, 7, 100}}, {testing::large_plot(300), {10007, 65536}}};
  // The resolved picture read back through a framebuffer of the test's own.
  GLuint fbo = 0, color = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 240, 192);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (const Case& c : cases) {
    auto r = testing::load(c.text);
    ASSERT_TRUE(r->ok);
    Renderer renderer;
    std::string error;
    ASSERT_TRUE(renderer_create(renderer, r->scene, r->draw, error)) << error;
    const View view = view_from_camera(r->scene.camera);
    Picture whole;
    ASSERT_TRUE(renderer_capture(renderer, view, 240, 192, 4, whole.image, error)) << error;
    for (const std::uint64_t size : c.sizes) {
      SCOPED_TRACE(size);
      // A picture of another view in between: the parts start afresh.
      Picture other;
      View turned = view;
      orbit(turned, 40, 0);
      ASSERT_TRUE(renderer_capture(renderer, turned, 240, 192, 4, other.image, error)) << error;
      bool complete = false;
      int parts = 0;
      for (std::uint64_t first = 0; !complete; first += size, ++parts)
        ASSERT_TRUE(renderer_draw_part(renderer, view, 240, 192, 4, FrameKind::kFull, FramePart{first, size},
                                       complete, error))
            << error;
      EXPECT_GT(parts, 1);
      renderer_copy_picture(renderer, fbo);
      std::vector<std::uint8_t> rgba(240 * 192 * 4);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
      glReadPixels(0, 0, 240, 192, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      std::size_t differ = 0;
      for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 240; ++x) {
          const std::uint8_t* p = &rgba[(static_cast<std::size_t>(191 - y) * 240 + x) * 4];
          differ += !near({p[0], p[1], p[2]}, whole.at(x, y), 0);
        }
      EXPECT_EQ(differ, 0u);
    }
    renderer_destroy(renderer);
  }
  glDeleteRenderbuffers(1, &color);
  glDeleteFramebuffers(1, &fbo);
}

// Measured data is noisy: its mesh has long lines among the short ones and
// its surface folds through many cells of a coarse copy. Reduced frames
// still leave its wire-frame out, and its coarse copy keeps to its budget.
TEST(Render, ANoisySurfaceIsReducedLikeASmoothOne) {
  auto noisy = testing::load(testing::large_plot(400, 3));
  auto bare = testing::load(testing::large_plot(400, 3, false));
  ASSERT_TRUE(noisy->ok && bare->ok);
  const PagedArray<QuadRecord>& quads = noisy->scene.quads;
  const Range top{0, 160000};
  EXPECT_GT(reduce_quads(quads, top, kReducedCells).size(), 25000u) << "the fixture folds";
  const std::size_t budget = 20000;
  EXPECT_LE(reduce_quads(quads, top, kReducedCells, budget, kReducedMinCells).size(), budget * 6 / 5);
  EXPECT_GT(reduce_quads(quads, top, kReducedCells, budget, kReducedMinCells).size(), budget / 4);

  Picture with_wire, without_wire;
  std::string error;
  for (auto [load, picture] : {std::pair{noisy.get(), &with_wire}, std::pair{bare.get(), &without_wire}}) {
    Renderer renderer;
    ASSERT_TRUE(renderer_create(renderer, load->scene, load->draw, error)) << error;
    EXPECT_TRUE(renderer_can_reduce(renderer));
    View view = view_from_camera(load->scene.camera);
    ASSERT_TRUE(renderer_capture(renderer, view, 240, 192, 4, picture->image, error, FrameKind::kReduced))
        << error;
    renderer_destroy(renderer);
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < with_wire.image.rgb.size(); ++i)
    differ += with_wire.image.rgb[i] != without_wire.image.rgb[i];
  EXPECT_EQ(differ, 0u) << "the wire-frame is left out of the reduced frame";
}

// Whole plots against golden pictures: at most 1% of the pixels may differ
// by more than 48 in a channel (edges move with the rasteriser's version).
// The pictures without light (--flat) are the ones from before the light
// came; surface-lit.png is the surface as drawn by default.
struct Golden {
  const char* scene;
  const char* png;
  RenderSettings settings;
};

TEST(Render, WholePlotsMatchTheirGoldenPictures) {
  const bool update = surfgram::testing::regenerating_golden_files();
  for (Golden g : {Golden{"surface.scn", "surface.png", kFlat}, Golden{"wireframe.scn", "wireframe.png", kFlat},
                   Golden{"bars.scn", "bars.png", kFlat}, Golden{"pillars.scn", "pillars.png", kFlat},
                   Golden{"surface.scn", "surface-lit.png", {}}, Golden{"bars.scn", "bars.png", {}}}) {
    SCOPED_TRACE(g.scene);
    Picture p = render(testing::read_text(testing::scene_dir() + "/" + g.scene), 240, 192, nullptr, g.settings);
    std::string path = testing::golden_dir() + "/" + g.png;
    std::string error;
    if (update) {
      ASSERT_TRUE(write_png(path, p.image, error)) << error;
      continue;
    }
    Image want;
    ASSERT_TRUE(read_png(path, want, error)) << path << ": " << error;
    ASSERT_EQ(want.width, p.image.width);
    ASSERT_EQ(want.height, p.image.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < want.rgb.size(); i += 3) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(want.rgb[i + c]) - int(p.image.rgb[i + c])));
      if (d > 48) ++differing;
    }
    EXPECT_LE(differing, want.rgb.size() / 3 / 100) << differing << " pixels differ";
  }
}

// A grid finer than the pixels drawn from its levels of detail against the
// same drawn cell by cell: the mean difference (the largest of the three
// channels, per pixel) and the share of pixels off by more than 48, on a
// smooth, a noisy and a terrain-like surface of 200 x 200 values.
TEST(Render, FineGridsFromTheirLevelsOfDetailLookAsDrawnInFull) {
  struct Case {
    const char* name;
    double (*z)(int, int);
    double mean, share;
  };
  const Case cases[] = {
      {"smooth", [](int i, int j) { return std::sin(i / 30.0) * std::cos(j / 40.0); }, 6, 0.02},
      {"noisy",
       [](int i, int j) {
         return std::sin(i * 12.9898 + j * 78.233) * 43758.5453 -
                std::floor(std::sin(i * 12.9898 + j * 78.233) * 43758.5453);
       },
       16, 0.13},
      {"terrain",
       [](int i, int j) {
         return std::sin(i / 9.0) * std::cos(j / 13.0) + 0.3 * std::sin((i + j) / 5.0) +
                0.05 * std::sin(i * j * 0.01);
       },
       8, 0.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string m;
    for (int i = 0; i < 200; ++i) {
      if (i > 0) m += "next\n";
      for (int j = 0; j < 200; ++j) m += std::to_string(c.z(i, j)) + "\n";
    }
    const std::string scene = testing::surfgram_scene(m, {});
    RenderSettings full;
    full.grid_detail_levels = false;
    Picture a = render(scene, 160, 128), b = render(scene, 160, 128, nullptr, full);
    ASSERT_EQ(a.image.rgb.size(), b.image.rgb.size());
    double sum = 0;
    std::size_t off = 0, pixels = a.image.rgb.size() / 3;
    for (std::size_t i = 0; i < a.image.rgb.size(); i += 3) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a.image.rgb[i + k]) - int(b.image.rgb[i + k])));
      sum += d;
      off += d > 48 ? 1 : 0;
    }
    EXPECT_LE(sum / pixels, c.mean);
    EXPECT_LE(double(off) / pixels, c.share);
  }
}

// A picture drawn once (RenderSettings::frame: only what its frame draws
// goes up, the levels' normals from the lattices) against the same frame
// with everything uploaded: every pixel within 2 of 255 in each channel (the
// quads' normals are packed into 24 bits, the lattice's are not), on grids
// drawn from their levels (smooth, noisy, with holes, steep peaks under
// their mesh's tint, a grid placed twice whose copies draw two levels) and
// one zoomed in, drawn in full.
TEST(Render, APictureDrawnOnceLooksAsTheSameFrameWithEverythingUploaded) {
  auto values = [](double (*z)(int, int)) {
    std::string m;
    for (int i = 0; i < 200; ++i) {
      if (i > 0) m += "next\n";
      for (int j = 0; j < 200; ++j) m += std::to_string(z(i, j)) + "\n";
    }
    return m;
  };
  struct Case {
    const char* name;
    std::string scene;
    void (*view_of)(View&);
    std::size_t grids = 1;  // the wire-frame of a grid placed twice is a grid of its own
  };
  const std::string noisy = values([](int i, int j) {
    return std::sin(i * 12.9898 + j * 78.233) * 43758.5453 -
           std::floor(std::sin(i * 12.9898 + j * 78.233) * 43758.5453);
  });
  const Case cases[] = {
      {"smooth",
       testing::surfgram_scene(values([](int i, int j) { return std::sin(i / 30.0) * std::cos(j / 40.0); }), {}),
       nullptr},
      {"noisy", testing::surfgram_scene(noisy, {"-surfaceplot"}), nullptr},
      {"holes",
       testing::surfgram_scene(values([](int i, int j) {
                                 return (i / 20 + j / 20) % 3 == 0 ? NAN : std::sin(i / 9.0) + std::cos(j / 13.0);
                               }),
                               {}),
       nullptr},
      {"peaks", testing::surfgram_scene(peaks(200), {}), from_above},
      {"zoomed in", testing::surfgram_scene(peaks(200), {}), zoomed_in},
      {"placed twice, near and far (two levels)",
       testing::surfgram_scene(peaks(200), {}) +
           "<inst_obj kind=\"plot3d\" x=\"-13\" y=\"-142\" z=\"-237\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n",
       nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture[2];
    for (int once = 0; once < 2; ++once) {
      auto r = testing::load(c.scene);
      ASSERT_TRUE(r->ok);
      ASSERT_EQ(r->scene.grids.size(), c.grids);
      View view = view_from_camera(r->scene.camera);
      if (c.view_of) c.view_of(view);
      RenderSettings settings;
      if (once) {
        settings.frame = &view;
        settings.frame_width = 160;
        settings.frame_height = 128;
      }
      Renderer renderer;
      std::string error;
      ASSERT_TRUE(renderer_create(renderer, r->scene, r->draw, error, settings)) << error;
      ASSERT_TRUE(renderer_capture(renderer, view, 160, 128, 4, picture[once], error)) << error;
      renderer_destroy(renderer);
    }
    ASSERT_EQ(picture[0].rgb.size(), picture[1].rgb.size());
    int worst = 0;
    for (std::size_t i = 0; i < picture[0].rgb.size(); ++i)
      worst = std::max(worst, std::abs(int(picture[0].rgb[i]) - int(picture[1].rgb[i])));
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace scenevu
