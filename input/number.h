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

bool parse_int(std::string_view text, int& out);

}  // namespace surfgram
