#include "input/number.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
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

// Powers of ten that a float holds exactly.
constexpr float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight decimal digits, one a byte with '0' already subtracted,
// the first digit in the lowest byte.
std::uint64_t eight_digits(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  constexpr std::uint64_t kMask = 0x000000FF000000FF;
  constexpr std::uint64_t kMul1 = 100 + (1000000ULL << 32);
  constexpr std::uint64_t kMul2 = 1 + (10000ULL << 32);
  return (((v & kMask) * kMul1) + (((v >> 16) & kMask) * kMul2)) >> 32;
}

// Reads the run of decimal digits at p onto the end of mantissa
// (mantissa * 10^n + run), moves p past it and returns n. Looks at eight
// bytes at a time where eight can be read, which avoids a mispredicted
// branch per digit; mantissa wraps when the run is long, so callers must
// reject more than 19 digits.
int read_digits(const char*& p, const char* end, std::uint64_t& mantissa) {
  int n = 0;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // A byte's top bit is set in flags when it is below '0' (the
    // subtraction wraps) or above '9' (the addition reaches 0x80). Borrows
    // and carries only run toward later bytes, past the first non-digit.
    const std::uint64_t digits = word - 0x3030303030303030u;
    const std::uint64_t flags = (digits | (word + 0x4646464646464646u)) & 0x8080808080808080u;
    const int run = flags == 0 ? 8 : std::countr_zero(flags) >> 3;
    if (run > 0) {
      mantissa = mantissa * kPowersOfTen[run] + eight_digits(digits << (8 * (8 - run)));
      p += run;
      n += run;
    }
    if (run < 8) return n;
  }
  for (; p < end && is_digit(*p); ++p, ++n) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  return n;
}

}  // namespace

const char* scan_short_float(const char* p, const char* end, float& out) {
  std::uint64_t mantissa = 0;
  int digits = read_digits(p, end, mantissa);
  int exponent = 0;
  if (p < end && *p == '.') {
    ++p;
    const int fraction = read_digits(p, end, mantissa);
    digits += fraction;
    exponent = -fraction;
  }
  if (digits == 0 || digits > 19) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q < end && is_digit(*q)) {
      int e = 0;
      for (; q < end && is_digit(*q); ++q) {
        e = e * 10 + (*q - '0');
        if (e > 100) return nullptr;
      }
      exponent += negative ? -e : e;
      p = q;
    }
  }
  if (mantissa == 0) {
    out = 0;
    return p;
  }
  if (mantissa > (1u << 24) || exponent < -10 || exponent > 10) return nullptr;
  const float m = static_cast<float>(mantissa);
  out = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
  return p;
}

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
