#include <cmath>

#include "surfgram/plot_space.h"
#include "surfgram/scene/axis_step.h"
#include "surfgram/scene/axis_ticks.h"

namespace surfgram {

namespace {

// The logarithms are floats: log10(50) - log10(5) comes out a hair below 1,
// and 10 to the power of log10(8) a hair below 8. Ends this close (a few
// units of the float's last place, far below a pixel) count as reached.
constexpr double kLogSlack = 1e-5;

// A tick within this share of a step of zero is the zero tick.
constexpr float kZeroShare = 1e-3f;

}  // namespace

std::vector<AxisTick> axis_ticks(float lo, float hi, int n) {
  std::vector<AxisTick> ticks;
  float t = 0;
  const float step = find_best_axis_increment(lo, hi, n, &t);
  // A range without finite ends shows no numbers; neither does one whose
  // first tick lies above it.
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(t <= hi)) return ticks;
  // A zero-width range (or a step that is no step) gets exactly one tick.
  const bool single = step == 0 || !std::isfinite(step) || hi == lo;
  for (int k = 0;; ++k) {
    // The tick stands where the running sum puts it; one that the sum puts
    // a hair off zero (-2.98023e-08 after -1.2 + 6 x 0.2) is labelled 0.
    const double shown = std::fabs(t) < std::fabs(step) * kZeroShare ? 0.0 : static_cast<double>(t);
    ticks.push_back(AxisTick{shown, t, k % 2 == 0});
    if (single) return ticks;
    // Repeated single-precision addition, not first + k * step: the values
    // carry the rounding of the sum, and a last tick at hi can be lost.
    const float next = t + step;
    // A step too small to change the running value ends the axis.
    if (next > hi || next == t) return ticks;
    t = next;
  }
}

std::vector<AxisTick> value_axis_ticks(const Grid& grid, const PlotSettings& settings) {
  if (!settings.logz) return axis_ticks(grid.zmin, grid.zmax, 10);
  std::vector<AxisTick> ticks;
  const double lo = grid.zmin, hi = grid.zmax;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return ticks;
  if (hi - lo < 1 - kLogSlack) {
    // Less than a decade: 1-2-5 steps of the values, each standing at its
    // logarithm. A range of zero width keeps its one value.
    const double slack = hi > lo ? kLogSlack : 0;
    ticks = axis_ticks(static_cast<float>(std::pow(10.0, lo - slack)),
                       static_cast<float>(std::pow(10.0, hi + slack)), 10);
    for (AxisTick& tick : ticks) tick.at = log_of(tick.shown);
    return ticks;
  }
  // Whole powers of ten, every one labelled; over many decades every
  // second, fifth, tenth ... of them, as the 1-2-5 step of the exponents.
  float first = 0;
  const double step = std::fmax(1.0, std::round(find_best_axis_increment(grid.zmin, grid.zmax, 10, &first)));
  for (double e = std::ceil((lo - kLogSlack) / step) * step; e <= hi + kLogSlack; e += step) {
    // + 0.0: the power 0 just above a lower end of 1 is +0, not -0.
    ticks.push_back(AxisTick{std::pow(10.0, e), static_cast<float>(e + 0.0), true});
  }
  return ticks;
}

}  // namespace surfgram
