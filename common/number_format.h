// Number text of the scene file: exactly the C library's "%g" (six
// significant digits, trailing zeros dropped), locale-independent.
//
// format_g gives the same bytes as snprintf("%g") with glibc for every
// value: "0" and "-0", "inf" and "-inf", "nan" and "-nan" (by the sign bit),
// the exponent form for exponents below -4 or above 5 with at least two
// exponent digits ("1e+06", "1.5e-05", "1e-300"). Digits come from the exact
// binary value, rounded to nearest with ties to even, as glibc rounds.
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
