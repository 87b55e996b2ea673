#include "input/number.h"
#include "input/number_scan.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <cmath>
#include <limits>

namespace surfgram {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Skips leading white space and an optional sign; true when the sign was '-'.
bool skip_space_and_sign(std::string_view& s) {
  std::size_t k = 0;
  while (k < s.size() && is_space(s[k])) ++k;
  bool negative = false;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
    negative = s[k] == '-';
    ++k;
  }
  s.remove_prefix(k);
  return negative;
}

// The decimal order of magnitude of the number at the start of s (digits,
// optional point, optional exponent): the position of its leading nonzero
// digit relative to the decimal point. Only used to tell overflow from
// underflow, so it needs no more precision than that.
long long magnitude(std::string_view s) {
  std::size_t k = 0;
  long long int_digits = 0;  // significant digits before the point
  long long leading_zeros = 0;
  bool seen_nonzero = false;
  for (; k < s.size() && is_digit(s[k]); ++k) {
    if (s[k] != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
  }
  if (k < s.size() && s[k] == '.') {
    for (++k; k < s.size() && is_digit(s[k]); ++k) {
      if (seen_nonzero) continue;
      if (s[k] != '0') {
        seen_nonzero = true;
      } else {
        ++leading_zeros;
      }
    }
  }
  long long exponent = 0;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t e = k + 1;
    bool negative = false;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) negative = s[e++] == '-';
    for (; e < s.size() && is_digit(s[e]); ++e) {
      if (exponent < 1000000000) exponent = exponent * 10 + (s[e] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return (int_digits > 0 ? int_digits : -leading_zeros) + exponent;
}

}  // namespace

bool parse_float(std::string_view text, float& out) {
  std::string_view s = text;
  const bool negative = skip_space_and_sign(s);
  if (s.size() >= 3 && lower(s[0]) == 'n' && lower(s[1]) == 'a' && lower(s[2]) == 'n') {
    // A missing value: always the positive quiet NaN, whatever its sign.
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  // Only digits or a point may start a number (no "inf", no hexadecimal).
  if (s.empty() || !(is_digit(s[0]) || s[0] == '.')) return false;
  float value = 0;
  if (scan_short_float(s.data(), s.data() + s.size(), value) != nullptr) {
    out = negative ? -value : value;
    return true;
  }
  const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the float range is not a number; below it rounds to zero.
    if (magnitude(s) > 0) return false;
    value = 0;
  }
  out = negative ? -value : value;
  return true;
}

bool parse_int(std::string_view text, int& out) {
  std::string_view s = text;
  const bool negative = skip_space_and_sign(s);
  if (s.empty() || !is_digit(s[0])) return false;
  long long v = 0;
  for (std::size_t k = 0; k < s.size() && is_digit(s[k]); ++k) {
    v = v * 10 + (s[k] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  out = static_cast<int>(v);
  return true;
}

}  // namespace surfgram
