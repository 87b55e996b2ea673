/*
 * Builds .npy files in memory, reads them into a Grid and checks cells, value range, notes and
 * error text. dict writes the header dictionary, values_as the data bytes, and npy_file joins them
 * behind the magic and version, so a test can vary one part or damage it. The reader returns a
 * ReadResult whose error is empty on success and whose notes report any averaging. Later tests
 * store the same values in C and Fortran order and require equal grids, and the last comparison
 * runs the whole program on both files.
 */
#include "surfgram/input/npy_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/run_binary.h"

using namespace surfgram;

namespace {

// No reset() is called here, so the expected counts and range have to come from construction and
// the reader alone.
std::unique_ptr<Grid> fresh_grid() { return std::make_unique<Grid>(); }

// An .npy file: the magic, the version, the header padded with blanks to a
// multiple of 64 bytes and a line end, then the data.
std::string npy_file(const std::string& dict, const std::string& data, int major = 1) {
  // Six bytes of magic and two of version, then a header length of two bytes in version 1 and four
  // in later versions.
  const std::size_t prefix = major == 1 ? 10 : 12;
  // The extra 1 in the padding condition below reserves room for the line end. For '<f8', False
  // and (2, 3) the dictionary has 59 characters; 58 blanks and the line end make a header of 118,
  // and 10 + 118 = 128.
  std::string header = dict;
  while ((prefix + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::string s = "\x93NUMPY";
  // The version is stored as a raw byte, not as a digit character; the zero after it is the minor
  // version.
  s += static_cast<char>(major);
  s += '\0';
  const std::size_t n = header.size();
  // The header length is stored low byte first, so 118 becomes 0x76, 0x00. For later versions the
  // two upper bytes are zero, which limits this helper to headers below 64 KiB.
  s += static_cast<char>(n & 0xff);
  s += static_cast<char>((n >> 8) & 0xff);
  if (major > 1) s += std::string(2, '\0');
  return s + header + data;
}

// The shape is inserted as given, so a test can pass a malformed one such as "(2, x)".
std::string dict(const std::string& descr, bool fortran, const std::string& shape) {
  return "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape +
         ", }";
}

// The bytes of each value as type T, in the given byte order.
template <class T, class V>
std::string values_as(const std::vector<V>& values, bool big_endian) {
  std::string s;
  for (V v : values) {
    // The value has to fit T, since the cast does no checking.
    const T t = static_cast<T>(v);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &t, sizeof t);
    // Bytes are reversed only when the wanted order differs from the machine's own. As a
    // big-endian int16, 120 is written as 00 78.
    if (big_endian != (std::endian::native == std::endian::big)) std::reverse(bytes, bytes + sizeof t);
    s.append(bytes, sizeof t);
  }
  return s;
}

// float16 bit patterns of small integers and halves (exact in float16).
std::uint16_t half(float f) {
  // Zero has no leading 1 bit, so the exponent shift below would turn it into a small non-zero
  // number.
  if (f == 0) return std::signbit(f) ? 0x8000 : 0;
  const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
  // Moves the exponent from float's bias of 127 to float16's 15. For 120 = 1.875 x 2^6 it becomes
  // 21, and with the top ten fraction bits, 0x380, the result is 0x5780. Lower fraction bits are
  // cut off, so only values exact in float16 come out right.
  const int exponent = static_cast<int>((b >> 23) & 0xff) - 127 + 15;
  return static_cast<std::uint16_t>(((b >> 16) & 0x8000) | (exponent << 10) | ((b >> 13) & 0x3ff));
}

// The values 2 x 3, row by row.
const std::vector<double> kValues = {1, 2, 3, 4, 5, 120};

// descr leaves out the byte-order character, which the test puts in front. data is a plain
// function pointer, so the lambdas in the table cannot capture; they reach kValues because it is
// at namespace scope.
struct TypeCase {
  const char* descr;
  std::string (*data)(bool big_endian);
};

// values is in row order whatever the file's order was: with 3 columns, cell (1, 2) is values[5].
// A wrong size ends the helper before the loops, but the calling test goes on.
void expect_grid(const Grid& g, const std::vector<double>& values, int rows, int cols) {
  ASSERT_EQ(g.nrows, rows);
  ASSERT_EQ(g.ncols, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j)
      EXPECT_EQ(g.matrix[i][j], static_cast<float>(values[i * cols + j])) << i << "," << j;
  }
}

TEST(NpyReader, EveryTypeAndByteOrder) {
  const TypeCase cases[] = {
      {"f2",
       [](bool be) {
         std::vector<std::uint16_t> h;
         for (double v : kValues) h.push_back(half(static_cast<float>(v)));
         return values_as<std::uint16_t>(h, be);
       }},
      {"f4", [](bool be) { return values_as<float>(kValues, be); }},
      {"f8", [](bool be) { return values_as<double>(kValues, be); }},
      {"i1", [](bool be) { return values_as<std::int8_t>(kValues, be); }},
      {"i2", [](bool be) { return values_as<std::int16_t>(kValues, be); }},
      {"i4", [](bool be) { return values_as<std::int32_t>(kValues, be); }},
      {"i8", [](bool be) { return values_as<std::int64_t>(kValues, be); }},
      {"u1", [](bool be) { return values_as<std::uint8_t>(kValues, be); }},
      {"u2", [](bool be) { return values_as<std::uint16_t>(kValues, be); }},
      {"u4", [](bool be) { return values_as<std::uint32_t>(kValues, be); }},
      {"u8", [](bool be) { return values_as<std::uint64_t>(kValues, be); }},
  };
  for (const TypeCase& c : cases) {
    for (const char* order : {"<", ">"}) {
      // One-byte types have no byte order and take '|' instead, so both passes of the loop read
      // the same file for them.
      const std::string descr = std::string(c.descr[1] == '1' ? "|" : order) + c.descr;
      SCOPED_TRACE(descr);
      auto grid = fresh_grid();
      const ReadResult r =
          read_npy_bytes(npy_file(dict(descr, false, "(2, 3)"), c.data(*order == '>')), "a.npy", *grid);
      ASSERT_EQ(r.error, "");
      EXPECT_TRUE(r.notes.empty());
      expect_grid(*grid, kValues, 2, 3);
      EXPECT_EQ(grid->zmin, 1.0f);
      EXPECT_EQ(grid->zmax, 120.0f);
    }
  }
}

TEST(NpyReader, SignedAndBool) {
  auto grid = fresh_grid();
  // -128 and 127 are the ends of int8; read as unsigned, -1 would come out as 255.
  const std::vector<double> negative = {-1, -128, 127, 0};
  ASSERT_EQ(read_npy_bytes(npy_file(dict("|i1", false, "(2, 2)"), values_as<std::int8_t>(negative, false)),
                           "a.npy", *grid)
                .error,
            "");
  expect_grid(*grid, negative, 2, 2);

  grid = fresh_grid();
  // The explicit length of 4 keeps the zero bytes, at which a plain C string would end.
  ASSERT_EQ(read_npy_bytes(npy_file(dict("|b1", false, "(2, 2)"), std::string("\x01\x00\x00\x01", 4)), "a.npy",
                           *grid)
                .error,
            "");
  expect_grid(*grid, {1, 0, 0, 1}, 2, 2);
}

// Values are rounded to float once: an int64 or a float64 straight to float.
TEST(NpyReader, RoundedOnce) {
  // 2^60 + 2^36 + 1 lies just above the midpoint of two floats; through a
  // double it would round to the midpoint and then down to even.
  const std::int64_t big = (std::int64_t{1} << 60) + (std::int64_t{1} << 36) + 1;
  // Floats near 2^60 lie 2^37 apart and doubles 2^8 apart, so the final + 1 is lost in a double.
  // Read directly the value goes up to 2^60 + 2^37, by way of a double down to 2^60.
  const std::vector<std::int64_t> ints = {big, 1, 2, 3};
  auto grid = fresh_grid();
  ASSERT_EQ(read_npy_bytes(npy_file(dict("<i8", false, "(2, 2)"), values_as<std::int64_t>(ints, false)), "a.npy",
                           *grid)
                .error,
            "");
  EXPECT_EQ(grid->matrix[0][0], static_cast<float>(big));
  // Confirms that the two ways of rounding really differ for this value, without which the check
  // above would prove nothing.
  EXPECT_NE(grid->matrix[0][0], static_cast<float>(static_cast<double>(big)));

  const std::vector<double> doubles = {0.1, 1.0 / 3, NAN, -NAN};
  grid = fresh_grid();
  ASSERT_EQ(read_npy_bytes(npy_file(dict("<f8", false, "(2, 2)"), values_as<double>(doubles, false)), "a.npy",
                           *grid)
                .error,
            "");
  EXPECT_EQ(grid->matrix[0][0], 0.1f);
  EXPECT_EQ(grid->matrix[0][1], static_cast<float>(1.0 / 3));
  // NaN of either sign is the one missing value, and no part of the range.
  EXPECT_TRUE(std::isnan(grid->matrix[1][0]) && !std::signbit(grid->matrix[1][0]));
  EXPECT_TRUE(std::isnan(grid->matrix[1][1]) && !std::signbit(grid->matrix[1][1]));
  EXPECT_EQ(grid->zmin, 0.1f);
  EXPECT_EQ(grid->zmax, static_cast<float>(1.0 / 3));
}

// An empty array reads as an empty grid, which the run then refuses.
TEST(NpyReader, EmptyArrays) {
  // (2000, 0) also exceeds 1000 rows and must still be read without an error.
  for (const char* shape : {"(0, 3)", "(3, 0)", "(0, 0)", "(2000, 0)"}) {
    for (bool fortran : {false, true}) {
      SCOPED_TRACE(std::string(shape) + (fortran ? " F" : " C"));
      auto grid = fresh_grid();
      EXPECT_EQ(read_npy_bytes(npy_file(dict("<f8", fortran, shape), ""), "a.npy", *grid).error, "");
      // Either count may be the zero one; the test does not fix which.
      EXPECT_TRUE(grid->nrows == 0 || grid->ncols == 0);
    }
  }
}

TEST(NpyReader, FortranOrderAndVersions) {
  // The same 2 x 3 array stored column by column.
  const std::vector<double> by_column = {1, 4, 2, 5, 3, 120};
  // Covers both widths of the length field, as version 1 has two bytes and versions 2 and 3 have
  // four.
  for (int major : {1, 2, 3}) {
    SCOPED_TRACE(major);
    auto grid = fresh_grid();
    ASSERT_EQ(read_npy_bytes(npy_file(dict("<f4", true, "(2, 3)"), values_as<float>(by_column, false), major),
                             "a.npy", *grid)
                  .error,
              "");
    expect_grid(*grid, kValues, 2, 3);
  }
  // Keys in any order, double quotes, no trailing comma, Python 2 longs.
  auto grid = fresh_grid();
  ASSERT_EQ(read_npy_bytes(npy_file("{\"shape\": (2L, 3L), \"fortran_order\": False, \"descr\": \"<f8\"}",
                                    values_as<double>(kValues, false)),
                           "a.npy", *grid)
                .error,
            "");
  expect_grid(*grid, kValues, 2, 3);
}

TEST(NpyReader, DamagedFiles) {
  const std::string f8 = values_as<double>(kValues, false);
  // The intact file has 128 bytes up to the data and 48 bytes of data. Several cases cut it or
  // replace its first bytes: good.substr(7) keeps everything after the major version.
  const std::string good = npy_file(dict("<f8", false, "(2, 3)"), f8);
  struct Case {
    const char* name;
    // Cases with zero bytes in the literal pass its length, since the text would otherwise end at
    // the first zero.
    std::string bytes;
    std::string what;  // after "Error: Cannot read 'a.npy': "
  } cases[] = {
      {"empty", "", "not a NumPy .npy file"},
      {"text", "1,2\n3,4\n", "not a NumPy .npy file"},
      {"magic only", "\x93NUMPY", "the header is cut short"},
      {"version 4", "\x93NUMPY\x04" + good.substr(7),
       "NumPy format version 4.0 is not supported (1, 2 and 3 are)"},
      {"version 0", std::string("\x93NUMPY\x00\x00", 8) + good.substr(8),
       "NumPy format version 0.0 is not supported (1, 2 and 3 are)"},
      {"header cut short", good.substr(0, 40), "the header is cut short"},
      {"header length beyond 64 KiB", std::string("\x93NUMPY\x02\x00\xff\xff\xff\x00", 12) + std::string(100, ' '),
       "the header is longer than 64 KiB"},
      {"no dictionary", npy_file("('<f8', False, (2, 3))", f8), "the header is damaged"},
      {"no shape", npy_file("{'descr': '<f8', 'fortran_order': False}", f8), "the header is damaged"},
      {"unknown key", npy_file("{'descr': '<f8', 'fortran_order': False, 'shape': (2, 3), 'x': 1}", f8),
       "the header is damaged"},
      {"order not a bool", npy_file("{'descr': '<f8', 'fortran_order': 0, 'shape': (2, 3), }", f8),
       "the header is damaged"},
      {"shape not numbers", npy_file(dict("<f8", false, "(2, x)"), f8), "the header is damaged"},
      {"unclosed string", npy_file("{'descr: '<f8'", f8), "the header is damaged"},
      {"text after the dictionary", npy_file(dict("<f8", false, "(2, 3)") + "x", f8), "the header is damaged"},
      {"1-D", npy_file(dict("<f8", false, "(6,)"), f8), "a 1-D array (only 2-D arrays can be plotted)"},
      {"0-D", npy_file(dict("<f8", false, "()"), f8), "a 0-D array (only 2-D arrays can be plotted)"},
      {"3-D", npy_file(dict("<f8", false, "(1, 2, 3)"), f8), "a 3-D array (only 2-D arrays can be plotted)"},
      {"complex", npy_file(dict("<c16", false, "(2, 3)"), f8),
       "values of type '<c16' (only floats, integers and bool can be plotted)"},
      {"objects", npy_file(dict("|O", false, "(2, 3)"), f8),
       "values of type '|O' (only floats, integers and bool can be plotted)"},
      {"text values", npy_file(dict("<U1", false, "(2, 3)"), f8),
       "values of type '<U1' (only floats, integers and bool can be plotted)"},
      {"long double", npy_file(dict("<f16", false, "(2, 3)"), f8),
       "values of type '<f16' (only floats, integers and bool can be plotted)"},
      {"dates", npy_file(dict("<M8[s]", false, "(2, 3)"), f8),
       "values of type '<M8[s]' (only floats, integers and bool can be plotted)"},
      {"no byte order", npy_file(dict("|f8", false, "(2, 3)"), f8), "values of type '|f8' without a byte order"},
      {"structured", npy_file("{'descr': [('a', '<f4')], 'fortran_order': False, 'shape': (2, 3), }", f8),
       "a structured array (only plain numbers can be plotted)"},
      {"data cut short", good.substr(0, good.size() - 1),
       "the data ends early (2 x 3 values of 8 bytes need 48 bytes, the file has 47)"},
      {"no data", npy_file(dict("<f8", false, "(2, 3)"), ""),
       "the data ends early (2 x 3 values of 8 bytes need 48 bytes, the file has 0)"},
      {"too large", npy_file(dict("<f8", false, "(4611686018427387904, 4611686018427387904)"), f8),
       "an array too large to read"},
      {"too large in bytes alone", npy_file(dict("<f8", false, "(3037000499, 3037000499)"), f8),
       "an array too large to read"},
      {"infinite value",
       npy_file(dict("<f8", false, "(2, 3)"),
                values_as<double>(std::vector<double>{1, 2, 3, 4, INFINITY, 6}, false)),
       "the value in row 2, column 2 is infinite or beyond the single-precision range"},
      {"beyond float",
       npy_file(dict("<f8", false, "(2, 3)"),
                values_as<double>(std::vector<double>{1, -1e300, 3, 4, 5, 6}, false)),
       "the value in row 1, column 2 is infinite or beyond the single-precision range"},
  };
  // Some cases fix the order of the checks. The header length 0xffffff is reported as over 64 KiB
  // although only 100 bytes follow, so the limit comes before the test for missing bytes.
  // 3037000499 squared is just below 2^63, so the count fits 64 bits and only the multiplication
  // by 8 bytes overflows. Rows and columns in messages count from 1: the infinite fifth value is
  // row 2, column 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = fresh_grid();
    EXPECT_EQ(read_npy_bytes(c.bytes, "a.npy", *grid).error, "Error: Cannot read 'a.npy': " + c.what + ".\n");
  }
}

// Every prefix of a good file is a one-line error, never a crash.
TEST(NpyReader, EveryPrefix) {
  const std::string good = npy_file(dict(">i2", true, "(2, 3)"), values_as<std::int16_t>(kValues, true));
  // Stops one byte short of the full length, so the cuts fall in the magic, the version, the
  // length, the header and the data, and the intact file is left out.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string error = read_npy_bytes(good.substr(0, n), "a.npy", *fresh_grid()).error;
    EXPECT_TRUE(error.starts_with("Error: Cannot read 'a.npy': ")) << error;
    // The first line end being the last character means that the message is a single line.
    EXPECT_EQ(error.find('\n'), error.size() - 1);
  }
}

// Over 1000 rows, in C and in Fortran order alike: each cell the mean of its
// block, summed row by row, each row left to right.
TEST(NpyReader, AveragedAlikeInBothOrders) {
  // 1001 rows exceed the limit of 1000, and the columns are halved too although 1000 would fit.
  // The odd row count leaves the last block row with a single source row.
  const int rows = 1001, cols = 1000;  // blocks of 2 x 2, to 501 x 500
  std::vector<double> c_order(static_cast<std::size_t>(rows) * cols), f_order(c_order.size());
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) c_order[static_cast<std::size_t>(i) * cols + j] = i + 0.001 * j;
  }
  // In row order (1e16 + 1) - 1e16 + 0 is 0; column by column it would be 1.
  c_order[0] = 1e16;
  // Doubles near 1e16 lie 2 apart, so adding 1 is a tie that rounds back to 1e16. This makes the
  // result depend on the order of the sum.
  c_order[1] = 1;
  c_order[cols] = -1e16;
  c_order[cols + 1] = 0;
  c_order[2] = c_order[3] = c_order[cols + 2] = c_order[cols + 3] = NAN;  // a block of missing values
  // Transposes the array: cell (1, 2) moves from index 1 * 1000 + 2 = 1002 to 2 * 1001 + 1 = 2003.
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j)
      f_order[static_cast<std::size_t>(j) * rows + i] = c_order[static_cast<std::size_t>(i) * cols + j];
  }
  const std::string shape = "(1001, 1000)";
  auto c_grid = fresh_grid(), f_grid = fresh_grid();
  const ReadResult rc =
      read_npy_bytes(npy_file(dict("<f8", false, shape), values_as<double>(c_order, false)), "a.npy", *c_grid);
  const ReadResult rf =
      read_npy_bytes(npy_file(dict("<f8", true, shape), values_as<double>(f_order, false)), "a.npy", *f_grid);
  ASSERT_EQ(rc.error, "");
  ASSERT_EQ(rf.error, "");
  ASSERT_EQ(rc.notes.size(), 1u);
  EXPECT_EQ(rc.notes[0], " (1001 rows x 1000 columns averaged in blocks of 2 x 2 to 501 x 500)\n");
  EXPECT_EQ(rf.notes, rc.notes);
  EXPECT_EQ(c_grid->nrows, 501);
  EXPECT_EQ(c_grid->ncols, 500);
  EXPECT_EQ(c_grid->matrix[0][0], 0.0f);
  // A block with no value at all stays a missing value and does not become 0.
  EXPECT_TRUE(std::isnan(c_grid->matrix[0][1]));
  auto v = [](int i, int j) { return i + 0.001 * j; };
  // Cell (1, 2) covers rows 2 to 3 and columns 4 to 5. The terms are added in the reader's order,
  // because the comparison is exact and another order could round differently.
  EXPECT_EQ(c_grid->matrix[1][2], static_cast<float>((v(2, 4) + v(2, 5) + v(3, 4) + v(3, 5)) / 4));
  // The divisor is the number of cells that exist, 2, not the block size of 4.
  EXPECT_EQ(c_grid->matrix[500][499],
            static_cast<float>((v(1000, 998) + v(1000, 999)) / 2));  // the last row alone
  EXPECT_TRUE(c_grid->same_as(*f_grid));

  // From a file, the same.
  surfgram::testing::TempDir dir;
  // The Fortran-order file goes through the disk but is compared with the grid read from C-order
  // bytes, so this covers the file path and the order together.
  surfgram::testing::write_file_bytes(dir.file("a.npy"),
                                      npy_file(dict("<f8", true, shape), values_as<double>(f_order, false)));
  auto file_grid = fresh_grid();
  EXPECT_EQ(read_npy_file(dir.file("a.npy"), *file_grid).error, "");
  EXPECT_TRUE(c_grid->same_as(*file_grid));
}

// The same values in C and in Fortran order read to the same grid and give
// the same scene, whichever way the Fortran-order reader takes them: groups
// of whole columns straight into the grid, bands of all rows of many column
// blocks, and bands of some row blocks of one column block at a time.
TEST(NpyReader, SameGridInBothOrders) {
  struct Case {
    const char* what;
    int rows, cols;
    const char* shape;
  } cases[] = {
      {"as it is", 1000, 999, "(1000, 999)"},
      {"wide", 3, 100000, "(3, 100000)"},
      {"tall", 131073, 2, "(131073, 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t n = static_cast<std::size_t>(c.rows) * static_cast<std::size_t>(c.cols);
    std::vector<float> c_order(n), f_order(n);
    // k counts in row order, and i and j are recovered from it to find the place in column order.
    // One assignment stores the same float in both arrays. Each 97th value is missing; 97 has no
    // factor in common with the widths, so the gaps shift from column to column.
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = k / static_cast<std::size_t>(c.cols), j = k % static_cast<std::size_t>(c.cols);
      c_order[k] = f_order[j * static_cast<std::size_t>(c.rows) + i] =
          k % 97 == 0
              ? NAN
              : static_cast<float>(std::sin(0.37 * static_cast<double>(i) + 0.011 * static_cast<double>(j)));
    }
    const std::string c_file = npy_file(dict("<f4", false, c.shape), values_as<float>(c_order, false));
    const std::string f_file = npy_file(dict("<f4", true, c.shape), values_as<float>(f_order, false));
    auto c_grid = fresh_grid(), f_grid = fresh_grid();
    const ReadResult rc = read_npy_bytes(c_file, "a.npy", *c_grid);
    const ReadResult rf = read_npy_bytes(f_file, "a.npy", *f_grid);
    ASSERT_EQ(rc.error, "");
    ASSERT_EQ(rf.error, "");
    // Equal notes mean that both orders chose the same blocks, or that neither was averaged.
    EXPECT_EQ(rf.notes, rc.notes);
    EXPECT_TRUE(c_grid->same_as(*f_grid));

    // The whole run, each file as a.npy in a folder of its own.
    std::string out[2], scene[2];
    // The folder is removed at the end of each pass, so the output and the scene are copied out
    // before that.
    for (int k = 0; k < 2; ++k) {
      surfgram::testing::TempDir dir;
      surfgram::testing::write_file_bytes(dir.file("a.npy"), k == 0 ? c_file : f_file);
      surfgram::testing::RunOptions options;
      // Running inside the folder keeps the command line the same for both files, so a path cannot
      // make the outputs differ.
      options.cwd = dir.path();
      const auto r = surfgram::testing::run_binary(surfgram::testing::surfgram_exe(), {"-ni", "a.npy"}, options);
      EXPECT_EQ(r.status, 0) << r.out;
      out[k] = r.out;
      scene[k] = surfgram::testing::read_file_bytes(dir.file("a.scn"));
    }
    EXPECT_EQ(out[1], out[0]);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole scenes.
    EXPECT_TRUE(scene[1] == scene[0]);
  }
}

TEST(NpyReader, FileErrors) {
  auto grid = fresh_grid();
  EXPECT_EQ(read_npy_file("no/such.npy", *grid).error, "Error: Cannot open 'no/such.npy'.\n");
  // "/" is a directory, so it has to fail with the message for reading, not the one for opening.
  EXPECT_EQ(read_npy_file("/", *grid).error, "Error: Cannot read '/'.\n");
}

}  // namespace
