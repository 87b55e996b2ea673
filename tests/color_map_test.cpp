#include <gtest/gtest.h>

#include <cmath>

#include "surfgram/color_map.h"
#include "tests/scene_test_util.h"

using namespace surfgram;
using surfgram::testing::g;

namespace {

struct Color {
  float red, green, blue;
  std::string note;  // the line the run prints for the note, if any
};

Color rainbow(float value, float lower, float upper) {
  Color c;
  const auto note = color_rainbow(value, lower, upper, c.red, c.green, c.blue);
  if (note) c.note = color_note_line(*note);
  return c;
}

struct PrintedCase {
  const char* what;
  float value, lower, upper;
  const char* red;
  const char* green;
  const char* blue;
};

const PrintedCase kPrinted[] = {
    // The band edges and midpoints over 0 .. 100, where value / 100 is the
    // double constant itself.
    {"bottom: blue", 0, 0, 100, "0", "0", "1"},
    {"half the low band", 22.5f, 0, 100, "0", "0.5", "0.5"},
    {"low/middle edge: green", 45, 0, 100, "0", "1", "0"},
    {"half the middle band", 67.5f, 0, 100, "0.5", "0.5", "0"},
    {"middle/top edge: red", 90, 0, 100, "1", "0", "0"},
    {"half the top band", 95, 0, 100, "1", "0.5", "0.5"},
    {"top: white", 100, 0, 100, "1", "1", "1"},
    {"above the top: still white", 150, 0, 100, "1", "1", "1"},
    // A range that does not start at 0.
    {"negative lower bound", -10, -10, 10, "0", "0", "1"},
    {"middle of -10 .. 10", 0, -10, 10, "0.111111", "0.888889", "0"},
    // A range of zero width takes the middle of the range.
    {"equal bounds", 5, 5, 5, "0.111111", "0.888889", "0"},
    {"equal bounds, other value", 7, 5, 5, "0.111111", "0.888889", "0"},
};

TEST(ColorRainbow, ColorsAsPrinted) {
  for (const PrintedCase& c : kPrinted) {
    SCOPED_TRACE(c.what);
    const Color got = rainbow(c.value, c.lower, c.upper);
    EXPECT_EQ(g(got.red), c.red);
    EXPECT_EQ(g(got.green), c.green);
    EXPECT_EQ(g(got.blue), c.blue);
    EXPECT_EQ(got.note, "");
  }
}

TEST(ColorRainbow, LowerBoundRoundsBlueToExactlyOne) {
  // 0.45 * k is a little above 1 in double; the stored float is 1, so no
  // diagnostic line.
  const Color c = rainbow(3, 3, 8);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(c.green, 0.0f);
  EXPECT_EQ(c.blue, 1.0f);
  EXPECT_EQ(c.note, "");
}

TEST(ColorRainbow, BandLimitsAreDoubles) {
  // The float 0.45f lies just below the double 0.45: low band, so blue is a
  // tiny positive number rather than the middle band's 0.
  const Color c = rainbow(0.45f, 0, 1);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_GT(c.blue, 0.0f);
  EXPECT_LT(c.blue, 1e-6f);
  EXPECT_EQ(g(c.green), "1");
}

TEST(ColorRainbow, TopBandGreenAndBlueAreOneValue) {
  const Color c = rainbow(0.97f, 0, 1);
  EXPECT_EQ(c.red, 1.0f);
  EXPECT_EQ(c.green, c.blue);
  EXPECT_EQ(g(c.green), "0.7");
}

TEST(ColorRainbow, BelowTheRangeReturnsANote) {
  const Color c = rainbow(-1, 0, 1);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(g(c.green), "-2.22222");
  EXPECT_EQ(g(c.blue), "3.22222");
  EXPECT_EQ(c.note, "value=-1, x=-1, b=3.22222\n");

  // The note holds the value, its unrounded position and the stored blue.
  float red, green, blue;
  const auto note = color_rainbow(-1, 0, 1, red, green, blue);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->value, -1.0f);
  EXPECT_EQ(note->fraction, -1.0);
  EXPECT_EQ(note->blue, blue);
}

TEST(ColorRainbow, DoubleFractionFloatSlopeRoundedOnce) {
  // f = 1/3: a fraction rounded to float first, or the slope taken as the
  // double 1 / 0.45, each changes the last bit of these floats.
  const Color c = rainbow(1, 0, 3);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(c.green, 0.7407407760620117f);
  EXPECT_EQ(c.blue, 0.25925928354263306f);
}

}  // namespace

namespace {

// The colour maps against their published tables: entries 0 and 255 and
// the two around the middle (127 and 128), as published.
struct PublishedMap {
  ColorMap map;
  const char* name;
  float bottom[3], below_middle[3], above_middle[3], top[3];
};

const PublishedMap kPublished[] = {
    {*color_map_named("viridis"),
     "viridis",
     {0.267004f, 0.004874f, 0.329415f},
     {0.128729f, 0.563265f, 0.551229f},
     {0.127568f, 0.566949f, 0.550556f},
     {0.993248f, 0.906157f, 0.143936f}},
    {*color_map_named("cividis"),
     "cividis",
     {0.0f, 0.135112f, 0.304751f},
     {0.485141f, 0.482451f, 0.470384f},
     {0.488697f, 0.485318f, 0.471008f},
     {0.995737f, 0.909344f, 0.217772f}},
    {*color_map_named("magma"),
     "magma",
     {0.001462f, 0.000466f, 0.013866f},
     {0.709962f, 0.212797f, 0.477201f},
     {0.716387f, 0.214982f, 0.47529f},
     {0.987053f, 0.991438f, 0.749504f}},
    {*color_map_named("inferno"),
     "inferno",
     {0.001462f, 0.000466f, 0.013866f},
     {0.729909f, 0.212759f, 0.333861f},
     {0.735683f, 0.215906f, 0.330245f},
     {0.988362f, 0.998364f, 0.644924f}},
    {*color_map_named("plasma"),
     "plasma",
     {0.050383f, 0.029803f, 0.527975f},
     {0.794549f, 0.27577f, 0.473117f},
     {0.798216f, 0.280197f, 0.469538f},
     {0.940015f, 0.975158f, 0.131326f}},
};

struct Rgb {
  float c[3];
};

Rgb color_of(ColorMap map, float value, float lower, float upper) {
  Rgb rgb;
  EXPECT_FALSE(height_color(map, value, lower, upper, rgb.c[0], rgb.c[1], rgb.c[2]).has_value());
  return rgb;
}

TEST(ColorMaps, EndsAndMiddleAreThePublishedValues) {
  for (const PublishedMap& m : kPublished) {
    SCOPED_TRACE(m.name);
    // Over a range that is not 0 .. 1, and beyond it the ends.
    const Rgb bottom = color_of(m.map, -4, -4, 6);
    const Rgb middle = color_of(m.map, 1, -4, 6);
    const Rgb top = color_of(m.map, 6, -4, 6);
    const Rgb below = color_of(m.map, -40, -4, 6);
    const Rgb above = color_of(m.map, 60, -4, 6);
    for (int k = 0; k < 3; ++k) {
      // The ends print exactly as published.
      EXPECT_EQ(g(bottom.c[k]), g(m.bottom[k]));
      EXPECT_EQ(g(top.c[k]), g(m.top[k]));
      EXPECT_EQ(below.c[k], bottom.c[k]);
      EXPECT_EQ(above.c[k], top.c[k]);
      // f x 255 = 127.5: halfway between the two middle entries.
      const double mean = (static_cast<double>(m.below_middle[k]) + m.above_middle[k]) / 2;
      EXPECT_EQ(middle.c[k], static_cast<float>(mean));
    }
  }
}

TEST(ColorMaps, CoolwarmIsMorelandsDivergingMap) {
  // Blue at the bottom, light grey in the middle, red at the top, as in
  // Moreland's published table (the middle within its curvature between
  // two of our 256 entries).
  const Rgb bottom = color_of(*color_map_named("coolwarm"), 0, 0, 1);
  const Rgb middle = color_of(*color_map_named("coolwarm"), 0.5f, 0, 1);
  const Rgb top = color_of(*color_map_named("coolwarm"), 1, 0, 1);
  const double published[3][3] = {{0.2298057, 0.298717966, 0.753683153},
                                  {0.865395197, 0.86541021, 0.865395561},
                                  {0.705673158, 0.01555616, 0.150232812}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(bottom.c[k], published[0][k], 1e-6);
    EXPECT_NEAR(middle.c[k], published[1][k], 1e-3);
    EXPECT_NEAR(top.c[k], published[2][k], 1e-6);
  }
}

TEST(ColorMaps, GrayIsTheFraction) {
  EXPECT_EQ(g(color_of(*color_map_named("gray"), 0, 0, 8).c[0]), "0");
  EXPECT_EQ(g(color_of(*color_map_named("gray"), 2, 0, 8).c[1]), "0.25");
  EXPECT_EQ(g(color_of(*color_map_named("gray"), 8, 0, 8).c[2]), "1");
}

TEST(ColorMaps, InterpolatesBetweenNeighbouringEntries) {
  // f x 255 = 1.25: a quarter of the way from entry 1 to entry 2.
  const Rgb c = color_of(*color_map_named("viridis"), 1.25f, 0, 255);
  const float one[3] = {0.268510f, 0.009605f, 0.335427f};
  const float two[3] = {0.269944f, 0.014625f, 0.341379f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(c.c[k], static_cast<float>(one[k] + (static_cast<double>(two[k]) - one[k]) * 0.25));
  }
}

// Equal bounds: every map, the rainbow included, gives its middle colour.
TEST(ColorMaps, EqualBoundsTakeTheMiddle) {
  for (int map = 0; map <= static_cast<int>(*color_map_named("coolwarm")); ++map) {
    SCOPED_TRACE(map);
    const auto m = static_cast<ColorMap>(map);
    Rgb want;
    map_color(m, 0.5, want.c[0], want.c[1], want.c[2]);
    for (float value : {5.0f, 7.0f}) {
      Rgb got;
      height_color(m, value, 5, 5, got.c[0], got.c[1], got.c[2]);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(got.c[k], want.c[k]);
    }
  }
}

TEST(ColorMaps, AMissingValueHasNoColor) {
  const Rgb c = color_of(*color_map_named("magma"), std::nanf(""), 0, 1);
  for (float channel : c.c) EXPECT_TRUE(std::isnan(channel));
}

TEST(ColorMaps, NamesAreExact) {
  EXPECT_EQ(color_map_named("rainbow"), ColorMap::kRainbow);
  EXPECT_EQ(color_map_named("coolwarm"), *color_map_named("coolwarm"));
  EXPECT_EQ(color_map_named("gray"), *color_map_named("gray"));
  EXPECT_EQ(color_map_named("virid"), std::nullopt);
  EXPECT_EQ(color_map_named(""), std::nullopt);
  EXPECT_EQ(color_map_names(), "rainbow, viridis, cividis, magma, inferno, plasma, gray or coolwarm");
  EXPECT_EQ(color_map_names(true),
            "rainbow (default), viridis, cividis, magma, inferno, plasma, gray or coolwarm");
}

}  // namespace
