/*
 * Tests how text becomes a Grid, from the bottom up: first splitting words and converting floats
 * and ints, then whole matrix texts, then files on disk. The reader returns its error as a string,
 * empty on success, and leaves row and column counts, value range and cells in the Grid it was
 * given, so the tests pass in a freshly reset grid and inspect it afterwards. Two results are
 * checked against a second route instead of a written value: number conversion against
 * std::from_chars, and the file reader against the in-memory one.
 */
#include "surfgram/input/matrix_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/number_read.h"
#include "common/number_scan.h"
#include "surfgram/input/word.h"
#include "tests/run_binary.h"

using namespace surfgram;

namespace {

// A grid on the heap, reset as at program start.
std::unique_ptr<Grid> fresh_grid() {
  // Taking a new grid for each read keeps the counts, range and cells of an earlier text out of
  // the next expectation. The object holds a matrix of about a million floats, which is large for
  // a stack.
  auto g = std::make_unique<Grid>();
  g->reset();
  return g;
}

// Leading delimiters are skipped, the word runs up to the next delimiter, and buf then starts at
// that delimiter, not after it. The first three rows form a chain: the comma left over by the
// first is skipped by the second to reach 7. In the third the line end is not a delimiter, so it
// becomes part of the word.
TEST(NextWord, SplitsAtDelimitersAndKeepsTheEndingDelimiter) {
  struct Case {
    const char* buf;
    const char* delimiters;
    const char* word;
    const char* rest;
  } cases[] = {
      {" 12, 7 x\n", " \t,\n\r", "12", ", 7 x\n"},
      {", 7 x\n", " \t,", "7", " x\n"},
      {" x\n", " \t,", "x\n", ""},  // the line end stays in the last field
      {" \t,\n", " \t,\n\r", "", ""},
      {"", " ", "", ""},
      {"a b", "", "a b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buf);
    std::string_view buf = c.buf, word;
    next_word(buf, word, c.delimiters);
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(buf, c.rest);
  }
}

// A number is read from the front of the text and the rest is ignored: "1e" gives 1, and "0x1p3"
// gives 0 because reading stops at the x. A value too small for a float becomes a zero of the same
// sign and still succeeds, while one too large, or a spelled-out infinity, is refused.
TEST(Numbers, Floats) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  } cases[] = {
      {"2.5x", true, 2.5f},
      {"  -1.5e3", true, -1500.0f},
      {"+.5", true, 0.5f},
      {"7.", true, 7.0f},
      {"1e", true, 1.0f},
      {"0x1p3", true, 0.0f},
      {"1e-40", true, 1e-40f},  // subnormal
      {"1e-50", true, 0.0f},    // underflow to zero
      {"-1e-50", true, -0.0f},
      {"3.4028234e38", true, 3.4028234e38f},
      // Rounded straight to single precision: via double this would round
      // up twice and give 1.0000001.
      {"1.00000005960464477550", true, 1.00000011920928955078125f},
      {"3.5e38", false, 0},
      {"1e39", false, 0},
      {"1000000000000000000000000000000000000000", false, 0},
      {"inf", false, 0},
      {"-Infinity", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"x1", false, 0},
      {"e5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 123, so a call that reports success without writing v is caught.
    float v = 123;
    ASSERT_EQ(parse_float(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      // -0.0f == 0.0f holds, so the sign of a zero needs a comparison of its own; "-1e-50" must
      // give the negative one.
      EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    }
  }
  // NaN is unequal to itself and so cannot go through the table above. A minus sign in the text is
  // dropped, so "-nan" and "nan" give the same sign.
  for (const char* text : {"nan", "NaN", "-nan", "+NAN", "nan(1)"}) {
    SCOPED_TRACE(text);
    float v = 0;
    ASSERT_TRUE(parse_float(text, v));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_FALSE(std::signbit(v));
  }
}

// Short numbers take a shortcut around the general conversion; both must
// give the correctly rounded float.
TEST(Numbers, ShortcutMatchesGeneralConversion) {
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(12345);
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const int int_digits = static_cast<int>(rng() % 12);
    const int frac_digits = static_cast<int>(rng() % 12);
    for (int k = 0; k < int_digits; ++k) text += static_cast<char>('0' + rng() % 10);
    // Together with the next loop this ensures at least one digit: counts of 0 and 0 give a point
    // and one digit, such as ".7", while 3 and 0 give "123" with no point.
    if (frac_digits > 0 || int_digits == 0) text += '.';
    for (int k = 0; k < frac_digits || (int_digits == 0 && k == 0); ++k)
      text += static_cast<char>('0' + rng() % 10);
    // The exponent runs from -15 to 15. With at most 11 digits before the point the value stays
    // below 1e26, well inside the float range, so parse_float has no reason to refuse it.
    if (rng() % 3 == 0) text.append("e").append(std::to_string(static_cast<int>(rng() % 31) - 15));
    float want = 0;
    std::from_chars(text.data(), text.data() + text.size(), want);
    // No generated text has a minus sign, so -1 cannot pass for a result.
    float got = -1;
    ASSERT_TRUE(parse_float(text, got)) << text;
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " != " << want;
    // The same number inside a longer text, where the reader looks at
    // several bytes at a time.
    const std::string line = text + "\n1234567890123456";
    // A null return means the scanner declined this text, which is allowed. If it accepts, it must
    // stop exactly at the line end and not run on into the digits behind it.
    const char* after = scan_short_float(line.data(), line.data() + line.size(), got);
    if (after != nullptr) {
      ASSERT_EQ(after - line.data(), static_cast<std::ptrdiff_t>(text.size())) << text;
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << " in a line: " << got << " != " << want;
    }
  }
}

// Reading stops at the first character that is not part of an integer, so "3.9" gives 3. Values
// outside the int range are clamped to its ends and still succeed. The lowest int is written as
// -2147483647 - 1 because 2147483648 alone does not fit an int.
TEST(Numbers, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"3.9", true, 3},
      {" -12x", true, -12},
      {"+7", true, 7},
      {"0", true, 0},
      {"99999999999", true, 2147483647},
      {"-99999999999", true, -2147483647 - 1},
      {"", false, 0},
      {"x", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int v = 123;
    ASSERT_EQ(parse_int(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// One cell expectation: matrix[i][j] == v.
struct Cell {
  // Both subscripts count from 0, whereas indexed text counts from 1.
  int i, j;
  float v;
};

// With a non-empty error only the message is compared, and the fields after it go unused.
struct ReadCase {
  const char* name;
  std::string text;
  std::string error;  // empty: success with the counts below
  int nrows = 0, ncols = 0;
  // This inverted range belongs to a reset grid that has met no value; the empty file and the
  // comment-only file expect it unchanged.
  float zmin = 9e19f, zmax = -9e19f;
  std::vector<Cell> cells = {};
};

// The last line gets a line end too, so cases about a missing line end or CRLF spell out their
// text by hand.
std::string lines(std::initializer_list<const char*> ls) {
  std::string s;
  for (const char* l : ls) s += std::string(l) + "\n";
  return s;
}

// In the plain layout a word beginning with "next" closes a row, and the first closed row fixes
// ncols; without one, ncols stays 0. An open last row still counts in nrows. It may be short, or
// long: the extra 9 is stored in matrix[1][2] and raises zmax although ncols is 2.
TEST(Reader, Layouts) {
  // In the indexed layout the first number picks the second subscript: "3 2 6" fills matrix[1][2].
  // Cells not given stay 0 and do not touch the range. When a cell is given twice the later value
  // wins, but the range keeps both, so 0.5 remains zmin after 7 replaces it.
  const ReadCase cases[] = {
      // Plain layout.
      {"plain rows closed",
       lines({"1", "2", "3", "next", "4", "5", "6", "next"}),
       "",
       2,
       3,
       1,
       6,
       {{0, 0, 1}, {0, 2, 3}, {1, 0, 4}, {1, 2, 6}}},
      {"last row open", lines({"1", "2", "3", "next", "4", "5", "6"}), "", 2, 3, 1, 6, {{1, 2, 6}}},
      {"short last row", lines({"1", "2", "3", "next", "4"}), "", 2, 3, 1, 4, {{1, 0, 4}, {1, 1, 0}}},
      {"long last row counts for the range",
       lines({"1", "2", "next", "3", "4", "9"}),
       "",
       2,
       2,
       1,
       9,
       {{1, 2, 9}}},
      {"no line end at the end", "1\n2\nnext\n3\n4", "", 2, 2, 1, 4, {{1, 1, 4}}},
      {"first word only, commas split",
       lines({"1.5 7 8", "  2,9", "nextrow", "3", "4x", "next5"}),
       "",
       2,
       2,
       1.5f,
       4,
       {{0, 0, 1.5f}, {0, 1, 2}, {1, 1, 4}}},
      {"blank and comment lines", lines({"", "! c", "1", "\t", "2", "!next", "next", "3", "4"}), "", 2, 2, 1, 4},
      {"CRLF line ends", "1\r\n2\r\nnext\r\n3\r\n4\r\n", "", 2, 2, 1, 4},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1\n2\nnext\n3\n4\n",
       "", 2, 2, 1, 4},
      // Lone numbers on a line are read in one pass; others by words. Both
      // must agree.
      {"number forms",
       lines({"-1.5", "-0", ".5", "1e3", "1e", "16777217", "-2.5e-3", "7,", "next", "0", "0", "0", "0", "0", "0",
              "0", "0"}),
       "",
       2,
       8,
       -1.5f,
       16777216.0f,
       {{0, 0, -1.5f},
        {0, 1, -0.0f},
        {0, 2, 0.5f},
        {0, 3, 1000.0f},
        {0, 4, 1.0f},
        {0, 5, 16777216.0f},
        {0, 6, -2.5e-3f},
        {0, 7, 7.0f}}},
      {"no row end at all", lines({"1", "2", "3"}), "", 1, 0, 1, 3},
      {"empty file", "", "", 0, 0},
      {"only comments", lines({"! a", "", "! b"}), "", 0, 0},
      {"empty first row", lines({"next", "1", "2", "next"}), "", 2, 2, 1, 2, {{0, 0, 0}, {1, 0, 1}}},
      {"nan is a missing value", lines({"nan", "2", "next", "3", "4"}), "", 2, 2, 2, 4},
      // Indexed layout.
      {"indexed",
       lines({"! Real Matrix[2][3]", "1 1 1.5", "2 1 2.5", "3 1 3.5", "1 2 4", "2 2 5", "3 2 6"}),
       "",
       2,
       3,
       1.5f,
       6,
       {{0, 0, 1.5f}, {0, 2, 3.5f}, {1, 0, 4}, {1, 2, 6}}},
      {"indexed sparse",
       lines({"! Real Matrix[2][3]", "1 2 1.5", "2 2 2.5", "3 1 3.5"}),
       "",
       2,
       3,
       1.5f,
       3.5f,
       {{0, 0, 0}, {0, 2, 3.5f}, {1, 0, 1.5f}, {1, 2, 0}}},
      {"indexed commas, twice given",
       lines({"! Real Matrix[", "3,2,0.5", "1,1,9", "3,2,7 extra"}),
       "",
       2,
       3,
       0.5f,
       9,
       {{1, 2, 7}}},
      {"header on line 2 is a comment",
       lines({"", "! Real Matrix[2][2]", "1 1 1.5", "2 2 2"}),
       "",
       1,
       0,
       1,
       2,
       {{0, 0, 1}, {0, 1, 2}}},
      {"no blank after the bang", lines({"!Real Matrix[2][2]", "1 1 1.5"}), "", 1, 0, 1, 1},
      {"indexed, limits", lines({"! Real Matrix[", "999 999 1", "1 1 2"}), "", 999, 999, 1, 2, {{998, 998, 1}}},
      // Errors, in the order a line meets them.
      {"mismatch", lines({"1", "2", "3", "next", "4", "5", "next"}),
       "Error: Missmatching number of columns on row 1, (2!=3).\n"},
      {"empty row after the first", lines({"1", "next", "next"}),
       "Error: Missmatching number of columns on row 1, (0!=1).\n"},
      {"bad float with line number", lines({"! c", "", "1", "x2", "3"}), "Bad float 'x2' on line 4.\n"},
      {"inf is not a number", lines({"inf"}), "Bad float 'inf' on line 1.\n"},
      {"float overflow", lines({"1", "1e39"}), "Bad float '1e39' on line 2.\n"},
      {"bad row index", lines({"! Real Matrix[", "a 1 1"}), "Bad integer row index 'a' on line 2.\n"},
      {"negative row index", lines({"! Real Matrix[", "-2 1 1"}), "Error: Row index was negative (-2).\n"},
      {"zero row index", lines({"! Real Matrix[", "0 1 1"}), "Error: Row index was zero on line 2.\n"},
      {"one number: the column word holds the line end", lines({"! Real Matrix[", "5"}),
       "Bad integer column index '\n' on line 2.\n"},
      {"negative column index", lines({"! Real Matrix[", "1 -3 1"}), "Error: column index was negative (-3).\n"},
      {"zero column index", lines({"! Real Matrix[", "1 0 1"}), "Error: column index was zero on line 2.\n"},
      {"column index 1000", lines({"! Real Matrix[", "1 1000 1"}),
       "Error: Too many columns.  Exceeds MAX_POINTS = 1000.\n"},
      {"two numbers: empty value word", "! Real Matrix[\n1 1", "Bad float '' on line 2.\n"},
      {"row index 1000", lines({"! Real Matrix[", "1000 1 1"}),
       "Error: Too many rows.  Exceeds MAX_POINTS = 1000.\n"},
      {"row index beyond int range", lines({"! Real Matrix[", "99999999999 1 1"}),
       "Error: Too many rows.  Exceeds MAX_POINTS = 1000.\n"},
      {"row end in indexed layout", lines({"! Real Matrix[", "3 1 1", "2 1 1", "next"}),
       "Error: Missmatching number of columns on row 0, (2!=3).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = fresh_grid();
    const std::string error = read_matrix_text(c.text, *g);
    EXPECT_EQ(error, c.error);
    // After an error the grid's contents are left unchecked, as nothing here relies on them.
    if (!c.error.empty()) continue;
    EXPECT_EQ(g->nrows, c.nrows);
    EXPECT_EQ(g->ncols, c.ncols);
    EXPECT_EQ(g->zmin, c.zmin);
    EXPECT_EQ(g->zmax, c.zmax);
    for (const Cell& cell : c.cells) EXPECT_EQ(g->matrix[cell.i][cell.j], cell.v) << cell.i << "," << cell.j;
  }
}

// The limits of the plain layout: 999 values a row, 999 closed rows plus one
// open row.
TEST(Reader, PlainLimits) {
  std::string row999;
  for (int k = 0; k < 999; ++k) row999 += std::to_string(k) + "\n";
  std::string rows;
  // 999 closed rows of two values, which leaves room for one more row only while it stays open.
  for (int k = 0; k < 999; ++k) rows += "1\n2\nnext\n";

  auto g = fresh_grid();
  EXPECT_EQ(read_matrix_text(row999 + "next\n", *g), "");
  EXPECT_EQ(g->ncols, 999);
  g = fresh_grid();
  // The 1000th value of a single row is refused, and the message speaks of rows; closing a 1000th
  // row below gives the one that speaks of columns.
  EXPECT_EQ(read_matrix_text(row999 + "999\n", *g), "Error: Too many rows.  Exceeds MAX_POINTS = 1000.\n");
  g = fresh_grid();
  EXPECT_EQ(read_matrix_text(rows + "1\n2\n", *g), "");
  EXPECT_EQ(g->nrows, 1000);
  EXPECT_EQ(g->matrix[999][1], 2.0f);
  g = fresh_grid();
  EXPECT_EQ(read_matrix_text(rows + "1\n2\nnext\n", *g), "Error: Too many columns.  Exceeds MAX_POINTS = 1000.\n");
}

// The file reader and the in-memory reader agree, also when lines cross
// the file reader's block boundaries and are longer than a block.
TEST(Reader, FileMatchesText) {
  surfgram::testing::TempDir dir;
  // A single comment line of 3 MiB, the line that is longer than a block.
  std::string text = "! comment " + std::string(3 << 20, 'c') + "\n";
  for (int i = 0; i < 300; ++i) {
    // The values are multiples of one half, so the six decimals of to_string write them exactly.
    for (int j = 0; j < 300; ++j) text += std::to_string(i * 0.5 + j) + "\n";
    text += "next\n";
  }
  text += "1\n2";  // a last line without a line end
  surfgram::testing::write_file_bytes(dir.file("m.txt"), text);
  auto a = fresh_grid();
  auto b = fresh_grid();
  ASSERT_EQ(read_file(dir.file("m.txt"), *a), "");
  ASSERT_EQ(read_matrix_text(text, *b), "");
  EXPECT_EQ(a->nrows, 301);
  EXPECT_EQ(a->ncols, 300);
  EXPECT_EQ(a->zmax, b->zmax);
  // Compares the whole array, including cells no line has set; both grids start from the same
  // reset.
  EXPECT_EQ(std::memcmp(a->matrix, b->matrix, sizeof a->matrix), 0);
  // The 2 has no line end behind it, so this shows that the final piece of the file is not
  // dropped.
  EXPECT_EQ(a->matrix[300][1], 2.0f);
}

// A missing file and a directory give different messages, the first for opening and the second for
// reading, and both quote the path as it was passed.
TEST(Reader, FileErrors) {
  surfgram::testing::TempDir dir;
  auto g = fresh_grid();
  EXPECT_EQ(read_file(dir.file("missing.txt"), *g), "Error: Cannot open '" + dir.file("missing.txt") + "'.\n");
  EXPECT_EQ(read_file(dir.path(), *g), "Error: Cannot read '" + dir.path() + "'.\n");
}

}  // namespace
