#include <cstdio>

#include "scene/scene.h"

namespace surfgram {

namespace {

// Slope of the colour ramps: the float nearest 1 / 0.45. Kept in single
// precision on purpose; it is widened to double in every product.
constexpr float kSlope = 2.2222223f;

}  // namespace

std::optional<ColourNote> color_rainbow(float value, float lower, float upper, float& red,
                                        float& green, float& blue) {
  // Position of the value in the range, never rounded to float. A range of
  // zero width has no position; its middle keeps every colour inside 0 .. 1.
  const double f = upper == lower ? 0.5
                                  : (static_cast<double>(value) - lower) /
                                        (static_cast<double>(upper) - lower);
  // The band limits are double constants: a float just below 0.45 must land
  // in the low band. A NaN fraction fails both tests and takes the top band.
  if (f < 0.45) {
    red = 0;
    green = static_cast<float>(f * kSlope);
    blue = static_cast<float>((0.45 - f) * kSlope);
  } else if (f < 0.9) {
    red = static_cast<float>((f - 0.45) * kSlope);
    green = static_cast<float>((0.9 - f) * kSlope);
    blue = 0;
  } else {
    const double top = f > 1 ? 1.0 : f;
    red = 1;
    green = blue = static_cast<float>((top - 0.9) / 0.1);
  }
  // Only a value below the range gets here: the stored blue, not the double
  // product, is tested, so the lower bound itself (blue 1 once rounded) stays
  // quiet.
  if (blue > 1) return ColourNote{value, f, blue};
  return std::nullopt;
}

std::string colour_note_line(const ColourNote& note) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "value=%g, x=%g, b=%g\n",
                              static_cast<double>(note.value), note.fraction,
                              static_cast<double>(note.blue));
  return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace surfgram
