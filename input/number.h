// The number readers shared by the matrix file and the options.
//
// Float: leading white space skipped, an optional sign, decimal digits with an
// optional decimal point, an optional exponent; the rest of the word is
// ignored ("2.5x" is 2.5, "0x1p3" is 0). Rounded straight to single
// precision. "nan" in any case, optionally signed, gives a positive quiet NaN.
// "inf", "infinity" and values beyond the float range are not numbers;
// underflow to zero or a subnormal is fine.
//
// Integer: leading white space, optional sign, digits; the rest ignored;
// saturates at the int range.
#pragma once

#include <string_view>

namespace surfgram {

bool parse_float(std::string_view text, float& out);

// The shortcut behind parse_float for the common short number (no sign, at
// most 19 digits forming an integer of at most 2^24, a decimal exponent
// within +-10), where one float division or multiplication of two exact
// floats rounds correctly. Returns the end of the number, or null when the
// number needs the general conversion.
const char* scan_short_float(const char* p, const char* end, float& out);
bool parse_int(std::string_view text, int& out);

}  // namespace surfgram
