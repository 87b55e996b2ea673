#include "scene/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace surfgram {

namespace {

// A finite nonzero value is m * 2^e with an integer m. "%g" needs the six
// significant digits of m * 2^e / 10^k for the k that puts them in
// 100000 .. 999999, rounded to nearest with ties to even. That quotient is
// computed exactly in 128-bit integers:
//   k <= 0: m * 5^-k, shifted right by the power of two left over;
//   k >  0: m (or m shifted left), divided by 5^k (or 5^k shifted left).
// Every float fits (the largest intermediate has about 126 bits); doubles
// outside roughly 1e-26 .. 1e+40 do not and take std::to_chars instead,
// which is exact as well, only slower.
using u128 = unsigned __int128;

constexpr int kMaxPow5 = 55;  // 5^55 is the largest power of five below 2^128

struct Pow5Table {
  u128 value[kMaxPow5 + 1];
  int bits[kMaxPow5 + 1];  // bit width of value
};

constexpr int bit_width128(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

constexpr Pow5Table make_pow5_table() {
  Pow5Table t{};
  u128 p = 1;
  for (int i = 0; i <= kMaxPow5; ++i) {
    t.value[i] = p;
    t.bits[i] = bit_width128(p);
    p *= 5;
  }
  return t;
}

constexpr Pow5Table kPow5 = make_pow5_table();

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_two_digits(char* p, unsigned n) {
  std::memcpy(p, kTwoDigits + 2 * n, 2);
  return p + 2;
}

// q = floor(m * 2^e / 10^k); up tells whether rounding to nearest, ties to
// even, adds one. False when an intermediate would not fit in 128 bits.
bool divide_by_pow10(std::uint64_t m, int e, int k, std::uint64_t& q, bool& up) {
  const int m_bits = std::bit_width(m);
  if (k <= 0) {
    // m * 2^e * 10^-k = m * 5^-k / 2^shift
    const int shift = k - e;
    if (-k > kMaxPow5 || m_bits + kPow5.bits[-k] > 128 || shift <= 0 || shift >= 128) return false;
    const u128 n = kPow5.value[-k] * m;
    const u128 whole = n >> shift;
    const u128 rest = n - (whole << shift);
    const u128 half = u128{1} << (shift - 1);
    q = static_cast<std::uint64_t>(whole);
    up = rest > half || (rest == half && (q & 1) != 0);
    return true;
  }
  // m * 2^e / 10^k = (m * 2^(e-k)) / 5^k
  if (k > kMaxPow5) return false;
  const int shift = e - k;
  u128 n = m;
  u128 d = kPow5.value[k];
  if (shift >= 0) {
    if (m_bits + shift > 127) return false;
    n <<= shift;
  } else {
    if (kPow5.bits[k] - shift > 127) return false;
    d <<= -shift;
  }
  const u128 whole = n / d;
  const u128 twice_rest = 2 * (n - whole * d);
  q = static_cast<std::uint64_t>(whole);
  up = twice_rest > d || (twice_rest == d && (q & 1) != 0);
  return true;
}

// Writes the "%g" text of digits * 10^(exp10 - 5), digits in 100000 ..
// 999999: fixed notation for exp10 from -4 to 5, else d.ddddde+XX, trailing
// zeros (and a bare point) dropped.
char* put_digits(char* p, std::uint32_t digits, int exp10) {
  char d[6];
  put_two_digits(d, digits / 10000);
  put_two_digits(d + 2, digits / 100 % 100);
  put_two_digits(d + 4, digits % 100);
  int n = 6;
  while (d[n - 1] == '0') --n;  // d[0] is never '0'

  if (exp10 < -4 || exp10 > 5) {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, d + 1, n - 1);
      p += n - 1;
    }
    *p++ = 'e';
    *p++ = exp10 < 0 ? '-' : '+';
    unsigned x = static_cast<unsigned>(exp10 < 0 ? -exp10 : exp10);
    if (x >= 100) {
      *p++ = static_cast<char>('0' + x / 100);
      x %= 100;
    }
    return put_two_digits(p, x);
  }
  if (exp10 >= 0) {
    const int whole = exp10 + 1;
    std::memcpy(p, d, whole);
    p += whole;
    if (n > whole) {
      *p++ = '.';
      std::memcpy(p, d + whole, n - whole);
      p += n - whole;
    }
    return p;
  }
  const int lead = 1 - exp10;  // "0." and -exp10 - 1 zeros
  std::memcpy(p, "0.0000", lead);
  p += lead;
  std::memcpy(p, d, n);
  return p + n;
}

// "%g" of the positive value m * 2^e (0 < m < 2^53). Null when the value is
// outside the range divide_by_pow10 handles.
char* put_binary_value(char* p, std::uint64_t m, int e) {
  // 2^e2 <= value < 2^(e2+1); floor(e2 * log10(2)) is within one of the
  // decimal exponent, and the loop settles it on the exact quotient.
  const int e2 = std::bit_width(m) - 1 + e;
  int exp10 = (e2 * 78913) >> 18;
  std::uint64_t q;
  bool up;
  for (;;) {
    if (!divide_by_pow10(m, e, exp10 - 5, q, up)) return nullptr;
    if (q < 100000) {
      --exp10;
    } else if (q > 999999) {
      ++exp10;
    } else {
      break;
    }
  }
  auto digits = static_cast<std::uint32_t>(q + up);
  if (digits == 1000000) {  // 999999.5 and above round to the next power of ten
    digits = 100000;
    ++exp10;
  }
  return put_digits(p, digits, exp10);
}

char* put_text(char* p, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

// Zero, infinity and NaN after the sign; null for any other value.
char* put_special(char* p, bool all_ones_exponent, bool zero_exponent, bool zero_fraction) {
  if (all_ones_exponent) return put_text(p, zero_fraction ? "inf" : "nan");
  if (zero_exponent && zero_fraction) return put_text(p, "0");
  return nullptr;
}

// The slow exact path for a finite positive value.
char* put_with_to_chars(char* p, double magnitude) {
  return std::to_chars(p, p + kMaxNumberChars - 1, magnitude, std::chars_format::general, 6).ptr;
}

}  // namespace

char* format_g(char* p, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  if ((bits >> 63) != 0) *p++ = '-';
  const auto field = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (char* end = put_special(p, field == 0x7ff, field == 0, m == 0)) return end;
  int e = -1074;
  if (field != 0) {
    m |= std::uint64_t{1} << 52;
    e = field - 1075;
  }
  if (char* end = put_binary_value(p, m, e)) return end;
  return put_with_to_chars(p, std::fabs(v));
}

char* format_g(char* p, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  if ((bits >> 31) != 0) *p++ = '-';
  const auto field = static_cast<int>((bits >> 23) & 0xff);
  std::uint32_t m = bits & ((1u << 23) - 1);
  if (char* end = put_special(p, field == 0xff, field == 0, m == 0)) return end;
  int e = -149;
  if (field != 0) {
    m |= 1u << 23;
    e = field - 150;
  }
  if (char* end = put_binary_value(p, m, e)) return end;
  return put_with_to_chars(p, std::fabs(static_cast<double>(v)));
}

char* format_int(char* p, int v) { return std::to_chars(p, p + kMaxNumberChars, v).ptr; }

}  // namespace surfgram
