#include "scene/scene.h"

namespace surfgram {

namespace {

// Slope of the colour ramps: the float nearest 1 / 0.45. Kept in single
// precision on purpose; it is widened to double in every product.
constexpr float kSlope = 2.2222223f;

}  // namespace

void color_rainbow(float value, float lower, float upper, float& red, float& green, float& blue,
                   std::FILE* console) {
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
  if (blue > 1 && console != nullptr) {
    std::fprintf(console, "value=%g, x=%g, b=%g\n", static_cast<double>(value), f,
                 static_cast<double>(blue));
  }
}

}  // namespace surfgram
