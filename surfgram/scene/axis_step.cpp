#include <cmath>

#include "surfgram/scene/axis_step.h"

namespace surfgram {

namespace {

// The closest candidate of one series s, 10 s, s / 10, ... to the target,
// and its distance.
struct SeriesBest {
  double step;
  double distance;
};

// Walks the series of s toward target by factors of ten, keeping the closest
// candidate. The walk ends at the first candidate farther than the best so
// far; a candidate exactly as close neither wins nor ends it, so the walk is
// bounded at 1000 rounds (a zero target shrinks the candidate to 0).
SeriesBest walk_series(double target, double s) {
  double x = s;
  SeriesBest best{s, std::fabs(target - s)};
  if (std::isnan(best.distance)) return best;
  for (int round = 0; round < 1000; ++round) {
    if (target - x < 0) {
      x = x * 0.1;
    } else {
      x = x * 10;
    }
    const double d = std::fabs(target - x);
    if (d < best.distance) best = {x, d};
    if (d != best.distance) break;
  }
  return best;
}

}  // namespace

float find_best_axis_increment(float lo, float hi, int n, float* first_tick) {
  const double dlo = lo;
  const double target = (static_cast<double>(hi) - dlo) / n;
  const SeriesBest b1 = walk_series(target, 1);
  const SeriesBest b2 = walk_series(target, 2);
  const SeriesBest b5 = walk_series(target, 5);

  // Ties go to the later series: 5 before 2 before 1. A NaN distance never
  // wins a comparison, so the later series is taken.
  SeriesBest choice = b1;
  if (!(choice.distance < b2.distance)) choice = b2;
  if (!(choice.distance < b5.distance)) choice = b5;
  const double step = choice.step;
  const float result = static_cast<float>(step);

  // The first tick: the smallest whole multiple of the unrounded step not
  // below lo. Truncation toward zero rounds a positive quotient down, so
  // one step more may be needed. The quotient is truncated in double, which
  // equals an int truncation wherever that is defined and stays defined
  // beyond it; adding +0 makes a quotient in (-1, 0] the int 0 would be, +0
  // rather than -0, so that such a range starts at a tick reading "0".
  // Without a usable step or lo the first tick is lo itself.
  if (result == 0 || !std::isfinite(result) || !std::isfinite(lo)) {
    *first_tick = lo;
  } else {
    const double k = std::trunc(dlo / step) + 0.0;
    float first = static_cast<float>(k * step);
    if (first < lo) first = static_cast<float>((k + 1) * step);
    *first_tick = first;
  }
  return result;
}

}  // namespace surfgram
