// The one-pass reader of the common short decimal number, shared by
// the number readers, the matrix reader's fast paths and the scene parser's
// fast path. Inline: the readers call it once or more for each of a million
// lines.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace surfgram {

namespace number_scan_detail {

// Powers of ten that a float holds exactly.
inline constexpr float kExactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

inline constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of eight decimal digits, one a byte with '0' already subtracted,
// the first digit in the lowest byte.
inline std::uint64_t eight_digits(std::uint64_t v) {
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
inline int read_digits(const char*& p, const char* end, std::uint64_t& mantissa) {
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
    if (run == 1) {
      // A lone digit, as in the integer part of 0.123: no need to combine.
      mantissa = mantissa * 10 + (digits & 0xF);
    } else if (run > 1) {
      mantissa = mantissa * kPowersOfTen[run] + eight_digits(digits << (8 * (8 - run)));
    }
    p += run;
    n += run;
    if (run < 8) return n;
  }
  for (; p < end && (*p >= '0' && *p <= '9'); ++p, ++n) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  return n;
}

}  // namespace number_scan_detail

// The shortcut behind parse_float for the common short number (no sign, at
// most 19 digits forming an integer of at most 2^24, a decimal exponent
// within +-10), where one float division or multiplication of two exact
// floats rounds correctly. Returns the end of the number, or null when the
// number needs the general conversion.
inline const char* scan_short_float(const char* p, const char* end, float& out) {
  std::uint64_t mantissa = 0;
  int digits = number_scan_detail::read_digits(p, end, mantissa);
  int exponent = 0;
  if (p < end && *p == '.') {
    ++p;
    const int fraction = number_scan_detail::read_digits(p, end, mantissa);
    digits += fraction;
    exponent = -fraction;
  }
  if (digits == 0 || digits > 19) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q < end && (*q >= '0' && *q <= '9')) {
      int e = 0;
      for (; q < end && (*q >= '0' && *q <= '9'); ++q) {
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
  out = exponent < 0 ? m / number_scan_detail::kExactPowersOfTen[-exponent]
                     : m * number_scan_detail::kExactPowersOfTen[exponent];
  return p;
}

// The same with an optional leading '-', as the scene file's numbers have.
inline const char* scan_short_signed_float(const char* p, const char* end, float& out) {
  const bool negative = p < end && *p == '-';
  const char* q = scan_short_float(p + negative, end, out);
  if (q != nullptr && negative) out = -out;
  return q;
}

// The scene file's short number read in place where the text after it is
// known to hold a byte that ends a number (an attribute's closing quote):
// an optional '-', at most nine digits with an optional point and an
// exponent of one or two digits, the forms the scene writer prints. Returns
// the end of the number, or null for any other form, which the caller then
// reads the general way. Needs no end pointer, so it is the fastest path
// for the millions of numbers of a large scene.
inline const char* scan_short_quoted_float(const char* p, float& out) {
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  const char* digits = p;
  while (static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  int count = static_cast<int>(p - digits);
  int exponent = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    while (static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    count += static_cast<int>(p - fraction);
    exponent = -static_cast<int>(p - fraction);
  }
  if (count == 0 || count > 9) return nullptr;
  if (*p == 'e') {
    ++p;
    const bool exponent_negative = *p == '-';
    if (exponent_negative || *p == '+') ++p;
    if (static_cast<unsigned>(*p - '0') >= 10) return nullptr;
    int x = *p++ - '0';
    if (static_cast<unsigned>(*p - '0') < 10) x = x * 10 + (*p++ - '0');
    exponent += exponent_negative ? -x : x;
  }
  if (mantissa > (1u << 24) || exponent < -10 || exponent > 10) return nullptr;
  float v = static_cast<float>(mantissa);
  v = exponent >= 0 ? v * number_scan_detail::kExactPowersOfTen[exponent]
                    : v / number_scan_detail::kExactPowersOfTen[-exponent];
  out = negative ? -v : v;
  return p;
}

}  // namespace surfgram
