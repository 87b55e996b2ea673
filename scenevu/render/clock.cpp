#include "scenevu/clock.h"

#include <chrono>

namespace scenevu {

namespace {
// Taken when the program starts, before main: the one moment every timing
// counts from.
const auto kProgramStart = std::chrono::steady_clock::now();
}  // namespace

double seconds_since_start() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

}  // namespace scenevu
