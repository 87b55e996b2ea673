// The program's clock, for the timings that --timing prints and the
// window's motion and notes (clock.cpp).
#pragma once

namespace scenevu {

// Seconds since the program started.
double seconds_since_start();

}  // namespace scenevu
