#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "tests/scene_test_util.h"

using namespace surfgram;
using surfgram::testing::g;

namespace {

struct Colour {
  float red, green, blue;
  std::string note;  // the line the run prints for the note, if any
};

Colour rainbow(float value, float lower, float upper) {
  Colour c;
  const auto note = color_rainbow(value, lower, upper, c.red, c.green, c.blue);
  if (note) c.note = colour_note_line(*note);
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

TEST(ColorRainbow, ColoursAsPrinted) {
  for (const PrintedCase& c : kPrinted) {
    SCOPED_TRACE(c.what);
    const Colour got = rainbow(c.value, c.lower, c.upper);
    EXPECT_EQ(g(got.red), c.red);
    EXPECT_EQ(g(got.green), c.green);
    EXPECT_EQ(g(got.blue), c.blue);
    EXPECT_EQ(got.note, "");
  }
}

TEST(ColorRainbow, LowerBoundRoundsBlueToExactlyOne) {
  // 0.45 * k is a little above 1 in double; the stored float is 1, so no
  // diagnostic line.
  const Colour c = rainbow(3, 3, 8);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(c.green, 0.0f);
  EXPECT_EQ(c.blue, 1.0f);
  EXPECT_EQ(c.note, "");
}

TEST(ColorRainbow, BandLimitsAreDoubles) {
  // The float 0.45f lies just below the double 0.45: low band, so blue is a
  // tiny positive number rather than the middle band's 0.
  const Colour c = rainbow(0.45f, 0, 1);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_GT(c.blue, 0.0f);
  EXPECT_LT(c.blue, 1e-6f);
  EXPECT_EQ(g(c.green), "1");
}

TEST(ColorRainbow, TopBandGreenAndBlueAreOneValue) {
  const Colour c = rainbow(0.97f, 0, 1);
  EXPECT_EQ(c.red, 1.0f);
  EXPECT_EQ(c.green, c.blue);
  EXPECT_EQ(g(c.green), "0.7");
}

TEST(ColorRainbow, BelowTheRangeReturnsANote) {
  const Colour c = rainbow(-1, 0, 1);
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
  const Colour c = rainbow(1, 0, 3);
  EXPECT_EQ(c.red, 0.0f);
  EXPECT_EQ(c.green, 0.7407407760620117f);
  EXPECT_EQ(c.blue, 0.25925928354263306f);
}

}  // namespace
