#include "common/number_read.h"
#include "common/number_scan.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace surfgram {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// The blanks the scene file allows around a number.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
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

// The general conversion of the unsigned decimal number that is all of s
// (or, when whole is false, begins it), rounded straight to single
// precision; false when s holds no number there or the value lies beyond
// the float range, and zero for a value below it.
bool convert_float(std::string_view s, bool whole, float& out) {
  const char* end = s.data() + s.size();
  float value = 0;
  const auto result = std::from_chars(s.data(), end, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return false;
  if (whole && result.ptr != end) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // A failed conversion leaves value as it was: tell overflow, which is
    // not a number, from underflow, which rounds to zero.
    if (magnitude(s) > 0) return false;
    value = 0;
  }
  out = value;
  return true;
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
  if (scan_short_float(s.data(), s.data() + s.size(), value) == nullptr && !convert_float(s, false, value))
    return false;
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

bool parse_whole_float(std::string_view text, float& out) {
  const char* p = text.data();
  const char* e = p + text.size();
  // The forms the writer prints first.
  float value = 0;
  const char* short_end = scan_short_signed_float(p, e, value);
  if (short_end != nullptr && short_end == e) {
    out = value;
    return true;
  }
  while (p < e && is_blank(*p)) ++p;
  while (e > p && is_blank(e[-1])) --e;
  if (p < e && *p == '+') ++p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  if (p == e || !(is_digit(*p) || *p == '.')) return false;
  const std::string_view s(p, static_cast<std::size_t>(e - p));
  if (!convert_float(s, true, value)) return false;
  if (value == std::numeric_limits<float>::max()) {
    // Just above the largest float still rounds to it; a value beyond it in
    // double precision is refused.
    double d = 0;
    std::from_chars(p, e, d, std::chars_format::general);
    if (d > static_cast<double>(std::numeric_limits<float>::max())) return false;
  }
  out = negative ? -value : value;
  return true;
}

bool parse_whole_double(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  double value = 0;
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool parse_whole_int(std::string_view text, int& out) {
  const char* end = text.data() + text.size();
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end) return false;
  out = value;
  return true;
}

}  // namespace surfgram
