/*
 * Feeds short texts, some very long ones and a few temporary files to the grid reader, and
 * compares the error, the notes, the cells, the value range and the axes that come back with
 * expected ones. Many tests are tables of cases: a case runs through check_case, or through
 * check_axes_case when the axes matter too, and both hand the reading and comparing to
 * read_checked. Larger inputs are built in loops, and several are read both from memory and from a
 * file, where the two results must agree. Messages are compared character by character, so
 * rewording one in the reader means rewording it here.
 */
#include "surfgram/input/grid_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/number_read.h"
#include "surfgram/input_reader.h"
#include "tests/run_binary.h"

using namespace surfgram;

namespace {

constexpr float N = NAN;  // a missing value in the expected grids

// The caller owns the new grid. Taking a fresh one for a read keeps cells, axes or a range left by
// an earlier read from making a comparison pass.
std::unique_ptr<Grid> fresh_grid() { return std::make_unique<Grid>(); }

// rows lines of the values 1, 2, ..., cols; with named, each after its row
// number from 0, as pandas writes its row index.
std::string counting_rows(int rows, int cols, bool named) {
  std::string text;
  for (int i = 0; i < rows; ++i) {
    if (named) text += std::to_string(i);
    for (int j = 0; j < cols; ++j) {
      // With a row number in front, even the first value needs a comma before it. counting_rows(2,
      // 3, true) gives "0,1,2,3\n1,1,2,3\n", and with named false "1,2,3\n1,2,3\n".
      if (named || j > 0) text += ',';
      text += std::to_string(j + 1);
    }
    text += "\n";
  }
  return text;
}

// Same value, NaN matching NaN, and the sign of zero counted.
bool same_value(float a, float b) {
  // NaN compares unequal to itself, so it is settled first: two NaNs match whatever their bits,
  // and a NaN never matches a number.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Comparing the bytes tells -0 from 0, which == would call equal.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One row of a test table, filled by position, so the order of the members matters to the tables
// below. A case with an empty error must give at least one expected row, since read_checked looks
// at rows[0].
struct GridCase {
  const char* name;
  // A std::string rather than a char pointer, so that a case can hold a NUL byte or be put
  // together from parts.
  std::string text;
  HeaderChoice header;
  std::vector<std::vector<float>> rows;  // expected, when error is empty
  // The whole message with its closing line end. When it is set, the note and the rows of the case
  // are not looked at.
  std::string error;
  std::string note;  // the notes expected, one after the other, or empty
};

// Reads text into grid and checks the error, or the notes (one after the
// other), the cells and the range; true when the read gave a grid.
bool read_checked(const std::string& text, const ReadOptions& options, const std::string& error,
                  const std::string& note, const std::vector<std::vector<float>>& rows, Grid& grid) {
  // The name "in.csv" only serves the messages, as in "No data in 'in.csv'"; the text itself comes
  // from memory.
  const ReadResult r = read_grid_text(text, "in.csv", options, grid);
  EXPECT_EQ(r.error, error);
  // EXPECT_EQ does not stop the function, so it leaves here both when an error was expected and
  // when an unexpected one came. In neither case are the grid's contents compared.
  if (!error.empty() || !r.error.empty()) return false;
  std::string notes;
  // Joining the notes checks their order and wording but not where one ends and the next begins.
  // Tests that care about the number of notes look at r.notes themselves.
  for (const std::string& n : r.notes) notes += n;
  EXPECT_EQ(notes, note);
  EXPECT_EQ(grid.nrows, static_cast<int>(rows.size()));
  EXPECT_EQ(grid.ncols, static_cast<int>(rows[0].size()));
  // The expectations above only record a wrong size. Leaving here keeps the loops below from
  // indexing cells that the read did not fill.
  if (grid.nrows != static_cast<int>(rows.size()) || grid.ncols != static_cast<int>(rows[0].size())) return false;
  // The expected range is worked out from the expected rows, not from the grid, starting from
  // bounds wider than the values used in the tables.
  float lo = 9e19f, hi = -9e19f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      EXPECT_TRUE(same_value(grid.matrix[i][j], rows[i][j]))
          << "cell " << i << "," << j << ": " << grid.matrix[i][j];
      // A comparison with NaN is false, so missing values change neither bound: {{N, 5}, {7, N},
      // {9, 10}} gives 5 to 10.
      if (rows[i][j] < lo) lo = rows[i][j];
      if (rows[i][j] > hi) hi = rows[i][j];
    }
  }
  EXPECT_EQ(grid.zmin, lo);
  EXPECT_EQ(grid.zmax, hi);
  // True says that the sizes matched, so the axes are worth comparing; single cells may still have
  // failed their expectation.
  return true;
}

void check_case(const GridCase& c) {
  // Puts the name of the case into the failures reported below, which would otherwise all point at
  // the same lines of read_checked.
  SCOPED_TRACE(c.name);
  ReadOptions options;
  // Only the header choice varies in these tables; the other options keep their defaults. Cases
  // that need another option use AxesCase.
  options.header = c.header;
  read_checked(c.text, options, c.error, c.note, c.rows, *fresh_grid());
}

constexpr HeaderChoice D = HeaderChoice::kDetect;

TEST(GridReader, Delimiters) {
  // The first data line settles the delimiter, a comma going before a tab and a tab before blanks.
  // In "4 5\t\t6" the two tabs are one gap, because the line above has neither comma nor tab; in a
  // file delimited by tabs they would enclose an empty field. Blanks are dropped around a field
  // and inside its quotes, so "\" 2 \"" reads as 2, and a bad value is reported without its
  // quotes.
  const GridCase cases[] = {
      {"commas", "1,2,3\n4,5,6\n", D, {{1, 2, 3}, {4, 5, 6}}, "", ""},
      {"tabs", "1\t2\n3\t4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"runs of blanks and tabs", "  1  2   3 \n4 5\t\t6\n", D, {{1, 2, 3}, {4, 5, 6}}, "", ""},
      // A tab on the first data line makes tabs the delimiter.
      {"a tab decides", "1  2\t3\n4 5\t6\n", D, {}, "Error: Bad value '1  2' in row 1, column 1 (line 1).\n", ""},
      // The first data line decides: a comma there makes tabs mere blanks.
      {"comma before tab", "1,\t2\n3\t,4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"tab before blanks", "1 \t2\n 3\t4 \n", D, {{1, 2}, {3, 4}}, "", ""},
      {"blanks around commas", " 1 , 2 \n3,4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"one pair of quotes", "\"1\", \" 2 \"\n\"3\",4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"a comma inside quotes is no delimiter",
       "\"1,5\",2\n3,4\n",
       D,
       {},
       "Error: Bad value '1,5' in row 1, column 1 (line 1).\n",
       ""},
      {"quotes in blank-separated fields", "\"1\" \"2\"\n3 4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"CRLF", "1,2\r\n3,4\r\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"CRLF with tabs", "1\t2\r\n3\t4\r\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"byte-order mark", "\xEF\xBB\xBFx,y\r\n1,2\r\n3,4\r\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"no line end at the end", "1,2\n3,4", D, {{1, 2}, {3, 4}}, "", ""},
      {"comments and blank lines", "# a\n! b\n\n \t\n1,2\n  # c\n\n3,4\n", D, {{1, 2}, {3, 4}}, "", ""},
  };
  for (const GridCase& c : cases) check_case(c);
}

// A European spreadsheet's CSV: semicolons between the fields, decimal
// commas in the numbers, with a note when a decimal comma was read.
TEST(GridReader, SemicolonsAndDecimalCommas) {
  // Expected only where a decimal comma was really read; semicolons by themselves bring no note.
  const std::string commas = " (fields separated by semicolons, numbers with decimal commas: 1,5 read as 1.5)\n";
  // A semicolon in the first data line outranks a comma, even one that stands before it: "1,5;2"
  // is 1.5 and 2, not three fields. A number may then hold one comma in place of the point, so
  // 2,5e1 is 25, while 2,5,1 and 1.234,5 are refused.
  const GridCase cases[] = {
      {"decimal commas", "1,5;2,25\n-0,5;3\n", D, {{1.5f, 2.25f}, {-0.5f, 3}}, "", commas},
      {"semicolons alone", "1;2\n3;4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"decimal points after semicolons", "1.5;2\n3;4\n", D, {{1.5f, 2}, {3, 4}}, "", ""},
      {"a comma before the first semicolon", "1,5;2\n3;4\n", D, {{1.5f, 2}, {3, 4}}, "", commas},
      {"quoted, blanks, exponent and CRLF", "\"1,5\" ; 2,5e1\r\n3;NA\r\n", D, {{1.5f, 25}, {3, N}}, "", commas},
      {"a comma only in a later row", "1;2\n3;4,5\n", D, {{1, 2}, {3, 4.5f}}, "", commas},
      {"column names", "a;b\n1,5;2\n", D, {{1.5f, 2}}, "", commas},
      {"two commas are no number",
       "1;2,5,1\n",
       D,
       {},
       "Error: Bad value '2,5,1' in row 1, column 2 (line 1).\n",
       ""},
      {"a thousands point and a comma",
       "1;1.234,5\n",
       D,
       {},
       "Error: Bad value '1.234,5' in row 1, column 2 (line 1).\n",
       ""},
      // Commas stay delimiters when the first data line has no semicolon.
      {"commas first", "1,2\n3,4\n", D, {{1, 2}, {3, 4}}, "", ""},
  };
  for (const GridCase& c : cases) check_case(c);
}

// Coordinates written with decimal commas label the axes as numbers.
TEST(GridReader, DecimalCommaCoordinates) {
  auto grid = fresh_grid();
  // The first line is an empty corner followed by 0,5, 1 and 1,5, which become the x coordinates;
  // the first field of the other lines becomes the y coordinate, leaving a grid of 3 x 3.
  const ReadResult r = read_grid_text(";0,5;1;1,5\n10,5;1;2;3\n11;4;5;6\n11,5;7;8;9\n", "in.csv", {}, *grid);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(grid->columns.coordinates, (std::vector<double>{0.5, 1, 1.5}));
  EXPECT_EQ(grid->rows.coordinates, (std::vector<double>{10.5, 11, 11.5}));
  EXPECT_EQ(grid->nrows, 3);
}

// pandas' to_csv() of a pivot table without values=: the first column
// level left out, the second on the x axis, the index' name on the y axis.
TEST(GridReader, PandasColumnLevels) {
  // Coordinates and labels exclude each other in these cases: numeric column names are expected in
  // x with x_labels empty, and words the other way round.
  struct Case {
    const char* text;
    std::vector<double> x;
    std::vector<std::string> x_labels;
    std::string x_name, y_name;
    // Counts the data rows left once the header lines are gone. Only the first of them is compared
    // by value.
    int rows;
    std::vector<float> first_row;
  } cases[] = {
      {",value,value,value\nyear,2015,2016,2017\nmonth,,,\n1,1.0,2.0,3\n2,3,4,5\n",
       {2015, 2016, 2017},
       {},
       "year",
       "month",
       2,
       {1, 2, 3}},
      {",t,t\r\nsite,A,B\r\nmonth,,\r\nJan,1,2\r\nFeb,3,4\r\n", {}, {"A", "B"}, "site", "month", 2, {1, 2}},
      {"# pivot\n,v,v\n\nyear,2015,2016\n# index\nmonth,,\n1,1,2\n2,3,4\n3,5,6\n",
       {2015, 2016},
       {},
       "year",
       "month",
       3,
       {1, 2}},
      // A third line with values: rows, as before.
      {",a,b\nyear,2015,2016\nmonth,7,\n1,1,2\n", {}, {"a", "b"}, "", "", 3, {2015, 2016}},
  };
  // In the last case the third line, "month,7,", holds a value, so the three lines are not taken
  // as a header of two levels. Then a and b label the columns, and year, month and 1 begin three
  // data rows, the first being 2015, 2016. In the other cases the comment and blank lines between
  // the header lines do not disturb the match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = fresh_grid();
    const ReadResult r = read_grid_text(c.text, "in.csv", {}, *grid);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(grid->columns.coordinates, c.x);
    EXPECT_EQ(grid->columns.labels, c.x_labels);
    EXPECT_EQ(grid->columns.name, c.x_name);
    EXPECT_EQ(grid->rows.name, c.y_name);
    ASSERT_EQ(grid->nrows, c.rows);
    ASSERT_EQ(grid->ncols, static_cast<int>(c.first_row.size()));
    for (int j = 0; j < grid->ncols; ++j) EXPECT_EQ(grid->matrix[0][j], c.first_row[j]);
  }
  auto grid = fresh_grid();
  const ReadResult r =
      read_grid_text(",value,value\nyear,2015,2016\nmonth,,\n1,1,2\n2,3,4\n", "in.csv", {}, *grid);
  // Comparing the whole vector also checks that this is the only note, which the joined text in
  // read_checked could not show.
  EXPECT_EQ(r.notes,
            std::vector<std::string>{
                " (lines 1 to 3, pandas' header of two column levels: the first left out, the second, year, "
                "taken as x coordinates 2015 to 2016, and month as the rows' name, and the first column as "
                "y coordinates 1 to 2; -nocoords numbers the cells instead)\n"});
}

TEST(GridReader, MissingValues) {
  // An empty field counts towards the width of its row, so "1,2," has three values, the last one
  // missing. A # at the start of a line opens a comment unless it begins #N/A: "#N/A,5" is a row
  // of two values, "# note" is skipped.
  const GridCase cases[] = {
      {"each spelling",
       "1,,nan,NaN\nNA,N/A,null,-nan\n\"\", ,NAN,2\n",
       D,
       {{1, N, N, N}, {N, N, N, N}, {N, N, N, 2}},
       "",
       ""},
      {"a trailing comma is one more empty field", "1,2,\n3,4,\n", D, {{1, 2, N}, {3, 4, N}}, "", ""},
      {"empty fields between tabs", "1\t\t3\n4\t5\t6\n", D, {{1, N, 3}, {4, 5, 6}}, "", ""},
      // A first line of missing values only is data, not column names.
      {"a first row of missing values", "NA,NA\n1,2\n", D, {{N, N}, {1, 2}}, "", ""},
      // A spreadsheet's #N/A, also as the first field: a row, not a comment.
      {"spreadsheet #N/A", "a,b\n#N/A,5\n7,#n/a\n# note\n9,10\n", D, {{N, 5}, {7, N}, {9, 10}}, "", ""},
  };
  for (const GridCase& c : cases) check_case(c);
}

TEST(GridReader, Headers) {
  // Dropping a line of numbers might lose data, so it is announced together with the option that
  // keeps it. Dropping a line of words brings no note.
  const std::string names = " (line 1, the numbers 0 to 2, taken as column names; -noheader reads it as data)\n";
  // A line with a word in it is taken as names even if other fields are empty or NA. Numbers count
  // as names only when they run 0, 1, 2 and so on, written as plain integers, over at least three
  // columns; "0,1", "0,1,3" and "0.0,1.0,2.0" stay data. After the names at least one data row
  // must follow, or the file has no data.
  const GridCase cases[] = {
      {"names", "x,y\n1,2\n3,4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"names with a missing one", "x,,NA\n1,2,3\n4,5,6\n", D, {{1, 2, 3}, {4, 5, 6}}, "", ""},
      {"names after comments", "# made by hand\n\"Depth\"\t\"Time\"\n1\t2\n3\t4\n", D, {{1, 2}, {3, 4}}, "", ""},
      {"pandas column numbers", "0,1,2\n1.5,2,3\n4,5,6\n", D, {{1.5f, 2, 3}, {4, 5, 6}}, "", names},
      {"column numbers quoted", "\"0\",\"1\",\"2\"\n1.5,2,3\n4,5,6\n", D, {{1.5f, 2, 3}, {4, 5, 6}}, "", names},
      {"0, 1 is data: two columns", "0,1\n2,3\n", D, {{0, 1}, {2, 3}}, "", ""},
      {"0, 1, 3 is data", "0,1,3\n2,3,4\n", D, {{0, 1, 3}, {2, 3, 4}}, "", ""},
      {"0.0, 1.0, 2.0 is data", "0.0,1.0,2.0\n2,3,4\n", D, {{0, 1, 2}, {2, 3, 4}}, "", ""},
      {"-header skips numbers", "1,2\n3,4\n5,6\n", HeaderChoice::kSkip, {{3, 4}, {5, 6}}, "", ""},
      {"-header skips names", "x,y\n3,4\n5,6\n", HeaderChoice::kSkip, {{3, 4}, {5, 6}}, "", ""},
      {"-noheader keeps column numbers", "0,1,2\n3,4,5\n", HeaderChoice::kRead, {{0, 1, 2}, {3, 4, 5}}, "", ""},
      {"-noheader on names",
       "x,y\n1,2\n",
       HeaderChoice::kRead,
       {},
       "Error: Bad value 'x' in row 1, column 1 (line 1).\n",
       ""},
      {"names only", "x,y\n", D, {}, "Error: No data in 'in.csv'.\n", ""},
      {"column numbers only", "0,1,2\n", D, {}, "Error: No data in 'in.csv'.\n", ""},
  };
  for (const GridCase& c : cases) check_case(c);
}

// pandas' to_csv() with its row index: an empty name over the index column,
// then the column numbers. The index is no value of the grid.
TEST(GridReader, RowIndexColumn) {
  const std::string names =
      " (line 1, an empty name and the numbers 0 to 2, taken as column names, and the first column as row "
      "names; -noheader reads both as data)\n";
  const GridCase cases[] = {
      {"index dropped", ",0,1,2\n0,1.5,2,3\n1,4,5,6\n", D, {{1.5f, 2, 3}, {4, 5, 6}}, "", names},
      {"names of any kind dropped",
       "\"\",\"0\",\"1\",\"2\"\r\nr1,1,2,3\r\n\"r 2\",4,,6\r\n",
       D,
       {{1, 2, 3}, {4, N, 6}},
       "",
       names + " (the row names taken as y labels r1 to r 2; -nocoords numbers the rows instead)\n"},
      {"a short row",
       ",0,1,2\n0,1,2,3\n1,4,5\n",
       D,
       {},
       "Error: Row 2 has 2 values, the first row has 3 (line 3).\n",
       ""},
      {"a row of its name only",
       ",0,1,2\n0,1,2,3\n1\n",
       D,
       {},
       "Error: Row 2 has 0 values, the first row has 3 (line 3).\n",
       ""},
      {"a first row of its name only",
       ",0,1,2\n0\n1,4,5,6\n",
       D,
       {},
       "Error: Row 2 has 3 values, the first row has 0 (line 3).\n",
       ""},
      {"a bad value counted from the first value",
       ",0,1,2\n0,1,2,3\n1,4,x,6\n",
       D,
       {},
       "Error: Bad value 'x' in row 2, column 2 (line 3).\n",
       ""},
      {"two columns are data", ",0,1\n0,2,3\n", D, {{N, 0, 1}, {0, 2, 3}}, "", ""},
      {"a named index",
       "i,0,1,2\n0,1,2,3\n",
       D,
       {{1, 2, 3}},
       "",
       " (line 1, a name and numbers: i taken as the rows' name, the numbers as cell numbers, and the first column "
       "as cell numbers; -nocoords numbers the cells instead)\n"},
      {"-noheader reads both", ",0,1,2\n0,1,2,3\n", HeaderChoice::kRead, {{N, 0, 1, 2}, {0, 1, 2, 3}}, "", ""},
      {"-header skips the line only",
       ",0,1,2\n0,1,2,3\n1,4,5,6\n",
       HeaderChoice::kSkip,
       {{0, 1, 2, 3}, {1, 4, 5, 6}},
       "",
       ""},
  };
  for (const GridCase& c : cases) check_case(c);

  // Column names after an empty one: R's write.csv(), a sheet with row
  // titles under an empty corner.
  const std::string titles =
      " (line 1, column names after an empty one: the first column taken as row names; -header reads it as "
      "data)\n";
  // Here words follow the empty corner, and two notes are expected: one for the header line and
  // one for what became of the row names. Names that are numbers in order, 1 and 2, turn into y
  // coordinates, others into labels. With -header, or with a name in the corner, the first column
  // stays in the grid.
  const GridCase titled[] = {
      {"R's row names",
       "\"\",\"V1\",\"V2\"\n\"1\",0.5,2\n\"2\",3,4\n",
       D,
       {{0.5f, 2}, {3, 4}},
       "",
       titles + " (the row names taken as y coordinates 1 to 2; -nocoords numbers the rows instead)\n"},
      {"row titles of a sheet",
       "\xEF\xBB\xBF,Mon,Tue\r\nmorning,1,2\r\nevening,3,NA\r\n",
       D,
       {{1, 2}, {3, N}},
       "",
       titles + " (the row names taken as y labels morning to evening; -nocoords numbers the rows instead)\n"},
      {"a tab-separated table",
       "\tx\ty\na\t1\t2\nb\t3\t4\n",
       D,
       {{1, 2}, {3, 4}},
       "",
       titles + " (the row names taken as y labels a to b; -nocoords numbers the rows instead)\n"},
      {"-header keeps the first column",
       ",a,b\n1,2,3\n4,5,6\n",
       HeaderChoice::kSkip,
       {{1, 2, 3}, {4, 5, 6}},
       "",
       ""},
      {"a name in the corner keeps it", "t,a,b\n1,2,3\n4,5,6\n", D, {{1, 2, 3}, {4, 5, 6}}, "", ""},
  };
  for (const GridCase& c : titled) check_case(c);

  // A wide grid with its index is averaged over its values alone.
  std::string text;
  // Builds the header ",0,1,...,999": an empty corner, then the column numbers.
  for (int j = 0; j < 1000; ++j) {
    text += ',';
    text += std::to_string(j);
  }
  text += "\n";
  text += counting_rows(2, 1000, true);
  auto grid = fresh_grid();
  const ReadResult r = read_grid_text(text, "in.csv", {}, *grid);
  ASSERT_EQ(r.error, "");
  // Two notes are wanted, the one on averaging first and the one on the header after it. The
  // assertion stops the test before notes[0] could be read from an empty vector.
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], " (2 rows x 1000 columns averaged in blocks of 1 x 2 to 2 x 500)\n");
  ASSERT_EQ(grid->ncols, 500);
  EXPECT_EQ(grid->matrix[1][0], 1.5f);  // (1 + 2) / 2, the index left out
  // The last block holds the values 999 and 1000, with mean 999.5. Had the index been counted as a
  // column, the pairs would be shifted by one.
  EXPECT_EQ(grid->matrix[1][499], 999.5f);
}

// A header row of the columns' coordinates or names, and a first column of
// the rows': what is taken as what, what the grid's axes hold, and the
// note that says so.
struct AxesCase {
  const char* name;
  std::string text;
  // All the options, not only the header choice, because -rownames needs the row_names flag.
  ReadOptions options;
  std::vector<std::vector<float>> rows;  // expected, when error is empty
  // An axis left as {} is a claim too: name, coordinates and labels must then be empty, as for
  // columns that are merely numbered.
  GridAxis columns, rows_axis;
  std::string note;
  std::string error = "";
};

void check_axes_case(const AxesCase& c) {
  SCOPED_TRACE(c.name);
  auto grid = fresh_grid();
  // After an error, expected or not, or a grid of the wrong size, there are no axes worth
  // comparing.
  if (!read_checked(c.text, c.options, c.error, c.note, c.rows, *grid)) return;
  EXPECT_EQ(grid->columns.name, c.columns.name);
  EXPECT_EQ(grid->columns.coordinates, c.columns.coordinates);
  EXPECT_EQ(grid->columns.labels, c.columns.labels);
  EXPECT_EQ(grid->rows.name, c.rows_axis.name);
  EXPECT_EQ(grid->rows.coordinates, c.rows_axis.coordinates);
  EXPECT_EQ(grid->rows.labels, c.rows_axis.labels);
}

// Both helpers fill GridAxis by position, as name, coordinates, labels. Swapping the last two
// members would have to be followed here.
GridAxis coords(std::vector<double> c, std::string name = "") { return {std::move(name), std::move(c), {}}; }
GridAxis labels(std::vector<std::string> l, std::string name = "") { return {std::move(name), {}, std::move(l)}; }

TEST(GridReader, CoordinatesAndLabels) {
  ReadOptions noheader, header, rownames;
  noheader.header = HeaderChoice::kRead;
  header.header = HeaderChoice::kSkip;
  rownames.row_names = true;
  // The number is that of the first data line, where the names were found: 2 when -header skipped
  // a line, 1 when there was none. The labels Jan to Feb are fixed, so it suits only cases with
  // those two rows.
  const auto named_rows = [](int line) {
    return " (line " + std::to_string(line) +
           ", a name first: the first column of every row taken as y labels Jan to Feb; -nocoords numbers the rows "
           "instead)\n";
  };
  // Numbers in the first column become coordinates when they keep to one direction, as 36.7, 36.6,
  // 36.5 do; 7, 3, 9 become labels. After an empty corner the steps may be uneven (1, 2, 4, 8),
  // but 3, 1, 2 makes the line data. Without a corner, a first line that steps evenly is a header
  // only if the rows below do not step evenly as well: 2015, 2016, 2017 over measurements is one,
  // 1, 2, 3 over 2, 4, 6 is not. Coordinates must match the number of values in a row.
  const AxesCase cases[] = {
      // pandas' DataFrame(z, index=lat, columns=lon).to_csv(), a north-up
      // raster: the latitude falls down the rows.
      {"an unnamed index",
       ",-84.4,-84.3,-84.2\n36.7,1,2,3\n36.6,4,5,6\n36.5,7,8,9\n",
       {},
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       coords({-84.4, -84.3, -84.2}),
       coords({36.7, 36.6, 36.5}),
       " (line 1, an empty name and numbers, taken as x coordinates -84.4 to -84.2, and the first column as y "
       "coordinates 36.7 to 36.5; -noheader reads both as data)\n"},
      {"-noheader reads it as data",
       ",-84.4,-84.3,-84.2\n36.7,1,2,3\n",
       noheader,
       {{N, -84.4f, -84.3f, -84.2f}, {36.7f, 1, 2, 3}},
       {},
       {},
       ""},
      {"a named index",
       "lat,10,20,40\n1,1,2,3\n2,4,5,6\n",
       {},
       {{1, 2, 3}, {4, 5, 6}},
       coords({10, 20, 40}),
       coords({1, 2}, "lat"),
       " (line 1, a name and numbers: lat taken as the rows' name, the numbers as x coordinates 10 to 40, and the "
       "first column as y coordinates 1 to 2; -nocoords numbers the cells instead)\n"},
      // df.pivot_table(index='month', columns='year', values=...).to_csv()
      {"a pivot table",
       "month,2015,2016,2017\nJan,0,12,24\nFeb,1,13,25\n",
       {},
       {{0, 12, 24}, {1, 13, 25}},
       coords({2015, 2016, 2017}),
       labels({"Jan", "Feb"}, "month"),
       " (line 1, a name and numbers: month taken as the rows' name, the numbers as x coordinates 2015 to 2017, "
       "and the first column as y labels Jan to Feb; -nocoords numbers the cells instead)\n"},
      {"-header and rows with names",
       "month,2015,2016,2017\nJan,0,12,24\nFeb,1,13,25\n",
       header,
       {{0, 12, 24}, {1, 13, 25}},
       {},
       labels({"Jan", "Feb"}),
       named_rows(2)},
      {"rows with names and no header",
       "Jan,1,2,3\nFeb,4,5,6\n",
       {},
       {{1, 2, 3}, {4, 5, 6}},
       {},
       labels({"Jan", "Feb"}),
       named_rows(1)},
      // to_csv(index=False) of a frame with coordinate columns.
      {"years over measurements",
       "2015,2016,2017\n0.5,0.25,0.75\n0.125,0.875,0.375\n",
       {},
       {{0.5f, 0.25f, 0.75f}, {0.125f, 0.875f, 0.375f}},
       coords({2015, 2016, 2017}),
       {},
       " (line 1, evenly stepped numbers, taken as x coordinates 2015 to 2017; -noheader reads it as data)\n"},
      {"rows that step evenly are data",
       "1,2,3\n2,4,6\n3,6,9\n",
       {},
       {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}},
       {},
       {},
       ""},
      {"a one-line file is data", "2015,2016,2017\n", {}, {{2015, 2016, 2017}}, {}, {}, ""},
      {"names over rows with names",
       "site,a,b\nX,1,2\nY,3,4\n",
       {},
       {{1, 2}, {3, 4}},
       labels({"a", "b"}),
       labels({"X", "Y"}, "site"),
       " (line 1, names: the first, site, taken as the rows' name, the others as x labels a to b, and the first "
       "column as y labels X to Y; -nocoords numbers the cells instead)\n"},
      {"names label the columns",
       "x,y,z\n1,2,3\n4,5,6\n",
       {},
       {{1, 2, 3}, {4, 5, 6}},
       labels({"x", "y", "z"}),
       {},
       ""},
      {"a first column that rises is data, with a note",
       "t,a,b\n1,5,2\n2,3,4\n3,1,1\n",
       {},
       {{1, 5, 2}, {2, 3, 4}, {3, 1, 1}},
       labels({"t", "a", "b"}),
       {},
       " (column 1, 1 to 3, rises through every row as coordinates do: read as data; -rownames takes it as y "
       "coordinates)\n"},
      {"-rownames takes it",
       "t,a,b\n1,5,2\n2,3,4\n3,1,1\n",
       rownames,
       {{5, 2}, {3, 4}, {1, 1}},
       labels({"a", "b"}),
       coords({1, 2, 3}, "t"),
       " (line 1, names: the first, t, taken as the rows' name, the others as x labels a to b, and the first "
       "column as y coordinates 1 to 3; -nocoords numbers the cells instead)\n"},
      {"uneven coordinates",
       ",1,2,4,8\n0.5,1,2,3,4\n1.5,5,6,7,8\n",
       {},
       {{1, 2, 3, 4}, {5, 6, 7, 8}},
       coords({1, 2, 4, 8}),
       coords({0.5, 1.5}),
       " (line 1, an empty name and numbers, taken as x coordinates 1 to 8, and the first column as y coordinates "
       "0.5 to 1.5; -noheader reads both as data)\n"},
      {"row names that do not rise are labels",
       ",10,20,30\n7,1,2,3\n3,4,5,6\n9,7,8,9\n",
       {},
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       coords({10, 20, 30}),
       labels({"7", "3", "9"}),
       " (line 1, an empty name and numbers, taken as x coordinates 10 to 30, and the first column as y labels 7 "
       "to 9; -noheader reads both as data)\n"},
      {"an empty corner over numbers in no order is data",
       ",3,1,2\n1,2,3,4\n",
       {},
       {{N, 3, 1, 2}, {1, 2, 3, 4}},
       {},
       {},
       ""},
      {"coordinates that do not match the columns",
       ",10,20,30\n5,1,2\n",
       {},
       {},
       {},
       {},
       "",
       "Error: Line 1 holds 3 column coordinates, row 1 2 values (line 2).\n"},
  };
  for (const AxesCase& c : cases) check_axes_case(c);
}

// Coordinates of a grid reduced by block means: the mean coordinate of each
// block; names: the first of each block. From memory and from a file alike.
TEST(GridReader, CoordinatesAveraged) {
  std::string text = "lat";
  for (int j = 0; j < 1200; ++j) {
    text += ',';
    text += std::to_string(100 + 2 * j);
  }
  text += "\n";
  for (int i = 0; i < 2500; ++i) {
    text += std::to_string(5000 - i);
    // The cells are all 1, since only the averaging of the axes is in question here.
    for (int j = 0; j < 1200; ++j) text += ",1";
    text += "\n";
  }
  auto grid = fresh_grid();
  const ReadResult r = read_grid_text(text, "in.csv", {}, *grid);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(grid->ncols, 600);
  // 2500 rows in blocks of three make 833 full blocks and one block of a single row, 834 in all;
  // 1200 columns in pairs make 600.
  ASSERT_EQ(grid->nrows, 834);
  ASSERT_EQ(grid->columns.coordinates.size(), 600u);
  EXPECT_EQ(grid->columns.coordinates[0], 101);  // (100 + 102) / 2
  // The last pair is columns 1198 and 1199, at 2496 and 2498.
  EXPECT_EQ(grid->columns.coordinates[599], 2497);
  ASSERT_EQ(grid->rows.coordinates.size(), 834u);
  EXPECT_EQ(grid->rows.coordinates[0], 4999);    // (5000 + 4999 + 4998) / 3
  EXPECT_EQ(grid->rows.coordinates[833], 2501);  // the last block holds one row
  EXPECT_EQ(grid->rows.name, "lat");

  surfgram::testing::TempDir dir;
  surfgram::testing::write_file_bytes(dir.file("coords.csv"), text);
  auto from_file = fresh_grid();
  const ReadResult rf = read_grid_file(dir.file("coords.csv"), {}, *from_file);
  EXPECT_EQ(rf.error, "");
  // The two reads were given different file names, so equal notes also show that the name does not
  // enter them.
  EXPECT_EQ(rf.notes, r.notes);
  EXPECT_TRUE(from_file->same_as(*grid));
}

TEST(GridReader, Errors) {
  // The width comes from the first data row, and comment and blank lines count for the line number
  // but not for the row number. A reported field has control bytes shown as ? and is cut after 40
  // characters, followed by three dots. The text with the NUL byte needs its length of 10 spelled
  // out, as a plain literal would end at the NUL; the count stops after b, so that line also lacks
  // a line end.
  const GridCase cases[] = {
      {"empty file", "", D, {}, "Error: No data in 'in.csv'.\n", ""},
      {"comments only", "# x\n\n! y\n", D, {}, "Error: No data in 'in.csv'.\n", ""},
      {"a short row", "1,2,3\n4,5\n", D, {}, "Error: Row 2 has 2 values, the first row has 3 (line 2).\n", ""},
      {"a long row", "1,2\n# c\n3,4,5\n", D, {}, "Error: Row 2 has 3 values, the first row has 2 (line 3).\n", ""},
      {"a long row of blanks",
       "1 2\n3 4 5 6\n",
       D,
       {},
       "Error: Row 2 has 4 values, the first row has 2 (line 2).\n",
       ""},
      {"rows counted after the names",
       "a,b\n1,2\n3\n",
       D,
       {},
       "Error: Row 2 has 1 value, the first row has 2 (line 3).\n",
       ""},
      {"a word", "1,2\n3,abc\n", D, {}, "Error: Bad value 'abc' in row 2, column 2 (line 2).\n", ""},
      {"a word in the first row",
       "1,x\n",
       HeaderChoice::kRead,
       {},
       "Error: Bad value 'x' in row 1, column 2 (line 1).\n",
       ""},
      // Unlike the plain layout, a field must be a number to its end.
      {"trailing letters", "1,2\n3,1.5x\n", D, {}, "Error: Bad value '1.5x' in row 2, column 2 (line 2).\n", ""},
      {"an exponent without digits",
       "1,2\n3,1e\n",
       D,
       {},
       "Error: Bad value '1e' in row 2, column 2 (line 2).\n",
       ""},
      {"hexadecimal", "1,2\n0x10,2\n", D, {}, "Error: Bad value '0x10' in row 2, column 1 (line 2).\n", ""},
      {"infinity", "1,2\ninf,2\n", D, {}, "Error: Bad value 'inf' in row 2, column 1 (line 2).\n", ""},
      {"beyond the float range",
       "1,2\n1e39,2\n",
       D,
       {},
       "Error: Bad value '1e39' in row 2, column 1 (line 2).\n",
       ""},
      {"a lone sign", "1,2\n-,2\n", D, {}, "Error: Bad value '-' in row 2, column 1 (line 2).\n", ""},
      {"control bytes shown as ?",
       std::string("1,2\n3,a\x01\0b\n", 10),
       D,
       {},
       "Error: Bad value 'a??b' in row 2, column 2 (line 2).\n",
       ""},
      {"a long field cut",
       "1,2\n3," + std::string(50, 'z') + "\n",
       D,
       {},
       "Error: Bad value '" + std::string(40, 'z') + "...' in row 2, column 2 (line 2).\n",
       ""},
      {"CRLF lines count once",
       "1,2\r\n\r\n3,x\r\n",
       D,
       {},
       "Error: Bad value 'x' in row 2, column 2 (line 3).\n",
       ""},
  };
  for (const GridCase& c : cases) check_case(c);
}

// Values go through the number reader of the plain layout, short and long
// alike, so the same text gives the same float.
TEST(GridReader, ValuesMatchTheNumberReader) {
  const std::vector<std::string> texts = {"0.1",
                                          "-2.5e+2",
                                          "+7",
                                          "1e-3",
                                          ".5",
                                          "7.",
                                          "-0",
                                          "1e-50",
                                          "3.4028234e38",
                                          "1.00000005960464477550",
                                          "123456789012345678901234567890",
                                          "0.000001234"};
  std::string line;
  for (std::size_t k = 0; k < texts.size(); ++k) line += (k ? "," : "") + texts[k];
  auto grid = fresh_grid();
  // The same line is given twice, and the second row is the one compared below.
  ASSERT_EQ(read_grid_text(line + "\n" + line + "\n", "in.csv", {}, *grid).error, "");
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(texts[k]);
    float want = 0;
    // The expected value comes from parse_float rather than from a literal, so the test pins the
    // agreement of the two readers, whatever rounding parse_float uses.
    ASSERT_TRUE(parse_float(texts[k], want));
    // Compared by bytes, so that "-0" has to keep its sign.
    EXPECT_TRUE(same_value(grid->matrix[1][k], want));
  }
}

// More than 1000 rows: counted, then read again and averaged; from memory
// and from a file alike.
TEST(GridReader, ManyRowsAveraged) {
  std::string text = "# 2500 rows\n";
  // Row i holds i and 2i, which makes block means easy to work out. Row 7 has a missing second
  // value, to show that a mean is taken over the values present.
  for (int i = 0; i < 2500; ++i) text += std::to_string(i) + "," + (i == 7 ? "nan" : std::to_string(2 * i)) + "\n";
  auto grid = fresh_grid();
  const ReadResult r = read_grid_text(text, "in.csv", {}, *grid);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], " (2500 rows x 2 columns averaged in blocks of 3 x 1 to 834 x 2)\n");
  ASSERT_EQ(grid->nrows, 834);
  ASSERT_EQ(grid->ncols, 2);
  EXPECT_EQ(grid->matrix[0][0], 1.0f);       // (0 + 1 + 2) / 3
  EXPECT_EQ(grid->matrix[2][1], 14.0f);      // (12 + nan + 16) / 2
  EXPECT_EQ(grid->matrix[833][0], 2499.0f);  // the last block holds one row
  // The range is that of the averaged cells: the smallest value in the text is 0, but the first
  // block has mean 1. The largest, 4998, survives because the last block holds row 2499 alone.
  EXPECT_EQ(grid->zmin, 1.0f);
  EXPECT_EQ(grid->zmax, 4998.0f);

  surfgram::testing::TempDir dir;
  surfgram::testing::write_file_bytes(dir.file("tall.csv"), text);
  auto from_file = fresh_grid();
  const ReadResult rf = read_grid_file(dir.file("tall.csv"), {}, *from_file);
  EXPECT_EQ(rf.error, "");
  EXPECT_EQ(rf.notes, r.notes);
  EXPECT_TRUE(from_file->same_as(*grid));
}

TEST(GridReader, ManyColumnsAveraged) {
  std::string text = counting_rows(3, 2000, false);
  auto grid = fresh_grid();
  const ReadResult r = read_grid_text(text, "in.csv", {}, *grid);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0], " (3 rows x 2000 columns averaged in blocks of 1 x 3 to 3 x 667)\n");
  ASSERT_EQ(grid->ncols, 667);
  EXPECT_EQ(grid->matrix[2][0], 2.0f);       // (1 + 2 + 3) / 3
  // 666 blocks of three cover 1998 columns, leaving the values 1999 and 2000 for the last one.
  EXPECT_EQ(grid->matrix[2][666], 1999.5f);  // the last block holds two columns

  // A ragged row is still found.
  text += "1,2\n";
  // The width named in the error is the 2000 columns of the text, not the 667 left after
  // averaging.
  EXPECT_EQ(read_grid_text(text, "in.csv", {}, *fresh_grid()).error,
            "Error: Row 4 has 2 values, the first row has 2000 (line 4).\n");
}

// A line longer than a piece of the file (16 MiB) is read in pieces; a field
// cut by a piece's end is read again whole, and a first row is read again
// from its start. The file reads as the same text does at once.
TEST(GridReader, LongLinesReadInPieces) {
  // Fields taken in turn, joined by the delimiter, to just over 16 MiB.
  auto long_line = [](const std::vector<std::string>& fields, const std::string& delimiter) {
    std::string line;
    // The 4096 bytes on top of 16 MiB make the line outgrow one piece for certain, wherever the
    // last field ends.
    for (std::size_t k = 0; line.size() < (16u << 20) + 4096; ++k) {
      line += (k ? delimiter : "") + fields[k % fields.size()];
    }
    return line + "\n";
  };
  // Fields of differing length and kind, quoted, empty and missing ones among them, so that a
  // piece's end may fall in various places within a field.
  const std::vector<std::string> mixed = {"1.5", " \"2\" ", "", "NA", "-3e2", "12345.678", "1e-3", "7"};
  const std::string commas = long_line(mixed, ",");
  const std::string blanks = long_line({"1.5", "  -2", "3e1", "nan", "4\r"}, " ");
  // The fields hold no commas of their own, so the number of commas plus one is the number of
  // columns.
  const long long n = std::count(commas.begin(), commas.end(), ',') + 1;
  auto row_2_has = [n](long long values) {
    return "Error: Row 2 has " + std::to_string(values) + " values, the first row has " + std::to_string(n) +
           " (line 2).\n";
  };
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // The bad value is the last field of the line with an x put after it: the substr starts behind
  // the last comma and leaves out the line end, so a last field of 7 is expected as '7x'. In "row
  // names" the header names only two columns over far longer rows, which is no error for names,
  // though it is one for coordinates.
  const Case cases[] = {
      {"commas", commas + commas, ""},
      {"tabs", long_line(mixed, "\t") + long_line(mixed, "\t"), ""},
      {"blanks", blanks + "# a comment\n" + blanks, ""},
      {"row names", ",x,y\nr1," + commas + "r2," + commas, ""},
      {"a bad value at the end", commas + commas.substr(0, commas.size() - 1) + "x\n",
       "Error: Bad value '" + commas.substr(commas.rfind(',') + 1, commas.size() - commas.rfind(',') - 2) +
           "x' in row 2, column " + std::to_string(n) + " (line 2).\n"},
      {"a longer row", commas + commas.substr(0, commas.size() - 1) + ",1,2\n", row_2_has(n + 2)},
      {"a shorter row", commas + "1,2\n", row_2_has(2)},
  };
  surfgram::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = fresh_grid();
    // The text is read under the path of the file, so that a message holding the name would be the
    // same from both reads.
    const ReadResult want = read_grid_text(c.text, dir.file("long.csv"), {}, *whole);
    surfgram::testing::write_file_bytes(dir.file("long.csv"), c.text);
    auto pieces = fresh_grid();
    const ReadResult got = read_grid_file(dir.file("long.csv"), {}, *pieces);
    // The text read is held against the expected error, and the file read against the text read,
    // so a failure shows which of the two went astray.
    EXPECT_EQ(want.error, c.error);
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.notes, want.notes);
    EXPECT_TRUE(pieces->same_as(*whole));
  }
}

// Every prefix of a file either reads or fails with one line.
TEST(GridReader, EveryPrefix) {
  const std::string text = "\xEF\xBB\xBF# c\r\nx,\"y\"\r\n1,,3\r\n\"4\",NA,6\r\n";
  // Runs from the empty text up to and including the whole one, cutting within the byte-order
  // mark, the quotes and the CRLF pairs too.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    auto grid = fresh_grid();
    const ReadResult r = read_grid_text(text.substr(0, n), "in.csv", {}, *grid);
    if (!r.error.empty()) {
      // The first line end must be the last character, which means the message is exactly one
      // line.
      EXPECT_EQ(r.error.find('\n'), r.error.size() - 1);
    } else {
      // The text has two data rows after its comment and names, so no prefix can give more.
      EXPECT_LE(grid->nrows, 2);
    }
  }
}

TEST(GridReader, FileErrors) {
  auto grid = fresh_grid();
  EXPECT_EQ(read_grid_file("no/such/file.csv", {}, *grid).error, "Error: Cannot open 'no/such/file.csv'.\n");
  // A directory can be opened on POSIX systems, but reading from it fails, which leads to the
  // second message.
  EXPECT_EQ(read_grid_file("/", {}, *grid).error, "Error: Cannot read '/'.\n");
}

// The hint after a plain-layout read: only when the first data line (or the
// line after a line of names) holds two or more numbers.
TEST(InputLayout, GridHint) {
  struct Case {
    const char* text;
    int numbers;
    long long line;
  } cases[] = {
      {"1 2 3\n4 5 6\n", 3, 1},
      {"# c\n\n1,2\n", 2, 3},
      {"x,y\n\n1,2\n", 2, 3},
      {"1\n2\nnext\n", 1, 1},
      {"x,y\n", 0, 0},
      {"x,y\nz,w\n", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FirstRow row = first_row_numbers(c.text);
    EXPECT_EQ(row.numbers, c.numbers);
    // With no numbers found there is no line to speak of, so its value is left unchecked.
    if (c.numbers > 0) {
      EXPECT_EQ(row.line, c.line);
    }
  }
}

}  // namespace
