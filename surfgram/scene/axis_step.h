// The 1-2-5 step of an axis.
#pragma once

namespace surfgram {

// The tick step (1, 2 or 5 times a power of ten) nearest (hi - lo) / n, and
// the first tick: the smallest whole multiple of the step not below lo (k
// times the step for a whole k, so +0 where k is 0).
float find_best_axis_increment(float lo, float hi, int n, float* first_tick);

}  // namespace surfgram
