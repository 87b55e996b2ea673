// The number readers of both programs: locale-independent, no allocation.
//
// Two rules, for two kinds of text:
//
// The start of a word (the matrix file, surfgram's options): parse_float and
// parse_int read the number that begins the text and ignore the rest.
//
// A whole field (the scene file's attribute values, scenevu's options):
// parse_whole_float, parse_whole_double and parse_whole_int accept the text
// only when all of it is one number.
//
// Every float reader refuses a value beyond the float range, however far
// beyond ("1e39" and "1e400" alike), and reads one below it as zero or a
// subnormal.
#pragma once

#include <string_view>

namespace surfgram {

// Float: leading white space skipped, an optional sign, decimal digits with an
// optional decimal point, an optional exponent; the rest of the word is
// ignored ("2.5x" is 2.5, "0x1p3" is 0). Rounded straight to single
// precision. "nan" in any case, optionally signed, gives a positive quiet NaN.
// "inf", "infinity" and values beyond the float range are not numbers;
// underflow to zero or a subnormal is fine.
bool parse_float(std::string_view text, float& out);

// Integer: leading white space, optional sign, digits; the rest ignored;
// saturates at the int range.
bool parse_int(std::string_view text, int& out);

// A scene file's number: blanks (space, tab, CR, LF) around it allowed, an
// optional '+' or '-', decimal digits with an optional point, an optional
// exponent, and nothing else ("nan", "inf" and hexadecimal are refused).
// Rounded straight to single precision. Refused when the value, read in
// double precision, lies beyond the largest float.
bool parse_whole_float(std::string_view text, float& out);

// An option's number: all of the text one finite number in the form
// std::from_chars reads ("-1.5", "2e3"; no blanks, no '+').
bool parse_whole_double(std::string_view text, double& out);

// An option's integer: all of the text an optional '-' and digits, within
// the int range.
bool parse_whole_int(std::string_view text, int& out);

}  // namespace surfgram
