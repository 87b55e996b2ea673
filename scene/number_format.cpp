#include "scene/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace surfgram {

char* format_g(char* p, double v) {
  if (std::isnan(v)) {
    const char* text = std::signbit(v) ? "-nan" : "nan";
    std::size_t n = std::strlen(text);
    std::memcpy(p, text, n);
    return p + n;
  }
  // Formatting as general with precision 6 is specified as printf's "%.6g"
  // in the C locale, which is "%g".
  return std::to_chars(p, p + kMaxNumberChars, v, std::chars_format::general, 6).ptr;
}

char* format_g(char* p, float v) { return format_g(p, static_cast<double>(v)); }

char* format_int(char* p, int v) { return std::to_chars(p, p + kMaxNumberChars, v).ptr; }

}  // namespace surfgram
