// The user documents follow the tables the programs are built from: every
// option, environment variable and colour map of surfgram is in its manual
// page, every colour map in the README too.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "surfgram/color_map.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

std::string source_file(const char* relative) {
  return testing::read_file_bytes(testing::source_dir() + "/" + relative);
}

TEST(Docs, EveryColorMapIsNamedInTheReadmeAndTheManualPage) {
  const std::string readme = source_file("README.md");
  const std::string manual = source_file("docs/man/surfgram.1");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (std::string_view name : color_map_list()) {
    SCOPED_TRACE(name);
    const std::string quoted = std::string("`").append(name).append("`");
    EXPECT_NE(readme.find(quoted), std::string::npos);
    EXPECT_NE(manual.find(std::string(name)), std::string::npos);
  }
}

// A name as a manual page sets it: every '-' escaped.
std::string in_manual(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(Docs, EveryOptionAndVariableIsInTheManualPage) {
  const std::string manual = source_file("docs/man/surfgram.1");
  ASSERT_FALSE(manual.empty());
  std::vector<std::string> names = documented_options();
  ASSERT_GT(names.size(), 20u);
  for (const std::string& name : environment_variables()) names.push_back(name);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(manual.find(in_manual(name)), std::string::npos);
  }
}

}  // namespace
}  // namespace surfgram
