// Hostile inputs and failures of the output, through the built command.
//
// Every case runs "surfgram -ni ..." in a fresh folder and states the exact
// standard output and exit status, and what the folder holds afterwards:
// after an error nothing but what was there before (no scene file, no
// temporary), after a complete run that plus the scene file.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/scene_file_name.h"
#include "tests/console_capture.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace surfgram::testing;

const std::string kGrid2x2 = "1\n2\nnext\n3\n4\n";
const std::string kTooMany = "Error: Too many rows.  Exceeds MAX_POINTS = 1000.\n";
const std::string kTooManyColumns = "Error: Too many columns.  Exceeds MAX_POINTS = 1000.\n";
const std::string kHeader = "! Real Matrix[2][2]\n";

std::string repeat(const std::string& piece, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s += piece;
  return s;
}

// The output of a complete run and of a run refused for its grid size.
std::string wrote(int rows, int columns, const std::string& scene) {
  return " (" + std::to_string(rows) + " rows x " + std::to_string(columns) + " columns)\nWrote " + scene + "\n";
}
std::string too_small(int rows, int columns) {
  return " (" + std::to_string(rows) + " rows x " + std::to_string(columns) +
         " columns)\nError: Insuffient rows or columns.\n";
}

RunResult run_in(const TempDir& dir, std::vector<std::string> args, long file_size_limit = -1) {
  args.insert(args.begin(), "-ni");
  RunOptions options;
  options.cwd = dir.path();
  options.file_size_limit = file_size_limit;
  return testing::run_binary(testing::surfgram_exe(), args, options);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// ---- The matrix file ---------------------------------------------------------

struct InputCase {
  const char* what;
  std::string bytes;
  std::string out;                     // exact standard output; status 0 exactly when it reports "Wrote"
  std::vector<std::string> args = {};  // before the file name
};

const std::string kBinary =
    "Error: 'm.txt' looks like binary data, not a matrix of numbers: matrix files are text (one value a line, or "
    "rows with -grid), .csv, .tsv, .npy or .npz.\n";

TEST(HostileInput, MatrixContents) {
  std::string all_bytes;
  for (int c = 0; c < 256; ++c) all_bytes += static_cast<char>(c);
  const std::string huge(10 << 20, 'x');
  const std::string million_digits(1000000, '7');
  std::string row999;
  for (int k = 0; k < 999; ++k) row999 += std::to_string(k % 10) + "\n";
  const std::string closed_rows = repeat("1\n2\nnext\n", 999);

  const InputCase cases[] = {
      // Binary data that fails to read is named for what it looks like,
      // never quoted; the same bytes that read well still do.
      {"all 256 byte values", all_bytes, kBinary},
      // A picture cut short: GDAL knows it, and says what is wrong.
      {"an image header", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "Error: Cannot read 'm.txt': libpng: Read Error.\n"},
      {"NUL bytes after a number", "1\n2\nnext\n3\n4\0junk\0\n"s, wrote(2, 2, "m.scn")},
      {"NUL byte starting a word",
       "1\n2\nnext\n\0"
       "3\n"s,
       kBinary},
      {"control codes in a word", "1\n2\nnext\n3\n\x01\x02\n"s, kBinary},
      {"one escape code in a text is quoted", "1\n2\nnext\n3\n\x1b[1m\n"s, "Bad float '\x1b[1m' on line 5.\n"},
      // Lines and words of any length are read whole.
      {"a 10 MB line after the value", "1 " + huge + "\n2\nnext\n3\n4\n", wrote(2, 2, "m.scn")},
      {"a 10 MB comment keeps the line numbers", "! " + huge + "\n1\n2\nnext\n3\nbad\n",
       "Bad float 'bad' on line 6.\n"},
      {"a word of a million digits overflows", million_digits + "\n",
       "Bad float '" + million_digits + "' on line 1.\n"},
      {"a million-digit fraction underflows to 0", "0." + std::string(1000000, '0') + "1\n2\nnext\n3\n4\n",
       wrote(2, 2, "m.scn")},
      {"a million-character column index", kHeader + "1 " + std::string(1000000, 'c') + " 3\n",
       "Bad integer column index '" + std::string(1000000, 'c') + "' on line 2.\n"},
      // Line ends.
      {"CRLF, plain", "1\r\n2\r\nnext\r\n3\r\n4\r\n", wrote(2, 2, "m.scn")},
      {"CRLF, indexed", "! Real Matrix[2][2]\r\n1 1 1\r\n2 1 2\r\n1 2 3\r\n2 2 4\r\n", wrote(2, 2, "m.scn")},
      {"CRLF, indexed line without its value", "! Real Matrix[2][2]\r\n1 1\r\n", "Bad float '' on line 2.\n"},
      {"lone CR: one line, one value", "1\r2\rnext\r3\r4\r", too_small(1, 0)},
      // Byte-order marks.
      {"BOM, plain", "\xEF\xBB\xBF" + kGrid2x2, wrote(2, 2, "m.scn")},
      {"BOM before the header", "\xEF\xBB\xBF" + kHeader + "1 1 1\n2 1 2\n1 2 3\n2 2 4\n", wrote(2, 2, "m.scn")},
      {"BOM on line 2 is data",
       "1\n\xEF\xBB\xBF"
       "2\n",
       "Bad float '\xEF\xBB\xBF"
       "2' on line 2.\n"},
      {"a second BOM is data",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "1\n",
       "Bad float '\xEF\xBB\xBF"
       "1' on line 1.\n"},
      // Plain layout at and beyond its limits.
      {"999 values a row", row999 + "next\n" + row999, wrote(2, 999, "m.scn")},
      {"the 1000th value of a row", row999 + "9\n", kTooMany},
      {"999 closed rows and an open one", closed_rows + "1\n2\n", wrote(1000, 2, "m.scn")},
      {"the 1000th row end", closed_rows + "1\n2\nnext\n", kTooManyColumns},
      // Indexed layout at and beyond its limits (-bar 0: axes only, so the
      // largest grid is written quickly).
      {"indices 999", kHeader + "999 999 1\n1 1 2\n", wrote(999, 999, "m.scn"), {"-bar", "0"}},
      {"row index 1000", kHeader + "1000 1 1\n", kTooMany},
      {"column index 1000", kHeader + "1 1000 1\n", kTooManyColumns},
      {"row index INT_MAX", kHeader + "2147483647 1 1\n", kTooMany},
      {"row index beyond int", kHeader + "2147483648 1 1\n", kTooMany},
      {"column index beyond int", kHeader + "1 99999999999 1\n", kTooManyColumns},
      {"row index INT_MIN", kHeader + "-2147483648 1 1\n", "Error: Row index was negative (-2147483648).\n"},
      {"row index below int", kHeader + "-99999999999 1 1\n", "Error: Row index was negative (-2147483648).\n"},
      {"column index below int", kHeader + "1 -2147483649 1\n",
       "Error: column index was negative (-2147483648).\n"},
      {"row index 0", kHeader + "1 1 1\n0 1 1\n", "Error: Row index was zero on line 3.\n"},
      {"column index 0", kHeader + "1 0 1\n", "Error: column index was zero on line 2.\n"},
      // Values at and beyond the float range.
      {"largest float", "3.4028234e38\n-3.4028234e38\nnext\n0\n1\n", wrote(2, 2, "m.scn")},
      {"beyond the float range", "1\n2\nnext\n3\n3.40282357e38\n", "Bad float '3.40282357e38' on line 5.\n"},
      {"beyond it, negative", "-3.5e38\n", "Bad float '-3.5e38' on line 1.\n"},
      {"a huge exponent", "1e99999999999999999999\n", "Bad float '1e99999999999999999999' on line 1.\n"},
      {"subnormal and underflow", "1e-45\n1e-46\nnext\n-1e-300\n0\n", wrote(2, 2, "m.scn")},
      {"inf", "1\n2\nnext\ninf\n", "Bad float 'inf' on line 4.\n"},
      {"nan is a missing value", "nan\n-NaN\nnext\n3\n4\n",
       " (2 rows x 2 columns, 2 missing values)\nWrote m.scn\n"},
      // A quote left open runs to the line end, in the grid layout's first
      // line as in any other.
      {"an open quote in the first line",
       "\"1,2\n3,4\n",
       "Error: Unclosed quote in row 1, column 1 (line 1).\n",
       {"-grid"}},
      {"an open quote among names",
       "a,\"b\n1,2\n",
       "Error: Unclosed quote in row 1, column 2 (line 1).\n",
       {"-grid"}},
      {"an open quote in a row",
       "1,2\n3,\"4\n",
       "Error: Unclosed quote in row 2, column 2 (line 2).\n",
       {"-grid"}},
      {"quoted names", "\"a\",\"b\"\n1,2\n3,4\n", wrote(2, 2, "m.scn"), {"-grid"}},
      {"an open quote in a skipped line", "\"1,2\n3,4\n5,6\n", wrote(2, 2, "m.scn"), {"-grid", "-header"}},
      // Nothing to plot.
      {"empty file", "", too_small(0, 0)},
      {"only comments and blanks", "! one\n\n   \n!two\n\t,\n", too_small(0, 0)},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("m.txt"), c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back("m.txt");
    const RunResult r = run_in(dir, args);
    const bool complete = c.out.find("\nWrote ") != std::string::npos;
    EXPECT_EQ(r.status, complete ? 0 : 1);
    EXPECT_TRUE(r.out == c.out) << "output: " << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_files(dir.path()), complete ? sorted({"m.txt", "m.scn"}) : std::vector<std::string>{"m.txt"});
    EXPECT_EQ(read_file_bytes(dir.file("m.txt")), c.bytes) << "the matrix file changed";
  }
}

// ---- The matrix file's name -------------------------------------------------------

std::string options_summary() {
  testing::ConsoleCapture console;
  print_options_summary(console.file());
  return console.text();
}

TEST(HostileInput, FileNames) {
  struct Case {
    const char* what;
    std::string name;  // the file written in the folder
    std::string arg;   // the argument naming it
    std::string out;
  };
  const std::string help = options_summary();
  const Case cases[] = {
      // A lone hyphen is standard input; the path ./- names a file "-".
      {"a file named by a hyphen", "-", "./-", wrote(2, 2, "./-.scn")},
      {"a leading hyphen", "-data.txt", "-data.txt", wrote(2, 2, "-data.scn")},
      // An argument that begins like an option is one: -h.txt prints the
      // summary and names no file. The path ./-h.txt reaches the file.
      {"a name that is an option", "-h.txt", "-h.txt", help},
      {"the same name as a path", "-h.txt", "./-h.txt", wrote(2, 2, "./-h.scn")},
      {"blanks", "my  data .txt", "my  data .txt", wrote(2, 2, "my  data .scn")},
      {"quotes", "it's \"q\".txt", "it's \"q\".txt", wrote(2, 2, "it's \"q\".scn")},
      {"command separators", "a;b|c&d>e<f.txt", "a;b|c&d>e<f.txt", wrote(2, 2, "a;b|c&d>e<f.scn")},
      {"command substitution", "$(touch pwned)`touch pwned`.txt", "$(touch pwned)`touch pwned`.txt",
       wrote(2, 2, "$(touch pwned)`touch pwned`.scn")},
      {"a newline", "new\nline.txt", "new\nline.txt", wrote(2, 2, "new\nline.scn")},
      {"a tab and globbing", "\t*?[x]~.txt", "\t*?[x]~.txt", wrote(2, 2, "\t*?[x]~.scn")},
      {"UTF-8", "\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt", wrote(2, 2, "\xC3\xA9t\xC3\xA9.scn")},
      {"bytes that are not UTF-8", "\xFF\xFE\x80.txt", "\xFF\xFE\x80.txt", wrote(2, 2, "\xFF\xFE\x80.scn")},
      {"a percent sign", "100%s%n.txt", "100%s%n.txt", wrote(2, 2, "100%s%n.scn")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file(c.name), kGrid2x2);
    const RunResult r = run_in(dir, {c.arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    std::vector<std::string> want{c.name};
    if (c.out != help) want.push_back(fs::path(scene_file_name(c.arg)).filename().string());
    EXPECT_EQ(list_files(dir.path()), sorted(want)) << "no file but the scene may appear";
  }
}

TEST(HostileInput, PathsThatAreNoMatrixFile) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("sub.d").c_str(), 0755), 0);
  RunResult r = run_in(dir, {"sub.d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: Cannot read 'sub.d'.\n");
  r = run_in(dir, {"missing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: Cannot open 'missing.txt'.\n");
  r = run_in(dir, {""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: Cannot open ''.\n");
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"sub.d"});
  EXPECT_TRUE(list_files(dir.file("sub.d")).empty());
}

// ---- Runs under changed limits or as another user ----------------------------------

// Runs the program exe as run_in does, from a forked child of the test in
// which setup() ran first, so that what setup changes (limits, the user)
// holds for the run. Empty optional when setup returned false.
template <typename Setup>
std::optional<RunResult> run_from_child(const std::string& exe, const TempDir& dir,
                                        const std::vector<std::string>& args, Setup setup) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (!setup()) ::_exit(77);
    std::vector<std::string> full{"-ni"};
    full.insert(full.end(), args.begin(), args.end());
    RunOptions options;
    options.cwd = dir.path();
    const RunResult r = testing::run_binary(exe, full, options);
    const std::string message = std::to_string(r.status) + "\n" + r.out;
    const bool ok = ::write(pipe_fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    message.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return std::nullopt;
  const std::size_t nl = message.find('\n');
  RunResult r;
  r.status = std::stoi(message.substr(0, nl));
  r.out = message.substr(nl + 1);
  return r;
}

// gcc defines __SANITIZE_ADDRESS__; clang tells through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A file without end (and without line ends) cannot be held in memory: the
// reading ends with the read error instead of the process. The run gets a
// small address space limit, which the address sanitizer's own reservations
// would not fit.
TEST(HostileInput, EndlessFile) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address space limit cannot be combined with the address sanitizer";
  TempDir dir;
  const auto r = run_from_child(testing::surfgram_exe(), dir, {"/dev/zero", "-o", "z.scn"}, [] {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 512L << 20;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(r->out, "Error: Cannot read '/dev/zero'.\n");
  EXPECT_TRUE(list_files(dir.path()).empty());
}

// A child's limit of 20 s of CPU time: a run that would loop ends by the
// limit instead of hanging the test.
bool limit_cpu_time() {
  struct rlimit limit;
  limit.rlim_cur = 20;
  limit.rlim_max = 21;
  return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

// An .npy file, version 1, of the given shape and float64 values in either
// order (the header padded to a multiple of 64 bytes).
std::string npy_file(const std::string& shape, bool fortran_order, const std::string& data) {
  std::string dict = "{'descr': '<f8', 'fortran_order': " + std::string(fortran_order ? "True" : "False") +
                     ", 'shape': " + shape + ", }";
  while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  return "\x93NUMPY\x01\x00"s + static_cast<char>(dict.size() & 0xff) + static_cast<char>(dict.size() >> 8) +
         dict + data;
}

// Shapes that cannot give a plot are refused from the header, before a value
// is read (an infinite value among them goes unseen), with the counts and
// the note that reading them would give; the largest counts a header can
// hold neither overflow nor loop. Each run gets a CPU time limit, so that a
// reader that loops ends as a failed case rather than a hung test.
TEST(HostileInput, NpyShapesWithoutAPlot) {
  const std::string one = "\0\0\0\0\0\0\xf0\x3f"s, inf = "\0\0\0\0\0\0\xf0\x7f"s;
  const std::string refused = "Error: Insuffient rows or columns.\n";
  const std::string no_rows =
      " (0 rows x 999 columns)\n (0 rows x 9223372036854775799 columns averaged in blocks of "
      "1 x 9232604641496273 to 0 x 999)\n" +
      refused;
  const std::string no_columns =
      " (1000 rows x 0 columns)\n (9223372036854775799 rows x 0 columns averaged in blocks of "
      "9223372036854776 x 1 to 1000 x 0)\n" +
      refused;
  struct Case {
    const char* what;
    std::string shape;
    bool fortran_order;
    std::string data;
    std::string out;
  } cases[] = {
      {"no rows, the most columns", "(0, 9223372036854775799)", false, "", no_rows},
      {"no rows, the most columns, Fortran order", "(0, 9223372036854775799)", true, "", no_rows},
      {"the most rows, no columns", "(9223372036854775799, 0)", false, "", no_columns},
      {"the most rows, no columns, Fortran order", "(9223372036854775799, 0)", true, "", no_columns},
      {"one row", "(1, 3)", false, one + inf + one, too_small(1, 3)},
      {"one column, Fortran order", "(3, 1)", true, one + one + inf, too_small(3, 1)},
      {"one row averaged in blocks", "(1, 5000)", false, repeat(one, 4999) + inf,
       " (1 rows x 834 columns)\n (1 rows x 5000 columns averaged in blocks of 1 x 6 to 1 x 834)\n" + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string bytes = npy_file(c.shape, c.fortran_order, c.data);
    write_file_bytes(dir.file("a.npy"), bytes);
    const auto r = run_from_child(testing::surfgram_exe(), dir, {"a.npy"}, limit_cpu_time);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"a.npy"});
    EXPECT_EQ(read_file_bytes(dir.file("a.npy")), bytes);
  }
}

// Damaged rasters that GDAL refuses: the refusal is one line, and the run
// ends (a file read under its own name once made the message loop forever).
TEST(HostileInput, DamagedRastersEndWithOneLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* starts;
  } cases[] = {
      {"cut.tif", std::string("II*\0\x08\0\0\0\x0e\0", 10), "Error: Cannot read 'cut.tif': "},
      {"cut.gif", std::string("GIF89a\x01\x00", 8), "Error: Cannot read 'cut.gif': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file_bytes(dir.file(c.name), c.bytes);
    const auto r = run_from_child(testing::surfgram_exe(), dir, {c.name}, limit_cpu_time);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 1);
    EXPECT_EQ(r->out.rfind(c.starts, 0), 0u) << r->out;
    EXPECT_EQ(std::count(r->out.begin(), r->out.end(), '\n'), 1) << r->out;
    EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{c.name});
  }
}

// A CSV line of any width is read in pieces and reduced as it streams by:
// two rows of 16 million values fit in an address space far smaller than
// one record a field would take, and an endless line is refused.
TEST(HostileInput, WideLinesInBoundedMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "an address space limit cannot be combined with the address sanitizer";
  TempDir dir;
  constexpr int kValues = 16 << 20;
  std::string row = repeat("1,", kValues - 1) + "2\n";
  write_file_bytes(dir.file("wide.csv"), row + row);
  row.clear();
  row.shrink_to_fit();
  auto limited = [] {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 256L << 20;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  };
  const auto r = run_from_child(testing::surfgram_exe(), dir, {"wide.csv"}, limited);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->out,
            " (2 rows x 999 columns)\n (2 rows x 16777216 columns averaged in blocks of 1 x 16795 to 2 x 999)\n"
            "Wrote wide.scn\n");

  const auto endless =
      run_from_child(testing::surfgram_exe(), dir, {"-grid", "/dev/zero", "-o", "z.scn"}, limited);
  ASSERT_TRUE(endless.has_value());
  EXPECT_EQ(endless->status, 1);
  EXPECT_EQ(endless->out, "Error: Cannot read '/dev/zero': a field is longer than 16 MiB (line 1).\n");
}

constexpr uid_t kNobody = 65534;

// Runs the command as the user nobody when the test runs as root (else as
// the user running it). The program is copied into dir first, so that the
// unprivileged user can execute it wherever the build lives; dir is opened
// to everyone. probe names a file the run must not be able to read: empty
// optional when it still can (privileges could not be dropped), and the
// caller skips.
std::optional<RunResult> run_unprivileged(const TempDir& dir, const std::vector<std::string>& args,
                                          const std::string& probe) {
  const std::string exe = dir.file(".surfgram");
  fs::copy_file(testing::surfgram_exe(), exe);
  ::chmod(exe.c_str(), 0755);
  ::chmod(dir.path().c_str(), 0777);
  auto r = run_from_child(exe, dir, args, [&] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return false;
    }
    return ::access(probe.c_str(), R_OK) != 0;
  });
  fs::remove(exe);
  return r;
}

#define SKIP_UNLESS_UNPRIVILEGED(result)                                          \
  if (!(result))                                                                  \
  GTEST_SKIP() << "cannot run as an unprivileged user here (root could not drop " \
                  "to uid 65534, or that user can still read the probe file)"

TEST(HostileInput, UnreadableFile) {
  TempDir dir;
  write_file_bytes(dir.file("secret.txt"), kGrid2x2);
  ::chmod(dir.file("secret.txt").c_str(), 0);
  const auto r = run_unprivileged(dir, {"secret.txt"}, dir.file("secret.txt"));
  SKIP_UNLESS_UNPRIVILEGED(r);
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(r->out, "Error: Cannot open 'secret.txt'.\n");
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"secret.txt"});
}

// ---- Failures of the output ---------------------------------------------------------

// A folder the run can read but not write: the temporary cannot be made, and
// an existing scene file there stays as it was.
TEST(OutputFailure, ReadOnlyFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
  write_file_bytes(dir.file("ro/data.txt"), kGrid2x2);
  write_file_bytes(dir.file("ro/data.scn"), "OLD SCENE\n");
  write_file_bytes(dir.file("ro/probe"), "");
  ::chmod(dir.file("ro/probe").c_str(), 0);
  ::chmod(dir.file("ro").c_str(), 0555);
  const auto r = run_unprivileged(dir, {"ro/data.txt"}, dir.file("ro/probe"));
  ::chmod(dir.file("ro").c_str(), 0755);
  SKIP_UNLESS_UNPRIVILEGED(r);
  EXPECT_EQ(r->status, 1);
  EXPECT_EQ(r->out, " (2 rows x 2 columns)\nError: Cannot create 'ro/data.scn'.\n");
  EXPECT_EQ(list_files(dir.file("ro")), sorted({"data.txt", "data.scn", "probe"}));
  EXPECT_EQ(read_file_bytes(dir.file("ro/data.scn")), "OLD SCENE\n");
}

// A scene name longer than a file name may be cannot be created, for any
// user; one that just fits is written although its temporary's name would
// not fit beside it.
TEST(OutputFailure, LongSceneNames) {
  TempDir dir;
  const std::string too_long(252, 'a');  // "aaa...a.scn" is 256 bytes
  write_file_bytes(dir.file(too_long), kGrid2x2);
  RunResult r = run_in(dir, {too_long});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " (2 rows x 2 columns)\nError: Cannot create '" + too_long + ".scn'.\n");
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{too_long});
  fs::remove(dir.file(too_long));

  const std::string fits = std::string(251, 'b') + ".txt";  // its scene name is 255 bytes
  const std::string scene = std::string(251, 'b') + ".scn";
  write_file_bytes(dir.file(fits), kGrid2x2);
  r = run_in(dir, {fits});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, wrote(2, 2, scene));
  EXPECT_EQ(list_files(dir.path()), sorted({fits, scene}));
}

// Writing fails for real: the child runs under a file size limit with
// SIGXFSZ ignored, so a write fails with EFBIG after the first bytes, at the
// start, or at the very last byte.
TEST(OutputFailure, WriteFailsMidway) {
  std::string matrix;
  for (int i = 0; i < 20; ++i) matrix += repeat(std::to_string(i) + "\n", 20) + "next\n";
  long full_size = 0;
  {
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), matrix);
    ASSERT_EQ(run_in(dir, {"data.txt"}).status, 0);
    full_size = static_cast<long>(fs::file_size(dir.file("data.scn")));
    ASSERT_GT(full_size, 8192);
  }
  for (long limit : {0L, 4096L, full_size - 1}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), matrix);
    write_file_bytes(dir.file("data.scn"), "OLD SCENE\n");
    const RunResult r = run_in(dir, {"data.txt"}, limit);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " (20 rows x 20 columns)\nError: Cannot write 'data.scn'.\n");
    EXPECT_EQ(list_files(dir.path()), sorted({"data.txt", "data.scn"}));
    EXPECT_EQ(read_file_bytes(dir.file("data.scn")), "OLD SCENE\n");
  }
  // The same limit a byte higher lets the run through.
  TempDir dir;
  write_file_bytes(dir.file("data.txt"), matrix);
  EXPECT_EQ(run_in(dir, {"data.txt"}, full_size).status, 0);
  EXPECT_EQ(static_cast<long>(fs::file_size(dir.file("data.scn"))), full_size);
}

// Standard output cannot be written (a full device): every run fails with
// status 1 and says so on standard error, and a scene file already renamed
// into place stays, whole.
TEST(OutputFailure, StandardOutputFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir reference;
  write_file_bytes(reference.file("data.txt"), kGrid2x2);
  ASSERT_EQ(run_in(reference, {"data.txt"}).status, 0);
  const std::string scene = read_file_bytes(reference.file("data.scn"));

  const struct {
    const char* what;
    std::vector<std::string> args;
    bool writes_scene;
  } cases[] = {
      {"a complete run", {"-ni", "data.txt"}, true},
      {"help alone", {"-h"}, false},
      {"the version", {"--version"}, false},
      {"a usage error", {"-bar"}, false},
      {"a missing matrix file", {"-ni", "none.txt"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), kGrid2x2);
    RunOptions options;
    options.cwd = dir.path();
    options.stdout_path = "/dev/full";
    const RunResult r = testing::run_binary(testing::surfgram_exe(), c.args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Cannot write the messages to standard output.\n");
    if (c.writes_scene) {
      EXPECT_EQ(list_files(dir.path()), sorted({"data.txt", "data.scn"}));
      EXPECT_TRUE(read_file_bytes(dir.file("data.scn")) == scene);
    } else {
      EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"data.txt"});
    }
  }
}

// The scene name is a symbolic link: the link is replaced by the new file
// and whatever it pointed to is left alone; when it points to the matrix
// file, the run is refused before anything is created.
TEST(OutputFailure, SceneNameIsASymbolicLink) {
  {
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), kGrid2x2);
    write_file_bytes(dir.file("target"), "KEEP\n");
    fs::create_symlink("target", dir.file("data.scn"));
    fs::create_symlink("nowhere", dir.file("other.scn"));
    write_file_bytes(dir.file("other.txt"), kGrid2x2);
    EXPECT_EQ(run_in(dir, {"data.txt"}).out, wrote(2, 2, "data.scn"));
    EXPECT_EQ(run_in(dir, {"other.txt"}).out, wrote(2, 2, "other.scn"));
    EXPECT_EQ(read_file_bytes(dir.file("target")), "KEEP\n");
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("data.scn"))));
    EXPECT_EQ(read_file_bytes(dir.file("data.scn")).rfind("<set_camera>\n", 0), 0u);
    EXPECT_EQ(list_files(dir.path()), sorted({"data.txt", "data.scn", "other.txt", "other.scn", "target"}));
  }
  {
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), kGrid2x2);
    fs::create_symlink("data.txt", dir.file("data.scn"));
    const RunResult r = run_in(dir, {"data.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " (2 rows x 2 columns)\nError: Scene file 'data.scn' would replace the matrix file.\n");
    EXPECT_EQ(read_file_bytes(dir.file("data.txt")), kGrid2x2);
    EXPECT_TRUE(fs::is_symlink(dir.file("data.scn")));
    EXPECT_EQ(list_files(dir.path()), sorted({"data.txt", "data.scn"}));
  }
}

// Other ways for the scene name to name the matrix file itself, and a scene
// name taken by a folder.
TEST(OutputFailure, SceneNameTaken) {
  struct Case {
    const char* what;
    std::string arg;
    std::string out;
  };
  const std::string refused = " (2 rows x 2 columns)\nError: Scene file '";
  const Case cases[] = {
      {"the input itself", "data.scn", refused + "data.scn' would replace the matrix file.\n"},
      {"through a path", "./sub/../data.scn", refused + "./sub/../data.scn' would replace the matrix file.\n"},
      {"a hard link", "linked", refused + "linked.scn' would replace the matrix file.\n"},
      {"a folder", "folder.txt", " (2 rows x 2 columns)\nError: Cannot write 'folder.scn'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.scn"), kGrid2x2);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::link(dir.file("data.scn").c_str(), dir.file("linked").c_str()), 0);
    ASSERT_EQ(::link(dir.file("data.scn").c_str(), dir.file("linked.scn").c_str()), 0);
    write_file_bytes(dir.file("folder.txt"), kGrid2x2);
    ASSERT_EQ(::mkdir(dir.file("folder.scn").c_str(), 0755), 0);
    write_file_bytes(dir.file("folder.scn/inside"), "KEEP\n");
    const auto before = list_files(dir.path());

    const RunResult r = run_in(dir, {c.arg});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(list_files(dir.path()), before);
    EXPECT_EQ(read_file_bytes(dir.file("data.scn")), kGrid2x2);
    EXPECT_EQ(list_files(dir.file("folder.scn")), std::vector<std::string>{"inside"});
    EXPECT_EQ(read_file_bytes(dir.file("folder.scn/inside")), "KEEP\n");
  }
}

// A complete run replaces an existing scene file as a whole.
TEST(OutputFailure, ExistingSceneIsReplacedWhole) {
  TempDir dir;
  write_file_bytes(dir.file("data.txt"), kGrid2x2);
  ASSERT_EQ(run_in(dir, {"data.txt"}).status, 0);
  const std::string fresh = read_file_bytes(dir.file("data.scn"));
  write_file_bytes(dir.file("data.scn"), fresh + std::string(100000, 'x'));
  EXPECT_EQ(run_in(dir, {"data.txt"}).out, wrote(2, 2, "data.scn"));
  EXPECT_EQ(read_file_bytes(dir.file("data.scn")), fresh);
  EXPECT_EQ(list_files(dir.path()), sorted({"data.txt", "data.scn"}));
}

}  // namespace
}  // namespace surfgram
