// The forms input comes in besides a plain file: gzip compression of every
// layout, .npz archives, standard input and pipes with -o; and files of
// other kinds, named for what they look like.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "surfgram/input_reader.h"
#include "tests/gzip_bytes.h"
#include "tests/run_binary.h"

using namespace surfgram;
using namespace std::string_literals;
namespace st = surfgram::testing;
using st::gzip;
using st::list_files;
using st::read_file_bytes;
using st::RunOptions;
using st::RunResult;
using st::TempDir;
using st::write_file_bytes;

namespace {

// Reads an example's raw bytes from the source tree, so a test can write them under another name
// or feed them to standard input. Nothing is converted, which matters for the .npy examples.
std::string example(const std::string& name) { return read_file_bytes(st::source_dir() + "/examples/" + name); }
std::string fixture(const std::string& name) {
  return read_file_bytes(st::source_dir() + "/tests/inputs/" + name);
}

// Runs the built command inside dir, with -ni ahead of the caller's arguments. Since dir is the
// working folder, names stay relative: the tool prints 'd.csv' and not a temporary path, and
// output from two different folders can be compared as it is. args is taken by value because the
// insertion changes it.
RunResult run(const TempDir& dir, std::vector<std::string> args, const std::string& stdin_text = {}) {
  args.insert(args.begin(), "-ni");
  RunOptions options;
  options.cwd = dir.path();
  options.stdin_text = stdin_text;
  return st::run_binary(st::surfgram_exe(), args, options);
}

// ---- The same plot from every form of the same data -------------------------------

struct SameScene {
  // Names the case in a failure, since many cases share the same file names.
  const char* what;
  std::string plain_name, plain_bytes;  // the file as it is
  std::string name, bytes;              // the same data in another form ("-": on standard input)
  // Goes only to the run on the other form; the plain run gets none. So an option here has to
  // supply what the plain name settles by its ending: hills.csv piped in has no name, and -grid
  // stands in for .csv.
  std::vector<std::string> options = {};
};

// x y z points on a lattice of 3 x 2, one of them missing.
const std::string kScan = "0 0 1\n1 0 2\n2 0 3\n\n0 1 3\n1 1 4\n2 1 nan\n";

// Each case runs the command twice, in two folders, and compares status, printed text and scene.
// The plain file's run is the reference, so this test proves that the forms agree, not that the
// scene itself is right.
TEST(InputForms, EveryFormGivesTheSceneOfThePlainFile) {
  const std::string heat = example("heat.txt"), indexed = example("wave-indexed.txt"),
                    hills = example("hills.csv"), npy = example("hills.npy"), npz = fixture("arrays-deflated.npz"),
                    several = fixture("arrays.npz"), heights = fixture("heights.npy");
  std::string tall;
  // Builds 1500 lines of three columns, past the 1000 rows that the last case is about. Line i = 8
  // is "1,3,1". The first two columns repeat after 35 lines, as 7 and 5 have no common factor.
  for (int i = 0; i < 1500; ++i) tall += std::to_string(i % 7) + "," + std::to_string(i % 5) + ",1\n";
  const SameScene cases[] = {
      // gzip of each layout, chosen by the name before .gz
      {"plain layout", "d.txt", heat, "d.txt.gz", gzip(heat)},
      {"indexed layout", "d.txt", indexed, "d.txt.gz", gzip(indexed)},
      {"CSV", "d.csv", hills, "d.csv.gz", gzip(hills)},
      {"CSV in upper case", "d.csv", hills, "d.CSV.GZ", gzip(hills)},
      {".npy", "d.npy", npy, "d.npy.gz", gzip(npy)},
      {".npz", "d.npz", npz, "d.npz.gz", gzip(npz)},
      {"x y z points", "d.xyz", kScan, "d.xyz.gz", gzip(kScan)},
      // told by what the file holds, not by its name
      {"gzip without .gz", "d.csv", hills, "d.csv", gzip(hills)},
      {"two gzip members, as cat joins them", "d.csv", hills, "d.csv.gz",
       gzip(hills.substr(0, 1000)) + gzip(hills.substr(1000))},
      {".npy under another name", "d.npy", npy, "d.dat", npy},
      {".npy, gzip-compressed, under another name", "d.npy", npy, "d.gz", gzip(npy)},
      {".npz under another name", "d.npz", npz, "d.zip", npz},
      {"the array -array names", "d.npy", heights, "d.npz", several, {"-array", "heights"}},
      {"a deflated .npz archive", "d.npy", heights, "d.npz", npz},
      {"-array names the member too", "d.npy", heights, "d.npz", several, {"-array", "heights.npy"}},
      // standard input
      {"plain text on standard input", "d.txt", heat, "-", heat},
      {"CSV on standard input", "d.csv", hills, "-", hills, {"-grid"}},
      {"gzip-compressed CSV on standard input", "d.csv", hills, "-", gzip(hills), {"-grid"}},
      {".npy on standard input", "d.npy", npy, "-", npy},
      {"x y z points on standard input", "d.xyz", kScan, "-", gzip(kScan), {"-xyz"}},
      {"gzip-compressed .npy on standard input", "d.npy", npy, "-", gzip(npy)},
      // read twice, or from its end: a pipe is kept in a file of no name first
      {".npz on standard input", "d.npz", npz, "-", npz},
      {"CSV of more than 1000 rows on standard input", "d.csv", tall, "-", tall, {"-grid"}},
  };
  for (const SameScene& c : cases) {
    SCOPED_TRACE(c.what);
    // Separate folders are needed because both runs write d.scn, and in some cases both inputs
    // have the same name, as with the gzip bytes stored as d.csv.
    TempDir plain, other;
    write_file_bytes(plain.file(c.plain_name), c.plain_bytes);
    // "-" is passed to the tool as it stands while the bytes go to standard input, so no input
    // file exists in that folder.
    const bool piped = c.name == "-";
    if (!piped) write_file_bytes(other.file(c.name), c.bytes);
    std::vector<std::string> args = c.options;
    // The reference run. It takes the name alone, so the layout comes from the ending or the
    // content of the plain file.
    const RunResult want = run(plain, {c.plain_name, "-o", "d.scn"});
    // The case's options come first, then the input and -o, giving for example: -array heights
    // d.npz -o d.scn.
    args.insert(args.end(), {c.name, "-o", "d.scn"});
    const RunResult got = run(other, args, piped ? c.bytes : std::string());
    // Stops the whole test when the reference run fails, as there is then no scene to measure the
    // other form against.
    ASSERT_EQ(want.status, 0) << want.out;
    EXPECT_EQ(got.status, 0);
    // The printed text has to match even where the inputs are named differently, such as d.csv and
    // d.csv.gz, so a message that quoted the input's name would fail here.
    EXPECT_EQ(got.out, want.out);
    // Compared inside EXPECT_TRUE so that a mismatch prints one short line; EXPECT_EQ would print
    // both scenes in full.
    EXPECT_TRUE(read_file_bytes(other.file("d.scn")) == read_file_bytes(plain.file("d.scn")))
        << "the scenes differ";
  }
}

// A gzip-compressed file writes the scene named for what it holds.
TEST(InputForms, CompressedFileNamesTheSceneWithoutGz) {
  TempDir dir;
  write_file_bytes(dir.file("hills.csv.gz"), gzip(example("hills.csv")));
  // Without -o the tool derives the scene's name itself: hills.csv.gz loses .gz, then .csv, and
  // becomes hills.scn.
  const RunResult r = run(dir, {"hills.csv.gz"});
  EXPECT_EQ(r.status, 0);
  // The complete listing also rules out a hills.csv.scn and an unpacked copy left beside the
  // input.
  EXPECT_EQ(list_files(dir.path()), (std::vector<std::string>{"hills.csv.gz", "hills.scn"}));
}

// ---- What cannot be read, in one line each -------------------------------------------

struct Refused {
  const char* what;
  std::string name, bytes;  // the file written ("-": on standard input; "": none)
  // The whole command line after -ni, input name included, unlike the options of SameScene, to
  // which the test adds the name and -o.
  std::vector<std::string> args;
  // The exact standard output. Errors are printed there too, after any lines already written: the
  // case where -o names the input expects the matrix size and the header note before its error.
  std::string out;
};

TEST(InputForms, RefusedInOneLine) {
  const std::string hills = example("hills.csv"), npz = fixture("arrays.npz");
  std::string damaged = gzip(hills);
  // Flips four bits of the middle byte. XOR with a nonzero value is certain to change it, and the
  // middle lies between the gzip header and trailer, so the file is still recognised as gzip and
  // fails only while being unpacked.
  damaged[damaged.size() / 2] ^= 0x55;
  // How messages list the contents of arrays.npz. The 1-D array x is listed as well, though the
  // error about several arrays counts only the two that can be plotted.
  const std::string kHeights = "heights: 3 x 4, twice: 3 x 4, x: a 1-D array";
  const Refused cases[] = {
      // The scene's name: from -o when there is no file to put it beside.
      {"standard input without -o",
       "-",
       hills,
       {"-"},
       "Error: Standard input has no folder for the scene: name the scene file with -o FILE.scn.\n"},
      {"-o without a name", "d.txt", hills, {"d.txt", "-o"}, "Missing scene file name after -o.\n"},
      {"-o naming the input",
       "d.csv",
       hills,
       {"d.csv", "-o", "d.csv"},
       " (24 rows x 32 columns)\n (line 1, the numbers 0 to 31, taken as column names; -noheader reads it as "
       "data)\nError: Scene file 'd.csv' would replace the matrix file.\n"},
      // Damaged compression.
      {"gzip cut short",
       "d.csv.gz",
       gzip(hills).substr(0, 300),
       {"d.csv.gz"},
       "Error: Cannot read 'd.csv.gz': the compressed data ends early.\n"},
      {"damaged gzip",
       "d.csv.gz",
       damaged,
       {"d.csv.gz"},
       "Error: Cannot read 'd.csv.gz': the compressed data is damaged.\n"},
      {"gzip magic alone",
       "d.txt",
       "\x1f\x8b",
       {"d.txt"},
       "Error: Cannot read 'd.txt': the compressed data ends early.\n"},
      {"gzip cut short on standard input",
       "-",
       gzip(example("heat.txt")).substr(0, 100),
       {"-", "-o", "d.scn"},
       "Error: Cannot read '/dev/stdin': the compressed data ends early.\n"},
      // .npz archives.
      {"several 2-D arrays",
       "d.npz",
       npz,
       {"d.npz"},
       "Error: 'd.npz' holds 2 arrays to plot (" + kHeights + "): choose one with -array NAME.\n"},
      {"-array naming none",
       "d.npz",
       npz,
       {"-array", "z", "d.npz"},
       "Error: 'd.npz' holds no array 'z' (it holds " + kHeights + ").\n"},
      {"-array naming a 1-D array",
       "d.npz",
       npz,
       {"-array", "x", "d.npz"},
       "Error: Cannot read 'd.npz/x.npy': a 1-D array (only 2-D arrays can be plotted).\n"},
      {"-array for another layout",
       "d.csv",
       hills,
       {"-array", "x", "d.csv"},
       "Error: -array chooses an array of a .npz archive; 'd.csv' is none.\n"},
      {"an archive cut short",
       "d.npz",
       npz.substr(0, 500),
       {"d.npz"},
       "Error: Cannot read 'd.npz': the zip archive is cut short (its table of contents is missing).\n"},
      {"an archive cut inside an array",
       "d.npz",
       npz.substr(0, 200) + npz.substr(npz.size() - 300),
       {"-array", "twice", "d.npz"},
       "Error: Cannot read 'd.npz': the zip archive is damaged.\n"},
      {"a .npz file that is no archive",
       "d.npz",
       hills,
       {"d.npz"},
       "Error: Cannot read 'd.npz': not a zip archive, as a .npz file is.\n"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const bool piped = c.name == "-";
    if (!piped) write_file_bytes(dir.file(c.name), c.bytes);
    // Taken after the input is written and before the run, so one comparison serves both kinds of
    // case: the folder holds one file, or nothing when the input is piped.
    const std::vector<std::string> before = list_files(dir.path());
    const RunResult r = run(dir, c.args, piped ? c.bytes : std::string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    // A refused run may leave neither a scene nor a partly written file.
    EXPECT_EQ(list_files(dir.path()), before) << "nothing is written";
  }
}

// A pipe or a device is read once, and the scene never goes beside it.
TEST(InputForms, PipesNeedASceneName) {
  TempDir dir;
  // Nobody opens the writing end of this FIFO, and an ordinary open for reading would wait for a
  // writer. The refusal therefore has to come from the kind of file, before it is opened;
  // otherwise the test would hang.
  ASSERT_EQ(::mkfifo(dir.file("data.txt").c_str(), 0600), 0);
  RunResult r = run(dir, {"data.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "Error: 'data.txt' is no regular file, and the scene does not go beside it: name the scene file with -o "
      "FILE.scn.\n");
  r = run(dir, {"/dev/null"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "Error: '/dev/null' is no regular file, and the scene does not go beside it: name the scene file with -o "
      "FILE.scn.\n");
  // With a scene name the device is accepted and read. It yields no bytes, so the run gets as far
  // as the size check and fails there with 0 rows and 0 columns.
  r = run(dir, {"/dev/null", "-o", "d.scn"});
  EXPECT_EQ(r.out, " (0 rows x 0 columns)\nError: Insuffient rows or columns.\n");
  // After all three runs only the FIFO remains. The last run named d.scn but failed before
  // creating it.
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"data.txt"});
}

// Standard input redirected from the scene file itself is protected as a
// named matrix file is.
TEST(InputForms, StandardInputIsProtectedToo) {
  TempDir dir;
  // A valid matrix of 2 x 2, with "next" between the rows, stored under the scene's name. Reading
  // succeeds, so only the check on the scene file can stop the run.
  write_file_bytes(dir.file("d.scn"), "1\n2\nnext\n3\n4\n");
  RunOptions options;
  options.cwd = dir.path();
  // A shell is needed here because the redirection must make d.scn itself the standard input; text
  // passed through the run helper would not be tied to that file. With -c, the argument after the
  // command text becomes $0, so the tool's path reaches exec without having to be quoted into that
  // text.
  const RunResult r =
      st::run_binary("/bin/sh", {"-c", "exec \"$0\" -ni - -o d.scn < d.scn", st::surfgram_exe()}, options);
  EXPECT_EQ(r.status, 1);
  // The size line comes first: the matrix is read completely, and the refusal falls between
  // reading and writing.
  EXPECT_EQ(r.out, " (2 rows x 2 columns)\nError: Scene file 'd.scn' would replace the matrix file.\n");
  // Opening the scene for writing would have emptied the file, so unchanged bytes show that it was
  // never opened that way.
  EXPECT_EQ(read_file_bytes(dir.file("d.scn")), "1\n2\nnext\n3\n4\n");
}

// ---- Files of other kinds ---------------------------------------------------------

TEST(InputForms, OtherKindsOfFileAreNamedNotQuoted) {
  // The endings shared by several expected messages. Each gives advice that fits the kind of file,
  // so a change of wording in the reader has to be made here as well.
  const std::string values = "save the values to plot as CSV or as a NumPy .npy file, and plot that.\n";
  const std::string raster =
      "with the GDAL library installed it is read as a raster; else save the values to plot as CSV or as a "
      "NumPy .npy file, and plot that.\n";
  const std::string binary =
      "looks like binary data, not a matrix of numbers: matrix files are text (one value a line, or rows with "
      "-grid), .csv, .tsv, .npy or .npz.\n";
  // Files that no reader takes: rasters that GDAL reads are not among them,
  // but compressed ones, and those a name gives to another layout, are.
  const struct Case {
    // Often an ending that would choose a layout, such as d.csv over an HDF5 signature: the
    // content has to win over the name in the message.
    const char* name;
    // The s suffix keeps the zero bytes inside a literal; without it the string would end at the
    // first one. Some literals are split after a hex escape because the escape would otherwise
    // take in the next character: in "\x7f" followed by "ELF", the E is a hex digit too.
    std::string bytes;
    // The message as it reads for the bare name. The check of the file on disk puts the full path
    // in its place.
    std::string error;
  } cases[] = {
      {"dem.tif.gz", gzip("II*\0\x08\0\0\0\x0e\0"s),
       "Error: 'dem.tif.gz' looks like a TIFF image (gzip-compressed), not a matrix of numbers: decompress it "
       "first, and it is read as a raster.\n"},
      {"d.csv", "\x89HDF\r\n\x1a\n\0\0"s,
       "Error: 'd.csv' looks like an HDF5 (or NetCDF-4) file, not a matrix of numbers: " + raster},
      {"d.npy", "CDF\x01\0\0\0\0"s, "Error: 'd.npy' looks like a NetCDF file, not a matrix of numbers: " + raster},
      {"d.npz", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s,
       "Error: 'd.npz' looks like a PNG image, not a matrix of numbers: " + raster},
      {"d.pdf", "%PDF-1.4\n%\xe2\xe3\n"s,
       "Error: 'd.pdf' looks like a PDF document, not a matrix of numbers: " + values},
      {"d.xls", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0"s,
       "Error: 'd.xls' looks like an Office document, not a matrix of numbers: save the sheet as CSV, and plot "
       "that.\n"},
      {"d.scn.txt", "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n",
       "Error: 'd.scn.txt' looks like a scene file (what surfgram writes), not a matrix of numbers: show it with "
       "scenevu.\n"},
      {"d.txt.xz",
       "\xfd"
       "7zXZ\0\0"s,
       "Error: 'd.txt.xz' looks like xz-compressed data, not a matrix of numbers: decompress it first "
       "(gzip-compressed files are read as they are).\n"},
      {"d.zip", "PK\x03\x04"s + std::string(40, '\0') + "PK\x05\x06" + std::string(18, '\0'),
       "Error: 'd.zip' is a zip archive that holds no .npy array: unpack the matrix file from it, or save the "
       "array with numpy.savez.\n"},
      {"program",
       "\x7f"
       "ELF\x02\x01\x01\0"s,
       "Error: 'program' looks like a program, not a matrix of numbers: name the matrix file.\n"},
      {"d.bin", "\x01\x02\x03\x04\x05\x06"s, "Error: 'd.bin' " + binary},
      {"d.csv", "1,2\x01\x02\x03\n3,4\n"s, "Error: 'd.csv' " + binary},
  };
  for (const Case& c : cases) {
    // Two cases are both named d.csv, so the trace adds the expected error to tell them apart.
    SCOPED_TRACE(c.name + " "s + c.error);
    TempDir dir;
    write_file_bytes(dir.file(c.name), c.bytes);
    auto from_file = std::make_unique<Grid>();
    auto from_bytes = std::make_unique<Grid>();
    // Calls the reader directly, without the command, once for the file and once for its bytes.
    // Each read gets its own new Grid, so neither can see what the other left.
    const ReadResult a = read_input(dir.file(c.name), {}, *from_file);
    // Swaps the bare name for the full path. The search finds the quote that closes the name: from
    // "Error: 'd.pdf' looks like" it keeps "' looks like" and the rest, and the path goes in
    // front. This holds as long as no name in the table contains a quote followed by a blank.
    EXPECT_EQ(a.error, "Error: '" + dir.file(c.name) + c.error.substr(c.error.find("' ")));
    // The advice is already part of the error, so no separate hint may repeat it.
    EXPECT_EQ(a.hint, "");
    // Here the name is only a label for the bytes, and the message has to quote it exactly as
    // given.
    const ReadResult b = read_input_bytes(c.bytes, c.name, {}, *from_bytes);
    EXPECT_EQ(b.error, c.error);
  }
}

}  // namespace
