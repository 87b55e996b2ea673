// The file that appears only once complete: the final name holds either its
// old content or the whole new one, and no temporary is left either way.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

using testing::list_files;
using testing::read_file_bytes;
using testing::TempDir;
using testing::write_file_bytes;

TEST(SafeFile, ReplacesTheTargetOnlyOnCommit) {
  struct Row {
    const char* what;
    bool writes_ok;
    bool commit;  // false: discarded (or dropped) instead
    const char* expected;
  };
  const Row rows[] = {
      {"committed", true, true, "new"},
      {"a write failed", false, true, "old"},
      {"discarded", true, false, "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string target = dir.file("out.scn");
    write_file_bytes(target, "old");
    {
      SafeFile file;
      ASSERT_TRUE(file.open(target));
      ASSERT_TRUE(write_all(file.fd(), "new", 3));
      EXPECT_EQ(read_file_bytes(target), "old");  // untouched while writing
      if (row.commit) {
        EXPECT_EQ(file.commit(row.writes_ok), row.writes_ok);
      }
    }
    EXPECT_EQ(read_file_bytes(target), row.expected);
    EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{"out.scn"});
  }
}

TEST(SafeFile, NamesAtTheLengthLimit) {
  TempDir dir;
  // The longest name a folder holds still gets a temporary (its own name cut
  // to make room for the suffix); one byte more cannot be created at all.
  const std::string longest = dir.file(std::string(NAME_MAX, 'a'));
  SafeFile file;
  ASSERT_TRUE(file.open(longest));
  EXPECT_TRUE(file.commit(true));
  EXPECT_EQ(list_files(dir.path()), std::vector<std::string>{std::string(NAME_MAX, 'a')});
  EXPECT_FALSE(file.open(dir.file(std::string(NAME_MAX + 1, 'a'))));
  EXPECT_FALSE(SafeFile().open(dir.file("no-such-folder/out.scn")));
}

}  // namespace
}  // namespace surfgram
