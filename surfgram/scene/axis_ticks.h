// The ticks of an axis and of the value axis.
#pragma once

#include <vector>

#include "surfgram/grid.h"
#include "surfgram/plot_settings.h"

namespace surfgram {

// One tick of an axis: the number its label shows, where it stands in the
// axis' own units (with -logz the value axis' units are the log10 of the
// values), and whether it carries a label.
struct AxisTick {
  double shown;
  float at;
  bool labelled;
};

// The ticks of the range lo .. hi aimed at n intervals: from the first tick
// by the step until hi is passed, each the single-precision sum of the one
// before and the step, every second one labelled. None for a range without
// finite ends, exactly one for a range of zero width.
std::vector<AxisTick> axis_ticks(float lo, float hi, int n);

// The ticks of the value axis over the grid's range; the z axis and the
// colour bar both show them. Without -logz, axis_ticks of the range. With
// -logz, over a decade or more: the whole powers of ten, each labelled with
// its value (one in 2, 5, 10 ... over many decades); over less: the 1-2-5
// ticks of the values, each at its logarithm.
std::vector<AxisTick> value_axis_ticks(const Grid& grid, const PlotSettings& settings);

}  // namespace surfgram
