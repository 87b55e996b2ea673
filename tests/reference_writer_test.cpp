// The command against the plain reference writer (bench/reference_writer.cpp,
// one fprintf call per element, no code shared but the matrix reader), byte
// for byte, in each of the five modes. The grid of 300 x 300 varied values
// gives scene files of many output buffers each, so every line the fast
// writers reserve is cut at buffer ends many times over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/run_binary.h"

namespace surfgram::testing {
namespace {

constexpr int kSize = 300;

// A smooth surface with deterministic noise, one value a line and each row
// closed by "next" (the plain layout). The values take from one to seven
// significant digits, both signs and a wide range of magnitudes.
std::string matrix_text() {
  std::string text;
  unsigned state = 12345;
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      state = state * 1103515245u + 12345u;
      const double noise = static_cast<double>(state >> 16 & 0x7fff) / 0x7fff - 0.5;
      const double v = 40 * std::sin(i * 0.05) * std::cos(j * 0.07) + noise;
      char number[32];
      std::snprintf(number, sizeof number, "%.*g\n", 1 + (i + j) % 7, v);
      text += number;
    }
    if (i + 1 < kSize) text += "next\n";
  }
  return text;
}

class ReferenceWriterTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ReferenceWriterTest, SameSceneFileAsTheReferenceWriter) {
  const std::vector<std::string>& mode = GetParam();
  TempDir dir;
  write_file_bytes(dir.file("data.txt"), matrix_text());
  RunOptions options;
  options.cwd = dir.path();

  std::vector<std::string> args{"-ni"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.push_back("data.txt");
  const RunResult run = run_binary(surfgram_exe(), args, options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  std::vector<std::string> reference_args{"reference.scn", "data.txt"};
  reference_args.insert(reference_args.end(), mode.begin(), mode.end());
  const RunResult reference = run_binary(REFERENCE_EXE, reference_args, options);
  ASSERT_EQ(reference.status, 0) << reference.out << reference.err;

  const std::string want = read_file_bytes(dir.file("reference.scn"));
  const std::string got = read_file_bytes(dir.file("data.scn"));
  // Many buffers' worth: 1 MB each.
  EXPECT_GT(got.size(), 8u << 20);
  EXPECT_TRUE(want == got) << first_difference(want, got);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReferenceWriterTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-wireframe"},
                                           std::vector<std::string>{"-surfaceplot"},
                                           std::vector<std::string>{"-bar_graph", "1"},
                                           std::vector<std::string>{"-bar_graph", "2"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& test) {
                           std::string name = "default";
                           if (!test.param.empty()) name = test.param[0].substr(1);
                           for (std::size_t k = 1; k < test.param.size(); ++k) name += "_" + test.param[k];
                           return name;
                         });

}  // namespace
}  // namespace surfgram::testing
