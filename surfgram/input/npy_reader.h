// NumPy .npy files: format versions 1, 2 and 3, 2-D arrays of float16/32/64,
// signed and unsigned integers of 1 to 8 bytes and bool, in either byte
// order, C or Fortran order. Row i of the array is matrix[i]; values are
// rounded to single precision once; NaN is a missing value. Arrays over 1000
// rows or 999 columns are reduced by block means.
#pragma once

#include <string>
#include <string_view>

#include "surfgram/grid.h"
#include "surfgram/input/byte_source.h"
#include "surfgram/read_options.h"

namespace surfgram {

// The first bytes of every .npy file.
inline constexpr std::string_view kNpyMagic = "\x93NUMPY";

enum class NpyKind { kFloat, kSigned, kUnsigned, kBool };

// What the header of an .npy file says.
struct NpyHeader {
  NpyKind kind = NpyKind::kFloat;
  int item_size = 0;  // bytes per value
  bool big_endian = false;
  bool fortran_order = false;
  long long rows = 0, cols = 0;
  long long data_offset = 0;  // where the values begin
  long long data_size = 0;    // rows x cols x item_size bytes
};

// Reads the type string of a header, such as '<f8', '>i2' or '|b1', into
// kind, item_size and big_endian. Returns the empty string, or what is wrong
// ("values of type '<c16' (only floats, integers and bool can be plotted)").
std::string parse_npy_descr(std::string_view descr, NpyHeader& header);

// Reads the header at the start of the file (bytes holds at least the first
// min(file size, 64 KiB) bytes). Returns the empty string, or what is wrong
// (without the file's name or a line end).
std::string parse_npy_header(std::string_view bytes, NpyHeader& header);

// Reads the file at path into grid (freshly reset). An array of fewer than
// 2 rows or columns is not read: the grid gets the counts a read would give
// (cells of the missing value), which the run then refuses.
// A gzip-compressed file is read as the file it holds.
ReadResult read_npy_file(const std::string& path, Grid& grid);

// The same on a source at its start (a pipe, a member of a .npz archive).
ReadResult read_npy_source(ByteSource& source, const std::string& name, Grid& grid);

// The same on the bytes of a whole file (gzip-compressed or not); name
// stands for the file in messages.
ReadResult read_npy_bytes(std::string_view bytes, const std::string& name, Grid& grid);

}  // namespace surfgram
