// The ticks of the value axis, linear and logarithmic: what they show, where
// they stand and which carry labels. The z axis and the colour bar both draw
// these lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surfgram/scene/axis_ticks.h"
#include "surfgram/scene/color_bar.h"
#include "tests/scene_test_util.h"

namespace surfgram {
namespace {

using testing::g;

// "shown@at" for every tick, with a '*' for a labelled one.
std::string describe(const std::vector<AxisTick>& ticks) {
  std::string text;
  for (const AxisTick& t : ticks) {
    if (!text.empty()) text += ' ';
    text += g(t.shown) + "@" + g(t.at) + (t.labelled ? "*" : "");
  }
  return text;
}

std::string value_ticks(float lo, float hi, bool logz) {
  auto grid = testing::make_grid({{lo, hi}, {lo, hi}});
  PlotSettings settings;
  settings.logz = logz;
  if (logz) apply_log_scale(*grid);
  return describe(value_axis_ticks(*grid, settings));
}

struct TickCase {
  const char* what;
  float lo, hi;
  bool logz;
  const char* ticks;
};

TEST(ValueAxisTicks, LinearAndLogarithmic) {
  const TickCase cases[] = {
      // Linear: the 1-2-5 ticks of the range, every second one labelled.
      {"linear", 0, 9, false, "0@0* 1@1 2@2* 3@3 4@4* 5@5 6@6* 7@7 8@8* 9@9"},
      {"linear, equal bounds", 7, 7, false, "7@7*"},
      // The running sum puts the tick after -1.2 + 6 x 0.2 a hair off zero:
      // it stands there but is labelled 0.
      {"linear, through zero", -1.2f, 2, false,
       "-1.2@-1.2* -1@-1 -0.8@-0.8* -0.6@-0.6 -0.4@-0.4* -0.2@-0.2 0@-2.98023e-08* 0.2@0.2 0.4@0.4* 0.6@0.6 "
       "0.8@0.8* 1@1 1.2@1.2* 1.4@1.4 1.6@1.6* 1.8@1.8 2@2*"},
      // A decade or more: whole powers of ten, each labelled with its value.
      {"six decades", 1, 1e6f, true, "1@0* 10@1* 100@2* 1000@3* 10000@4* 100000@5* 1e+06@6*"},
      {"exactly one decade", 1, 10, true, "1@0* 10@1*"},
      // The float logarithms of 5 and 50 lie a hair less than 1 apart.
      {"a decade between powers", 5, 50, true, "10@1*"},
      {"below 1", 0.001f, 0.5f, true, "0.001@-3* 0.01@-2* 0.1@-1*"},
      // Over many decades a whole number of decades per step.
      {"sixty decades", 1e-30f, 1e30f, true,
       "1e-30@-30* 1e-25@-25* 1e-20@-20* 1e-15@-15* 1e-10@-10* 1e-05@-5* 1@0* 100000@5* 1e+10@10* "
       "1e+15@15* 1e+20@20* 1e+25@25* 1e+30@30*"},
      {"within a decade, ends on ticks", 20, 100, true,
       "20@1.30103* 30@1.47712 40@1.60206* 50@1.69897 60@1.77815* 70@1.8451 80@1.90309* 90@1.95424 "
       "100@2*"},
      // Less than a decade: the values' 1-2-5 ticks at their logarithms.
      {"within a decade", 2, 8, true,
       "2@0.30103* 2.5@0.39794 3@0.477121* 3.5@0.544068 4@0.60206* 4.5@0.653212 5@0.69897* "
       "5.5@0.740363 6@0.778151* 6.5@0.812913 7@0.845098* 7.5@0.875061 8@0.90309*"},
      {"log, equal bounds", 3, 3, true, "3@0.477121*"},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_ticks(c.lo, c.hi, c.logz), c.ticks);
  }
}

// The colour bar's labels stay inside the picture however long they are:
// a smaller scale for longer texts.
TEST(ColorBar, LongLabelsGetASmallerScale) {
  auto grid = testing::make_grid({{1e6f, 1.00001e6f}, {1e6f, 1.00001e6f}});
  PlotSettings settings;
  settings.colorbar = true;
  const std::string text = testing::scene_text([&](SceneOutput& out) { write_color_bar(out, *grid, settings); });
  int labels = 0;
  for (std::size_t at = text.find("<text "); at != std::string::npos; at = text.find("<text ", at + 1)) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const double x = std::stod(line.substr(line.find(" x=\"") + 4));
    const double scale = std::stod(line.substr(line.find("scale=\"") + 7));
    const std::size_t open = line.find('>') + 1;
    const std::string label = line.substr(open, line.find("</text>") - open);
    EXPECT_LT(scale, 0.2);
    EXPECT_LE(x + 7.5 * scale * static_cast<double>(label.size()), 100.0) << label;
    ++labels;
  }
  EXPECT_GE(labels, 3);
}

}  // namespace
}  // namespace surfgram
