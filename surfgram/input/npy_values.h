// The values of a NumPy array as they lie in memory or in an .npy file:
// float16/32/64, signed and unsigned integers of 1 to 8 bytes and bool, in
// either byte order, each converted straight to float or double. Shared by
// the .npy reader and the reader of arrays in memory.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "surfgram/input/npy_reader.h"

namespace surfgram {

inline float half_to_float(std::uint16_t h) {
  const int sign = h >> 15, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
  float v;
  if (exponent == 0) {
    v = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    v = mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
  } else {
    v = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
  }
  return sign ? -v : v;
}

template <class U>
inline U load_bits(const unsigned char* p, bool swap) {
  U u;
  std::memcpy(&u, p, sizeof u);
  if (swap) {
    if constexpr (sizeof(U) == 2) u = __builtin_bswap16(u);
    if constexpr (sizeof(U) == 4) u = __builtin_bswap32(u);
    if constexpr (sizeof(U) == 8) u = __builtin_bswap64(u);
  }
  return u;
}

// n values of the header's type at in, each converted straight to Out
// (float: rounded once; double: exact but for integers beyond 2^53).
template <class Out>
inline void decode(const NpyHeader& h, const unsigned char* in, Out* out, std::size_t n) {
  const bool swap = h.big_endian != (std::endian::native == std::endian::big);
  const std::size_t size = static_cast<std::size_t>(h.item_size);
  auto each = [&](auto convert) {
    for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<Out>(convert(in + k * size));
  };
  switch (h.kind) {
    case NpyKind::kBool:
      each([](const unsigned char* p) { return *p != 0 ? 1.0f : 0.0f; });
      break;
    case NpyKind::kFloat:
      if (size == 2)
        each([&](const unsigned char* p) { return half_to_float(load_bits<std::uint16_t>(p, swap)); });
      if (size == 4)
        each([&](const unsigned char* p) { return std::bit_cast<float>(load_bits<std::uint32_t>(p, swap)); });
      if (size == 8)
        each([&](const unsigned char* p) { return std::bit_cast<double>(load_bits<std::uint64_t>(p, swap)); });
      break;
    case NpyKind::kSigned:
      if (size == 1) each([](const unsigned char* p) { return static_cast<std::int8_t>(*p); });
      if (size == 2)
        each([&](const unsigned char* p) { return static_cast<std::int16_t>(load_bits<std::uint16_t>(p, swap)); });
      if (size == 4)
        each([&](const unsigned char* p) { return static_cast<std::int32_t>(load_bits<std::uint32_t>(p, swap)); });
      if (size == 8)
        each([&](const unsigned char* p) { return static_cast<std::int64_t>(load_bits<std::uint64_t>(p, swap)); });
      break;
    case NpyKind::kUnsigned:
      if (size == 1) each([](const unsigned char* p) { return *p; });
      if (size == 2) each([&](const unsigned char* p) { return load_bits<std::uint16_t>(p, swap); });
      if (size == 4) each([&](const unsigned char* p) { return load_bits<std::uint32_t>(p, swap); });
      if (size == 8) each([&](const unsigned char* p) { return load_bits<std::uint64_t>(p, swap); });
      break;
  }
}

// A value as the grid holds it: NaN is the one missing value; a value
// beyond the float range (infinite ones too) cannot be held, and false
// says so.
template <class T>
inline bool hold_value(T& v) {
  if (v != v) {
    v = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  return std::isfinite(static_cast<float>(v));
}

// The error of a value hold_value refuses, in row i and column j (from 0)
// of the array that name stands for.
inline std::string unheld_value_error(const std::string& name, long long i, long long j) {
  return "Error: Cannot read '" + name + "': the value in row " + std::to_string(i + 1) + ", column " +
         std::to_string(j + 1) + " is infinite or beyond the single-precision range.\n";
}

}  // namespace surfgram
