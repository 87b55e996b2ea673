// The command line of scenevu.

#include "viewer/options.h"
#include "scenevu/picture_path.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

struct OptionRow {
  std::vector<const char*> args;
  const char* error;  // empty: accepted
  int width, height;
  const char* png;
  const char* scene = nullptr;  // the scene file when checked
};

TEST(Options, TableOfCommandLines) {
  const OptionRow rows[] = {
      // The launch line of surfgram.
      {{"-aspect_ratio", "0.8", "data.scn"}, "", 1000, 800, ""},
      {{"data.scn"}, "", 1000, 800, ""},
      {{"-aspect_ratio", "0.5", "data.scn"}, "", 1000, 500, ""},
      {{"--aspect_ratio=1.25", "data.scn"}, "", 1000, 1250, ""},
      {{"--size", "320x200", "-aspect_ratio", "0.5", "a.scn"}, "", 320, 200, ""},
      {{"--png", "out.png", "--size=64x48", "a.scn"}, "", 64, 48, "out.png"},
      {{"--view", "30,-20", "a.scn"}, "", 1000, 800, ""},
      // After "--" every argument is a file name, even one that begins with '-'.
      {{"--", "-h.scn"}, "", 1000, 800, "", "-h.scn"},
      {{"--png", "o.png", "--", "--size=64x48"}, "", 1000, 800, "o.png", "--size=64x48"},
      {{"--", "--"}, "", 1000, 800, "", "--"},
      // Errors.
      {{}, "no scene file given", 0, 0, ""},
      {{"a.scn", "b.scn"}, "more than one scene file", 0, 0, ""},
      {{"-aspect_ratio"}, "needs a value", 0, 0, ""},
      {{"-aspect_ratio", "wide", "a.scn"}, "bad aspect ratio 'wide'", 0, 0, ""},
      {{"-aspect_ratio", "0", "a.scn"}, "bad aspect ratio", 0, 0, ""},
      {{"-aspect_ratio", "nan", "a.scn"}, "bad aspect ratio", 0, 0, ""},
      {{"--size", "100", "a.scn"}, "bad size '100'", 0, 0, ""},
      {{"--size", "8x8", "a.scn"}, "bad size", 0, 0, ""},
      {{"--size", "100x99999", "a.scn"}, "bad size", 0, 0, ""},
      {{"--view", "30", "a.scn"}, "bad view", 0, 0, ""},
      {{"--view", "30,100", "a.scn"}, "bad view", 0, 0, ""},
      {{"--samples", "99", "a.scn"}, "bad sample count", 0, 0, ""},
      {{"--png=", "a.scn"}, "needs a file name", 0, 0, ""},
      {{"-x", "a.scn"}, "unknown option '-x'", 0, 0, ""},
      {{"--"}, "no scene file given", 0, 0, ""},
      {{"--", "a.scn", "-x"}, "more than one scene file ('a.scn' and '-x')", 0, 0, ""},
  };
  for (const OptionRow& row : rows) {
    std::vector<const char*> argv{"scenevu"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string joined;
    for (const char* a : row.args) joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    ViewerSettings s = default_settings();
    std::string error;
    bool ok = parse_options(static_cast<int>(argv.size()), argv.data(), s, error);
    if (*row.error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(s.width, row.width);
    EXPECT_EQ(s.height, row.height);
    EXPECT_EQ(s.png_path, row.png);
    EXPECT_EQ(s.png_given, *row.png != 0);
    if (row.scene) {
      EXPECT_EQ(s.scene_path, row.scene);
    }
  }
  ViewerSettings help = default_settings();
  std::string error;
  const char* argv[] = {"scenevu", "--help"};
  EXPECT_TRUE(parse_options(2, argv, help, error));
  EXPECT_TRUE(help.help);
}

TEST(Options, PictureBesideTheScene) {
  const std::pair<const char*, const char*> rows[] = {
      {"data.scn", "data.png"},
      {"dir.v2/data.scn", "dir.v2/data.png"},
      {"dir.v2/data", "dir.v2/data.png"},
      {".scn", ".scn.png"},
      {"a.b.scn", "a.b.png"},
      {"/tmp/x.scn", "/tmp/x.png"},
  };
  for (auto [scene, png] : rows) EXPECT_EQ(png_path_beside(scene), png) << scene;
  EXPECT_EQ(png_path_beside("data.scn", 2), "data-2.png");
}

// The manual page documents every option of the table, exports included.
TEST(Options, EveryOptionIsInTheManualPage) {
  const std::string manual = testing::read_text(std::string(SURFGRAM_SOURCE_DIR) + "/docs/man/scenevu.1");
  ASSERT_FALSE(manual.empty());
  const std::vector<std::string> names = documented_options();
  ASSERT_GT(names.size(), 12u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string escaped;
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(escaped), std::string::npos);
  }
}

}  // namespace
}  // namespace scenevu
