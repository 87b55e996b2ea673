// Whole runs of the built command against golden files.
//
// Each folder under tests/golden/ is one case:
//   cmd        the arguments, one a line (an empty line is an empty argument)
//   env        optional NAME=VALUE lines for the environment
//   in/        files copied into the empty folder the command runs in
//   expected/  stdout, status, and every file the run leaves besides in/
//
// SURFGRAM_REGEN=1 (tests/golden_switch.h) rewrites expected/ from the
// actual run; read every regenerated file before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/golden_switch.h"
#include "tests/run_binary.h"

namespace fs = std::filesystem;
using namespace surfgram::testing;

namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file_bytes(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class GoldenCase : public ::testing::Test {
 public:
  explicit GoldenCase(fs::path dir) : dir_(std::move(dir)) {}

  void TestBody() override {
    TempDir work;
    const fs::path in = dir_ / "in";
    std::vector<std::string> inputs;
    if (fs::exists(in)) {
      for (const auto& e : fs::directory_iterator(in)) {
        fs::copy(e.path(), fs::path(work.path()) / e.path().filename(), fs::copy_options::recursive);
        inputs.push_back(e.path().filename().string());
      }
    }
    RunOptions options;
    options.cwd = work.path();
    if (fs::exists(dir_ / "env")) options.env = read_lines(dir_ / "env");
    const RunResult r = run_binary(surfgram_exe(), read_lines(dir_ / "cmd"), options);

    // Files the run created or changed.
    std::vector<std::pair<std::string, std::string>> produced;
    for (const auto& name : list_files(work.path())) {
      const std::string bytes = read_file_bytes(work.file(name));
      bool unchanged_input = std::find(inputs.begin(), inputs.end(), name) != inputs.end() &&
                             bytes == read_file_bytes((in / name).string());
      if (!unchanged_input) produced.emplace_back(name, bytes);
    }

    const fs::path expected = dir_ / "expected";
    if (regenerating_golden_files()) {
      fs::remove_all(expected);
      fs::create_directories(expected);
      write_file_bytes((expected / "stdout").string(), r.out);
      write_file_bytes((expected / "status").string(), std::to_string(r.status) + "\n");
      for (const auto& [name, bytes] : produced) write_file_bytes((expected / name).string(), bytes);
      GTEST_SKIP() << "regenerated " << expected;
    }

    EXPECT_EQ(read_file_bytes((expected / "status").string()), std::to_string(r.status) + "\n");
    const std::string want_out = read_file_bytes((expected / "stdout").string());
    EXPECT_TRUE(want_out == r.out) << "standard output, " << first_difference(want_out, r.out);
    EXPECT_EQ(r.err, "");

    std::vector<std::string> want_files;
    for (const auto& name : list_files(expected.string())) {
      if (name != "stdout" && name != "status") want_files.push_back(name);
    }
    std::vector<std::string> got_files;
    for (const auto& p : produced) got_files.push_back(p.first);
    EXPECT_EQ(want_files, got_files) << "files left by the run";
    for (const auto& [name, bytes] : produced) {
      if (!fs::exists(expected / name)) continue;
      const std::string want = read_file_bytes((expected / name).string());
      EXPECT_TRUE(want == bytes) << name << ", " << first_difference(want, bytes);
    }
  }

 private:
  fs::path dir_;
};

// The same grid in the plain layout, as a spreadsheet-style CSV file and as
// an .npy file: each case above checks its run against its expected files,
// and these must be one and the same scene.
TEST(GoldenLayouts, PlainCsvAndNpyGiveTheSameScene) {
  const fs::path root = fs::path(source_dir()) / "tests" / "golden";
  const std::string plain = read_file_bytes((root / "grid_same_plain" / "expected" / "data.scn").string());
  ASSERT_FALSE(plain.empty());
  for (const char* other : {"grid_same_csv", "grid_same_npy"}) {
    const std::string scene = read_file_bytes((root / other / "expected" / "data.scn").string());
    EXPECT_TRUE(scene == plain) << other << ", " << first_difference(plain, scene);
  }
}

// x y z points in scan lines and the table of the same coordinates and
// values: one and the same scene.
TEST(GoldenLayouts, XyzPointsAndTheirTableGiveTheSameScene) {
  const fs::path root = fs::path(source_dir()) / "tests" / "golden";
  const std::string table = read_file_bytes((root / "xyz_same_csv" / "expected" / "data.scn").string());
  const std::string points = read_file_bytes((root / "xyz_scan_lines" / "expected" / "data.scn").string());
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(points == table) << first_difference(table, points);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const fs::path root = fs::path(source_dir()) / "tests" / "golden";
  std::vector<fs::path> cases;
  for (const auto& e : fs::directory_iterator(root)) {
    if (e.is_directory() && fs::exists(e.path() / "cmd")) cases.push_back(e.path());
  }
  std::sort(cases.begin(), cases.end());
  for (const auto& dir : cases) {
    ::testing::RegisterTest("Golden", dir.filename().c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [dir]() -> ::testing::Test* { return new GoldenCase(dir); });
  }
  return RUN_ALL_TESTS();
}
