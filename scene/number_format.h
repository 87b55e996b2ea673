// Number text of the scene file: exactly the C library's "%g" (six
// significant digits, trailing zeros dropped), locale-independent.
#pragma once

namespace surfgram {

// Longest text format_g can write: "-1.23457e-308" is 13 characters.
inline constexpr int kMaxNumberChars = 16;

// Writes "%g" of v at p and returns the end. p must have kMaxNumberChars free.
char* format_g(char* p, double v);

// "%g" of the float's exact value (the float converted to double).
char* format_g(char* p, float v);

// "%d".
char* format_int(char* p, int v);

}  // namespace surfgram
