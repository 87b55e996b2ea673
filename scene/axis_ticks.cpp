#include <cmath>

#include "scene/scene.h"

namespace surfgram {

namespace {

float log_of(double v) { return static_cast<float>(std::log10(v)); }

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
    ticks.push_back(AxisTick{t, t, k % 2 == 0});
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
  if (hi - lo < 1) {
    // Less than a decade: 1-2-5 steps of the values, each standing at its
    // logarithm.
    ticks = axis_ticks(static_cast<float>(std::pow(10.0, lo)), static_cast<float>(std::pow(10.0, hi)), 10);
    for (AxisTick& tick : ticks) tick.at = log_of(tick.shown);
    return ticks;
  }
  // Whole powers of ten, every one labelled; over many decades every
  // second, fifth, tenth ... of them, as the 1-2-5 step of the exponents.
  float first = 0;
  const double step = std::fmax(1.0, std::round(find_best_axis_increment(grid.zmin, grid.zmax, 10, &first)));
  for (double e = std::ceil(lo / step) * step; e <= hi; e += step) {
    ticks.push_back(AxisTick{std::pow(10.0, e), static_cast<float>(e), true});
  }
  return ticks;
}

}  // namespace surfgram
