// The user documents follow the tables the programs are built from: every
// colour map is named in the README and the manual page.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "surfgram/color_map.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

std::string source_file(const char* relative) {
  return testing::read_file_bytes(testing::source_dir() + "/" + relative);
}

TEST(Docs, EveryColourMapIsNamedInTheReadmeAndTheManualPage) {
  const std::string readme = source_file("README.md");
  const std::string manual = source_file("docs/man/surfgram.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (std::string_view name : colour_map_list()) {
    SCOPED_TRACE(name);
    EXPECT_NE(readme.find("`" + std::string(name) + "`"), std::string::npos);
    EXPECT_NE(manual.find(std::string(name)), std::string::npos);
  }
}

}  // namespace
}  // namespace surfgram
