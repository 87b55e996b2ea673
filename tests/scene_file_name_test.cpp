/*
 * Checks the scene's file name derived from an input path, through a table of pairs given to
 * scene_file_name one at a time.
 */
#include "cli/scene_file_name.h"

#include <gtest/gtest.h>

#include <utility>

using namespace surfgram;

namespace {

TEST(SceneFileName, CutsTheLastExtension) {
  // Only '/' ends a folder name: in "dir.old\\data" the backslash is an ordinary character, so the
  // cut falls after "dir".
  const std::pair<const char*, const char*> cases[] = {
      {"data.txt", "data.scn"},
      {"a.b.c", "a.b.scn"},
      {"data", "data.scn"},
      {"dir.old/data", "dir.old/data.scn"},
      {"dir.old\\data", "dir.scn"},
      {".hidden", ".scn"},
      {"x.", "x.scn"},
      {"./data", "./data.scn"},
      {"-", "-.scn"},
      // gzip-compressed: named for what it holds
      {"data.csv.gz", "data.scn"},
      {"data.NPY.GZ", "data.scn"},
      {"data.gz", "data.scn"},
      {"dir/.gz", "dir/.scn"},
      {"", ".scn"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(scene_file_name(in), out) << in;
}

}  // namespace
