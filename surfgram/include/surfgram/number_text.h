// A number's scene-file text, formatted once and copied wherever the same
// value is printed again: a column's x, a row's z and a grid point's height
// recur in many quads and line segments, and copying 16 bytes is much
// cheaper than formatting.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/number_format.h"

namespace surfgram {

struct NumberText {
  char text[15];
  std::uint8_t size;

  NumberText() = default;
  // "%g" of a float's value or of a double, "%d" of an int. The
  // formatters may use all of their kMaxNumberChars; the text itself is at
  // most 13 characters.
  explicit NumberText(float v) {
    char s[kMaxNumberChars];
    set(s, format_g(s, v));
  }
  explicit NumberText(double v) {
    char s[kMaxNumberChars];
    set(s, format_g(s, v));
  }
  explicit NumberText(int v) {
    char s[kMaxNumberChars];
    set(s, format_int(s, v));
  }

 private:
  void set(const char* s, const char* end) {
    size = static_cast<std::uint8_t>(end - s);
    std::memcpy(text, s, sizeof text);
  }
};
static_assert(sizeof(NumberText) == 16);

}  // namespace surfgram
