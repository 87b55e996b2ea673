/*
 * Starts an axis' ticks at lo itself, with a step of 1.
 */
#include "scene/scene.h"

namespace surfgram {

float find_best_axis_increment(float lo, float hi, int n, float* first_tick) {
  (void)hi, (void)n;
  *first_tick = lo;  // TODO
  return 1;
}

}  // namespace surfgram
