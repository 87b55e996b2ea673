// The one entry to reading: the layout a name or -grid chooses, and the
// bytes of a file in memory read as the file.
#include "surfgram/input_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/gzip_bytes.h"
#include "tests/run_binary.h"

using namespace surfgram;

namespace {

// The test writes none of these files, so the name and the options have to decide, and kMatrix is
// what remains when neither does. The last ending counts, once a final .gz is taken off:
// data.csv.gz is a grid, data.csv.txt is not, and data.gz has no ending left.
TEST(InputLayout, ChosenByNameOrOption) {
  struct Case {
    const char* path;
    // Stands for -grid. It turns data.txt into a grid but gives way to a name with a layout of its
    // own: data.NPY, scan.XYZ and data.NPZ keep theirs.
    bool grid;
    InputLayout layout;
    // Stands for -xyz, which is stronger than the name: scan.csv is read as points. The default
    // lets the other rows leave it out.
    bool xyz = false;
  } cases[] = {
      {"data.txt", false, InputLayout::kMatrix},     {"data.csv", false, InputLayout::kGrid},
      {"DATA.CSV", false, InputLayout::kGrid},       {"a/b.Tsv", false, InputLayout::kGrid},
      {"data.txt", true, InputLayout::kGrid},        {"data.npy", false, InputLayout::kNpy},
      {"data.NPY", true, InputLayout::kNpy},         {"csv", false, InputLayout::kMatrix},
      {"data.csv.txt", false, InputLayout::kMatrix}, {"scan.xyz", false, InputLayout::kXyz},
      {"scan.XYZ", true, InputLayout::kXyz},         {"scan.txt", false, InputLayout::kXyz, true},
      {"scan.csv", false, InputLayout::kXyz, true},  {"data.npz", false, InputLayout::kNpz},
      {"data.NPZ", true, InputLayout::kNpz},         {"data.csv.gz", false, InputLayout::kGrid},
      {"data.npy.GZ", false, InputLayout::kNpy},     {"data.gz", false, InputLayout::kMatrix},
      {"data.gz.csv", false, InputLayout::kGrid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReadOptions options;
    options.grid = c.grid;
    options.xyz = c.xyz;
    EXPECT_EQ(choose_layout(c.path, options), c.layout);
  }
}

// Files no name or option chooses a layout for: scan lines of x y z points
// by their content, whatever their names; the other layouts as before.
TEST(InputLayout, XyzScanLinesChosenByContent) {
  // The cases vary one small set of points. Two scan lines of equal length with a blank line
  // between them are taken as points; without the blank line, or with the second scan line one
  // point short, the file stays a matrix. The .csv ending settles the layout before the content
  // counts.
  surfgram::testing::TempDir dir;
  struct Case {
    const char* name;
    const char* text;
    InputLayout layout;
  } cases[] = {
      {"scan.dat", "0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n", InputLayout::kXyz},
      {"scan.csv", "0 0 1\n1 0 1\n\n0 1 1\n1 1 1\n", InputLayout::kGrid},
      {"rows.dat", "0 0 1\n1 0 1\n0 1 1\n1 1 1\n", InputLayout::kMatrix},
      {"rows.dat", "0 0 1\n1 0 1\n\n0 1 1\n", InputLayout::kMatrix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Two cases share the name rows.dat, so the second replaces the first; the trace shows the
    // text because the name would not tell them apart.
    surfgram::testing::write_file_bytes(dir.file(c.name), c.text);
    EXPECT_EQ(choose_layout(dir.file(c.name), {}), c.layout);
    auto grid = std::make_unique<Grid>();
    const ReadResult by_bytes = read_input_bytes(c.text, c.name, {}, *grid);
    // The result does not carry the layout, so it is inferred from the first note. Comparing two
    // booleans checks both directions: points must have the note, and other layouts must not. The
    // test for empty notes guards the access to notes[0].
    EXPECT_EQ(!by_bytes.notes.empty() && by_bytes.notes[0].starts_with(" (x y z points on"),
              c.layout == InputLayout::kXyz);
  }
}

// The bytes of a file read from memory as the file itself, in each layout:
// the same grid, notes, error and hint.
TEST(InputLayout, BytesInMemoryReadAsTheFile) {
  surfgram::testing::TempDir dir;
  surfgram::testing::write_file_bytes(dir.file("rows.txt"), "1 2 3\n4 5 6\n");
  surfgram::testing::write_file_bytes(dir.file("scan.dat"), "0 0 1\n1 0 2\n\n0 1 3\n1 1 4\n");
  // Points of a 2 x 2 lattice under a .csv name. No option asks for points, so the name chooses
  // the grid layout.
  surfgram::testing::write_file_bytes(dir.file("three.csv"), "0,0,1\n1,0,2\n0,1,3\n1,1,4\n");
  std::vector<std::string> paths = {surfgram::testing::source_dir() + "/examples/heat.txt",
                                    surfgram::testing::source_dir() + "/examples/hills.csv",
                                    surfgram::testing::source_dir() + "/examples/hills.npy",
                                    surfgram::testing::source_dir() + "/examples/wave-indexed.txt",
                                    surfgram::testing::source_dir() + "/tests/inputs/arrays-deflated.npz",
                                    surfgram::testing::source_dir() + "/tests/inputs/arrays.npz",
                                    dir.file("rows.txt"),
                                    dir.file("scan.dat"),
                                    dir.file("three.csv")};
  // The same files gzip-compressed.
  for (std::size_t k = 0, n = paths.size(); k < n; ++k) {
    // The index keeps the names distinct, and the old ending stays in front of .gz, where it still
    // chooses the layout: path 1 becomes 1hills.csv.gz.
    const std::string gz = dir.file(std::to_string(k) + paths[k].substr(paths[k].rfind('/') + 1) + ".gz");
    surfgram::testing::write_file_bytes(gz, surfgram::testing::gzip(surfgram::testing::read_file_bytes(paths[k])));
    // The list grows while it is walked. n was fixed at 9 beforehand, so the added files are not
    // compressed again and the loop ends.
    paths.push_back(gz);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto from_file = std::make_unique<Grid>();
    auto from_bytes = std::make_unique<Grid>();
    const ReadResult a = read_input(path, {}, *from_file);
    // Gets the same path as its name, so that messages quoting the file can be equal word for
    // word.
    const ReadResult b = read_input_bytes(surfgram::testing::read_file_bytes(path), path, {}, *from_bytes);
    // Success is not required: an input that is refused has to be refused in the same words both
    // ways.
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.hint, b.hint);
    // The sizes must agree before the loops, which index both grids by the size of the first.
    ASSERT_EQ(from_file->nrows, from_bytes->nrows);
    ASSERT_EQ(from_file->ncols, from_bytes->ncols);
    // Values are compared by their bits, because a missing value stored as NaN is unequal to
    // itself and would fail an ordinary comparison.
    for (int i = 0; i < from_file->nrows; ++i)
      for (int j = 0; j < from_file->ncols; ++j)
        EXPECT_EQ(std::memcmp(&from_file->matrix[i][j], &from_bytes->matrix[i][j], sizeof(float)), 0);
  }
}

}  // namespace
