// The numbers both programs exchange: every text format_g prints of a float
// reads back through the scene file's reader (and its in-place fast paths) as
// the C library reads it, and printing that value again gives the same text.
// Six digits do not name every float, so "the same float" is the float
// nearest the text. The exhaustive sweep over every float is
// bench/format_sweep; here every exponent, the edge values and both signs.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/number_read.h"
#include "common/number_scan.h"

namespace surfgram {
namespace {

// Empty when the text of f reads back right; otherwise what went wrong.
std::string round_trip_fault(float f) {
  char text[kMaxNumberChars + 1];
  char* end = format_g(text, f);
  *end = '\0';
  const float want = std::strtof(text, nullptr);
  char where_text[64];
  std::snprintf(where_text, sizeof where_text, "\"%s\" (bits 0x%08x)", text,
                static_cast<unsigned>(std::bit_cast<std::uint32_t>(f)));
  const std::string where = where_text;
  float got = 0;
  if (!parse_whole_float({text, static_cast<std::size_t>(end - text)}, got)) return where + " refused";
  if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) return where + " read differently";
  // The in-place paths, where they take the text.
  float fast = 0;
  if (scan_short_signed_float(text, end, fast) == end &&
      std::bit_cast<std::uint32_t>(fast) != std::bit_cast<std::uint32_t>(want))
    return where + " read differently in place";
  if (scan_short_quoted_float(text, fast) == end &&
      std::bit_cast<std::uint32_t>(fast) != std::bit_cast<std::uint32_t>(want))
    return where + " read differently in place before a quote";
  char again[kMaxNumberChars + 1];
  char* again_end = format_g(again, got);
  if (std::string(again, again_end) != std::string(text, end)) return where + " prints again differently";
  return "";
}

void expect_round_trips(const std::vector<float>& values) {
  int faults = 0;
  for (float v : values) {
    for (float f : {v, -v}) {
      const std::string fault = round_trip_fault(f);
      if (!fault.empty() && ++faults <= 10) ADD_FAILURE() << fault;
    }
  }
  EXPECT_EQ(faults, 0);
}

TEST(NumberRoundTrip, EveryExponent) {
  std::mt19937 rng(11);
  std::vector<float> values;
  for (std::uint32_t field = 0; field < 255; ++field) {
    std::vector<std::uint32_t> mantissas = {0, 1, 2, 0x400000, 0x7ffffe, 0x7fffff};
    for (int n = 0; n < 2000; ++n) mantissas.push_back(rng() & 0x7fffff);
    for (std::uint32_t m : mantissas) values.push_back(std::bit_cast<float>(field << 23 | m));
  }
  expect_round_trips(values);
}

// The range ends, every power of ten with its neighbours, and the values
// where the text changes between its plain and exponent forms.
TEST(NumberRoundTrip, EdgeValues) {
  using Limits = std::numeric_limits<float>;
  std::vector<float> values = {0.0f,
                               Limits::denorm_min(),
                               std::nextafter(Limits::min(), 0.0f),
                               Limits::min(),
                               Limits::max(),
                               std::nextafter(Limits::max(), 0.0f),
                               999999.5f,
                               1e-4f,
                               9.99999e-5f,
                               1e-5f};
  for (int x = -45; x <= 38; ++x) {
    const float p = std::pow(10.0f, static_cast<float>(x));
    if (!std::isfinite(p) || p == 0) continue;
    values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, Limits::max())});
  }
  expect_round_trips(values);
}

}  // namespace
}  // namespace surfgram
