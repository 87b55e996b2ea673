// The tick step chooser: steps of 1, 2 or 5 times a power of ten nearest the
// target span / n, ties to the larger leading digit, and the first tick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "surfgram/scene/axis_step.h"

namespace surfgram {
namespace {

struct StepCase {
  float lo, hi;
  int n;
  float step;   // expected result
  float first;  // expected first tick
};

TEST(AxisStep, ChoosesNearestStepAndFirstTick) {
  const StepCase cases[] = {
      // Distances decide among the three series.
      {0, 9, 10, 1, 0},
      {0, 49, 10, 5, 0},
      {0, 999, 10, 100, 0},
      {0, 1, 10, 0.1f, 0},
      // A negative lo truncates toward zero, which already lies above lo.
      {-3.7f, 12.2f, 10, 2, -2},
      // k = 2 gives 100, below lo, so the first tick moves up one step.
      {120, 560, 10, 50, 150},
      // Ties between series go to the larger leading digit.
      {0, 3.5f, 1, 5, 0},  // 2 and 5
      {0, 1.5f, 1, 2, 0},  // 1 and 2
      {0, 75, 10, 5, 0},   // 1 and 5
      // A target that is a candidate is chosen at distance 0.
      {0, 10, 10, 1, 0},
      {0, 100, 10, 10, 0},
      // Interval counts of small grids.
      {0, 3, 4, 0.5f, 0},
      {0, 4, 5, 1, 0},
      // Candidates formed by repeated multiplication: 1 * 0.1 * 0.1.
      {0, 0.1f, 10, static_cast<float>(1 * 0.1 * 0.1), 0},
      // A lo that is itself a multiple of the step.
      {20, 70, 10, 5, 20},
      {-70, -20, 10, 5, -70},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "lo " << c.lo << " hi " << c.hi << " n " << c.n);
    float first = -12345;
    const float step = find_best_axis_increment(c.lo, c.hi, c.n, &first);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(first, c.first);
  }
}

TEST(AxisStep, StepBelowOneIsTheFloatNearestTheDoubleCandidate) {
  float first = 0;
  // 0.1 is not exact in either precision; the float step is the nearest one.
  EXPECT_EQ(find_best_axis_increment(0, 1, 10, &first), static_cast<float>(0.1));
  EXPECT_NE(static_cast<double>(static_cast<float>(0.1)), 0.1);
}

TEST(AxisStep, FirstTickBetweenMinusOneStepAndZeroIsPlusZero) {
  // The first tick is k times the step for a whole k: a lo in (-step, 0],
  // -0 included, gives k = 0 and so +0, whose label reads "0".
  const float los[] = {-0.2f, -0.5f, -0.999f, -1e-30f, -0.0f};
  for (float lo : los) {
    SCOPED_TRACE(lo);
    float first = -12345;
    EXPECT_EQ(find_best_axis_increment(lo, 10, 10, &first), 1.0f);
    EXPECT_EQ(first, 0.0f);
    EXPECT_FALSE(std::signbit(first));
  }
}

TEST(AxisStep, FirstTickOfAValueFarFromZero) {
  // lo / step is about 1e8: the first tick is still the multiple at lo.
  float first = 0;
  const float step = find_best_axis_increment(1e7f, 1e7f + 1, 10, &first);
  EXPECT_EQ(step, static_cast<float>(0.1));
  EXPECT_EQ(first, 1e7f);
}

TEST(AxisStep, ZeroSpanGivesStepZeroAndFirstTickLo) {
  for (float v : {0.0f, 3.0f, -2.5f, 1e30f}) {
    SCOPED_TRACE(v);
    float first = -12345;
    EXPECT_EQ(find_best_axis_increment(v, v, 10, &first), 0.0f);
    EXPECT_EQ(first, v);
  }
}

TEST(AxisStep, NotANumberOrInfiniteGivesStepFive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float lo, hi;
  };
  const Case cases[] = {{nan, 5}, {0, nan}, {nan, nan}, {0, inf}, {-inf, 5}, {-inf, inf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
    float first = -12345;
    EXPECT_EQ(find_best_axis_increment(c.lo, c.hi, 10, &first), 5.0f);
    if (std::isfinite(c.lo)) {
      // A usable lo and step still give a multiple of the step.
      EXPECT_EQ(first, 0.0f);
    } else if (std::isnan(c.lo)) {
      EXPECT_TRUE(std::isnan(first));
    } else {
      EXPECT_EQ(first, c.lo);
    }
  }
}

TEST(AxisStep, StepOverflowingFloatGivesFirstTickLo) {
  // The double step 5e38 is beyond the float range.
  float first = -12345;
  const float step = find_best_axis_increment(-3e38f, 3e38f, 1, &first);
  EXPECT_TRUE(std::isinf(step));
  EXPECT_EQ(first, -3e38f);
}

}  // namespace
}  // namespace surfgram
