#include "common/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace surfgram {

namespace {

// A finite nonzero value is m * 2^e with an integer m. Its "%g" text needs
// the decimal exponent X (10^X <= value < 10^(X+1) after rounding) and the
// six significant digits: value / 10^(X-5) rounded to nearest, ties to even.
//
// With low = floor(log10(2^e2)) for the value's binary exponent e2, X is low
// or low + 1. The quotient q = floor(value / 10^(low-6)) has seven or eight
// digits, which tells which, and is computed exactly in integers:
//   k = low - 6 <= 0: m * 5^-k, shifted right by the power of two left over;
//   k > 0:            m (or m shifted left), divided by 5^k (or 5^k shifted).
// What the shift or division cuts off only matters as "something or
// nothing", to tell a tie from a value above it.
//
// Values from about 1e-11 (floats) or 1e-21 (doubles) to 1e7 need a single
// product, 64-bit for floats and 128-bit for doubles, with the power of five
// and the shift taken from a table by exponent field. Other floats use the
// general 128-bit path (the largest intermediate has about 126 bits), other
// doubles too from about 1e-26 to 1e40, and std::to_chars, exact as well but
// slower, outside that range.
using u128 = unsigned __int128;

constexpr int kMaxPow5 = 55;  // 5^55 is the largest power of five below 2^128

constexpr int bit_width128(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

struct Pow5Table {
  u128 value[kMaxPow5 + 1];
  int bits[kMaxPow5 + 1];  // bit width of value
};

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

// floor(e2 * log10(2)); exact for every binary exponent of a double.
constexpr int floor_log10_pow2(int e2) { return (e2 * 78913) >> 18; }

// q = floor(m * 2^e / 10^k), and whether anything was cut off. False when
// an intermediate would not fit in 128 bits.
bool divide_by_pow10(std::uint64_t m, int e, int k, std::uint64_t& q, bool& inexact) {
  const int m_bits = std::bit_width(m);
  if (k <= 0) {
    const int shift = k - e;
    if (-k > kMaxPow5 || m_bits + kPow5.bits[-k] > 128 || shift < 0 || shift >= 128) return false;
    const u128 n = kPow5.value[-k] * m;
    q = static_cast<std::uint64_t>(n >> shift);
    inexact = (n & ((u128{1} << shift) - 1)) != 0;
    return true;
  }
  if (k > kMaxPow5) return false;
  const int shift = e - k;
  u128 n = m;
  u128 d = kPow5.value[k];
  if (shift >= 0) {
    if (m_bits + shift > 128) return false;
    n <<= shift;
  } else {
    if (kPow5.bits[k] - shift > 128) return false;
    d <<= -shift;
  }
  const u128 whole = n / d;
  q = static_cast<std::uint64_t>(whole);
  inexact = n != whole * d;
  return true;
}

// The IEEE layout of float and double, and the integer type of the
// single-product path: m * 5^b fits in 64 bits for a float's 24-bit m, in
// 128 bits for a double's 53-bit m.
template <typename T>
struct Ieee;
template <>
struct Ieee<float> {
  using Bits = std::uint32_t;
  using Product = std::uint64_t;
};
template <>
struct Ieee<double> {
  using Bits = std::uint64_t;
  using Product = u128;
};

template <typename T>
constexpr int kFractionBits = std::numeric_limits<T>::digits - 1;  // 23, 52
template <typename T>
constexpr int kAllOnes = 2 * std::numeric_limits<T>::max_exponent - 1;  // 255, 2047
template <typename T>
constexpr int kBias = std::numeric_limits<T>::max_exponent - 1 + kFractionBits<T>;  // 150, 1075

// The single-product path of a normal value with the given exponent field:
// floor(value * 10^(6-low)) = (m * pow5) >> shift. pow5 is 0 where the
// product or the shift would not fit: for values from about 1e7 up, and
// below about 1e-11 (floats) or 1e-21 (doubles).
struct Scale {
  std::uint64_t pow5;
  int shift;
  int low;
};

template <typename T>
constexpr std::array<Scale, kAllOnes<T> + 1> make_scales() {
  constexpr int kProductBits = 8 * sizeof(typename Ieee<T>::Product);
  std::array<Scale, kAllOnes<T> + 1> t{};
  for (int field = 1; field < kAllOnes<T>; ++field) {
    const int e = field - kBias<T>;
    const int low = floor_log10_pow2(e + kFractionBits<T>);
    const int b = 6 - low;
    const int shift = low - 6 - e;
    if (b < 0 || b > 27 || shift < 0 || shift >= kProductBits) continue;  // 5^27 < 2^63
    if (kFractionBits<T> + 1 + kPow5.bits[b] > kProductBits) continue;
    t[field] = {static_cast<std::uint64_t>(kPow5.value[b]), shift, low};
  }
  return t;
}

template <typename T>
constexpr std::array<Scale, kAllOnes<T> + 1> kScales = make_scales<T>();

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_two_digits(char* p, unsigned n) {
  std::memcpy(p, kTwoDigits + 2 * n, 2);
  return p + 2;
}

std::uint64_t two_digits(std::uint32_t n) {
  std::uint16_t pair;
  std::memcpy(&pair, kTwoDigits + 2 * n, 2);
  return pair;
}

// Stores the 8 bytes of w at p, lowest byte first.
void store8(char* p, std::uint64_t w) { std::memcpy(p, &w, 8); }

// Writes the "%g" text of digits * 10^(exp10 - 5), digits in 100000 ..
// 999999: fixed notation for exp10 from -4 to 5, else d.ddddde+XX, trailing
// zeros (and a bare point) dropped. The six digit characters are kept in one
// 64-bit word, first digit in the lowest byte; pieces are stored 8 bytes at
// a time and the end pointer moved by their real length, all inside the
// kMaxNumberChars bytes the caller provides.
char* put_digits(char* p, std::uint32_t digits, int exp10) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t text = two_digits(digits / 10000) | two_digits(digits / 100 % 100) << 16 |
                             two_digits(digits % 100) << 32;
  // Digits up to the last nonzero one: the highest nonzero byte of the digit
  // values (the first digit is never 0).
  const int n = (std::bit_width(text - 0x303030303030) + 7) / 8;

  if (exp10 < -4 || exp10 > 5) {
    p[0] = static_cast<char>(text);
    p[1] = '.';
    store8(p + 2, text >> 8);
    p += n > 1 ? n + 1 : 1;
    p[0] = 'e';
    p[1] = exp10 < 0 ? '-' : '+';
    unsigned x = static_cast<unsigned>(exp10 < 0 ? -exp10 : exp10);
    if (x >= 100) {
      p[2] = static_cast<char>('0' + x / 100);
      return put_two_digits(p + 3, x % 100);
    }
    return put_two_digits(p + 2, x);
  }
  if (exp10 >= 0) {
    const int whole = exp10 + 1;
    store8(p, text);
    p += whole;
    if (n <= whole) return p;
    *p = '.';
    store8(p + 1, text >> (8 * whole));
    return p + 1 + (n - whole);
  }
  std::memcpy(p, "0.000000", 8);  // "0." and -exp10 - 1 zeros
  p += 1 - exp10;
  store8(p, text);
  return p + n;
}

// Writes the value whose seven or eight leading digits are q (floor of
// value / 10^(low-6)); inexact tells whether anything followed them.
char* put_rounded(char* p, std::uint64_t q, bool inexact, int low) {
  // Down to six digits, rounded to nearest with ties to even: a tie needs
  // the dropped digits to be exactly half and nothing cut off before.
  const bool eight = q >= 10000000;
  const std::uint32_t scale = eight ? 100 : 10;
  auto digits = static_cast<std::uint32_t>(eight ? q / 100 : q / 10);
  const std::uint32_t twice_rest = 2 * (static_cast<std::uint32_t>(q) - digits * scale);
  digits += (twice_rest > scale) | ((twice_rest == scale) & (inexact | (digits & 1)));
  int exp10 = low + eight;
  if (digits == 1000000) {  // 999999.5 and above round to the next power of ten
    digits = 100000;
    ++exp10;
  }
  return put_digits(p, digits, exp10);
}

// "%g" of the positive value m * 2^e (m below 2^53) by the general path.
// Kept out of line so that the float fast path saves no registers.
[[gnu::noinline]] char* put_positive(char* p, std::uint64_t m, int e) {
  const int low = floor_log10_pow2(std::bit_width(m) - 1 + e);
  std::uint64_t q;
  bool inexact;
  if (divide_by_pow10(m, e, low - 6, q, inexact)) return put_rounded(p, q, inexact, low);
  // Exact as well, only slower; m * 2^e is exact in a double.
  const double value = std::ldexp(static_cast<double>(m), e);
  return std::to_chars(p, p + kMaxNumberChars - 1, value, std::chars_format::general, 6).ptr;
}

char* put_text(char* p, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

// "%g" of a float or double from its IEEE fields: the sign, then zero,
// infinity, NaN, or the value m * 2^e.
template <typename T>
char* format_ieee(char* p, T v) {
  using Bits = typename Ieee<T>::Bits;
  using Product = typename Ieee<T>::Product;
  const auto bits = std::bit_cast<Bits>(v);
  *p = '-';
  p += bits >> (8 * sizeof(Bits) - 1);
  const auto field = static_cast<int>(bits >> kFractionBits<T>) & kAllOnes<T>;
  std::uint64_t m = bits & ((Bits{1} << kFractionBits<T>)-1);
  if (field == kAllOnes<T>) return put_text(p, m == 0 ? "inf" : "nan");
  if (field == 0 && m == 0) return put_text(p, "0");
  if (field == 0) return put_positive(p, m, 1 - kBias<T>);  // subnormal
  m |= std::uint64_t{1} << kFractionBits<T>;
  const Scale& s = kScales<T>[field];
  if (s.pow5 == 0) return put_positive(p, m, field - kBias<T>);
  const Product n = Product{m} * s.pow5;
  const bool inexact = (n & ((Product{1} << s.shift) - 1)) != 0;
  return put_rounded(p, static_cast<std::uint64_t>(n >> s.shift), inexact, s.low);
}

}  // namespace

char* format_g(char* p, double v) { return format_ieee(p, v); }

char* format_g(char* p, float v) { return format_ieee(p, v); }

char* format_int(char* p, int v) { return std::to_chars(p, p + kMaxNumberChars, v).ptr; }

}  // namespace surfgram
