// A number's scene-file text, formatted once and copied wherever the same
// value is printed again: a column's x, a row's z and a grid point's height
// recur in many quads and line segments, and copying 16 bytes is much
// cheaper than formatting.
#pragma once

#include <cstdint>
#include <cstring>

#include "scene/number_format.h"

namespace surfgram {

struct NumberText {
  char text[15];
  std::uint8_t size;

  NumberText() = default;
  explicit NumberText(float v) {
    // format_g may use all of its kMaxNumberChars; the text itself is at
    // most 13 characters.
    char scratch[kMaxNumberChars];
    size = static_cast<std::uint8_t>(format_g(scratch, v) - scratch);
    std::memcpy(text, scratch, sizeof text);
  }
};
static_assert(sizeof(NumberText) == 16);

}  // namespace surfgram
