// The number formatter against the C library: every text must equal
// snprintf("%g") of the same double (for a float, of the float converted to
// double). The exhaustive float sweep is bench/format_sweep; here a sample of
// it, the edge values, and a large sample of doubles.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/number_format.h"

namespace surfgram {
namespace {

std::string printf_g(double v) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%g", v);
  return std::string(text, static_cast<std::size_t>(n));
}

template <typename T>
std::string ours(T v) {
  char text[kMaxNumberChars];
  return std::string(text, static_cast<std::size_t>(format_g(text, v) - text));
}

// Success when format_g(v) equals the C library's text; otherwise a message
// with the bit pattern, so that a failure can be replayed.
template <typename T>
::testing::AssertionResult same_as_printf(T v) {
  const std::string want = printf_g(static_cast<double>(v));
  const std::string got = ours(v);
  if (want == got) return ::testing::AssertionSuccess();
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  char bits[32];
  std::snprintf(bits, sizeof bits, "0x%llx", static_cast<unsigned long long>(std::bit_cast<Bits>(v)));
  return ::testing::AssertionFailure() << "bits " << bits << ": snprintf \"" << want << "\", format_g \"" << got
                                       << "\"";
}

// Counts mismatches over many values and reports only the first few, so a
// broken formatter gives a readable failure rather than millions of lines.
class MismatchCounter {
 public:
  template <typename T>
  void check(T v) {
    ++checked_;
    const auto result = same_as_printf(v);
    if (result) return;
    if (++mismatches_ <= 5) ADD_FAILURE() << result.message();
  }
  ~MismatchCounter() { EXPECT_EQ(mismatches_, 0u) << "of " << checked_ << " values"; }

 private:
  unsigned long long checked_ = 0;
  unsigned long long mismatches_ = 0;
};

// Every power of ten in range, and its neighbours one and two steps away.
template <typename T>
std::vector<T> powers_of_ten_and_neighbours(int lowest, int highest) {
  std::vector<T> values;
  for (int x = lowest; x <= highest; ++x) {
    const T p = static_cast<T>(std::pow(10.0L, x));
    T below = p, above = p;
    values.push_back(p);
    for (int step = 0; step < 2; ++step) {
      below = std::nextafter(below, T{0});
      above = std::nextafter(above, std::numeric_limits<T>::infinity());
      values.push_back(below);
      values.push_back(above);
    }
  }
  return values;
}

// Values where six significant digits round up to the next power of ten,
// values on the switch between fixed and exponent notation, and exact ties
// (the seventh digit a 5 with nothing after it in binary), which round to
// even.
const double kDecimalEdges[] = {
    // round up to a new power of ten
    999999.5, 999999.49, 9.999995, 9.9999949, 0.00009999995, 0.000099999949, 99999.95, 9999995, 99.99995,
    0.9999995,
    // fixed / exponent switch: exponent -4 and 5 are fixed, -5 and 6 are not
    0.0001, 0.00009999, 0.000123456, 0.0000123456, 100000, 999999, 1000000, 123456.7,
    // ties: 0.0009765625 is 2^-10; 1000005 and 1234565 round down to even,
    // 1000015 and 1234575 up
    0.0009765625, 1000005, 1000015, 1234565, 1234575, 0.5, 2.5, 0.125, 16777215, 16777216,
    // trailing zeros dropped, a bare point dropped
    1, 10, 1.5, 0.1, 0.25, 1.5e-05, 2e+20, 123, 120000, 1.2e-10,
    // typical scene numbers
    -49.95, 49.9499, 0.3, 0.6, 2.2222223, -25, 12.345678};

template <typename T>
struct TextCase {
  T value;
  const char* text;
};

// Each value gives the expected text, which is also the C library's; zeros,
// infinities and NaNs of both signs are checked with the given cases.
template <typename T>
void expect_texts(std::initializer_list<TextCase<T>> cases) {
  using Limits = std::numeric_limits<T>;
  std::vector<TextCase<T>> all = {
      {T{0}, "0"},
      {-T{0}, "-0"},
      {Limits::infinity(), "inf"},
      {-Limits::infinity(), "-inf"},
      {Limits::quiet_NaN(), "nan"},
      {-Limits::quiet_NaN(), "-nan"},
  };
  all.insert(all.end(), cases);
  for (const TextCase<T>& c : all) {
    EXPECT_EQ(ours(c.value), c.text);
    EXPECT_TRUE(same_as_printf(c.value));
  }
}

// The range ends of the type, every power of ten and of two in range with
// neighbours, and the decimal edges with neighbours; both signs.
template <typename T>
void check_edge_values() {
  using Limits = std::numeric_limits<T>;
  MismatchCounter counter;
  std::vector<T> values = {
      Limits::denorm_min(),
      std::nextafter(Limits::denorm_min(), T{1}),
      std::nextafter(Limits::min(), T{0}),  // largest subnormal
      Limits::min(),
      std::nextafter(Limits::min(), T{1}),
      Limits::max(),
      std::nextafter(Limits::max(), T{0}),
  };
  const int lowest_power_of_ten = static_cast<int>(std::floor(std::log10(Limits::denorm_min())));
  for (T v : powers_of_ten_and_neighbours<T>(lowest_power_of_ten, Limits::max_exponent10)) values.push_back(v);
  for (double d : kDecimalEdges) {
    const T v = static_cast<T>(d);
    values.insert(values.end(), {v, std::nextafter(v, T{0}), std::nextafter(v, Limits::max())});
  }
  for (int x = Limits::min_exponent - Limits::digits; x < Limits::max_exponent; ++x) {
    values.push_back(std::ldexp(T{1}, x));
  }
  for (T v : values) {
    counter.check(v);
    counter.check(-v);
  }
}

TEST(FormatFloat, SpecialValues) {
  expect_texts<float>({
      {std::bit_cast<float>(0x7f800001u), "nan"},  // signalling, payload 1
      {std::bit_cast<float>(0xffffffffu), "-nan"},
      {1e6f, "1e+06"},
      {1.5e-5f, "1.5e-05"},
      {FLT_MAX, "3.40282e+38"},
      {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
      {999999.5f, "1e+06"},  // an exact tie, rounded to even
  });
}

TEST(FormatFloat, EdgeValues) { check_edge_values<float>(); }

// A few million random bit patterns: every exponent, sign and NaN payload
// in proportion.
TEST(FormatFloat, RandomBitPatterns) {
  MismatchCounter counter;
  std::mt19937 rng(20240605);
  for (int n = 0; n < 3'000'000; ++n) counter.check(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
}

// Every exponent field with the same weight: its smallest and largest
// mantissas and a random sample in between.
TEST(FormatFloat, EveryExponent) {
  MismatchCounter counter;
  std::mt19937 rng(7);
  for (std::uint32_t field = 0; field < 256; ++field) {
    std::vector<std::uint32_t> mantissas = {0, 1, 2, 0x400000, 0x7ffffe, 0x7fffff};
    for (int n = 0; n < 4000; ++n) mantissas.push_back(rng() & 0x7fffff);
    for (std::uint32_t m : mantissas) {
      for (std::uint32_t sign : {0u, 1u}) counter.check(std::bit_cast<float>(sign << 31 | field << 23 | m));
    }
  }
}

TEST(FormatDouble, SpecialValues) {
  expect_texts<double>({
      {1e-300, "1e-300"},
      {-1.23456789e+200, "-1.23457e+200"},
      {DBL_MAX, "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {999999.5, "1e+06"},
      {0.00009999995, "0.0001"},
  });
}

TEST(FormatDouble, EdgeValues) { check_edge_values<double>(); }

// Random bit patterns cover the whole exponent range (mostly the slow
// path); random values of moderate size cover the fast path, and sums of
// the kind the writers print cover digits that end in long runs of 9s and 0s.
TEST(FormatDouble, RandomValues) {
  MismatchCounter counter;
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> exponent(-30, 45);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int n = 0; n < 1'000'000; ++n) {
    counter.check(std::bit_cast<double>(rng()));
    counter.check(std::pow(10.0, exponent(rng)));
    const float h = static_cast<float>(unit(rng) * 100 - 50);
    counter.check(0.5 * h - 25);
  }
}

TEST(FormatInt, MatchesPrintf) {
  for (int v : {0, 1, -1, 9, 10, 99, 999, 1000, 123456, -123456, INT_MAX, INT_MIN}) {
    char want[32];
    const int n = std::snprintf(want, sizeof want, "%d", v);
    char got[kMaxNumberChars];
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(format_int(got, v) - got)),
              std::string(want, static_cast<std::size_t>(n)));
  }
}

}  // namespace
}  // namespace surfgram
