// The command line of scenevu.

#include "viewer/options.h"
#include "scenevu/picture_path.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

// A row with an error uses only the arguments and that text, which may be just a part of the
// message. The sizes and paths are compared for accepted rows.
struct OptionRow {
  std::vector<const char*> args;
  const char* error;  // empty: accepted
  int width, height;
  const char* png;
  // The default lets a row leave this out, and the path is then not compared.
  const char* scene = nullptr;  // the scene file when checked
};

TEST(Options, TableOfCommandLines) {
  // Without a size the height is 1000 times the aspect ratio, so 0.8 gives 800 and 1.25 gives
  // 1250. A given size wins even when the ratio comes after it: 320x200 with 0.5 stays 200 high,
  // not 160. The pixel limit applies after scaling: 5000 at scale 2 is 10000, above 8192.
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
      // The window shows several files; the first comes first.
      {{"a.scn", "b.scn"}, "", 1000, 800, "", "a.scn"},
      {{"--", "a.scn", "-x"}, "", 1000, 800, "", "a.scn"},
      // Errors.
      {{}, "no scene file given", 0, 0, ""},
      // Several files only for the window.
      {{"--png", "o.png", "a.scn", "b.scn"},
       "more than one scene file ('a.scn' and 'b.scn'); only the window",
       0,
       0,
       ""},
      {{"--offscreen", "a.scn", "b.scn"}, "more than one scene file", 0, 0, ""},
      {{"--html", "o.html", "a.scn", "b.scn"}, "more than one scene file", 0, 0, ""},
      {{"--view", "30,20,0", "a.scn"}, "bad view", 0, 0, ""},
      {{"--view", "30,20,100,1", "a.scn"}, "bad view", 0, 0, ""},
      {{"--view", "30,20,100,1,2,3,4", "a.scn"}, "bad view", 0, 0, ""},
      {{"--view", "30,20,100,1,x,3", "a.scn"}, "bad view", 0, 0, ""},
      {{"--scale", "0", "a.scn"}, "bad scale '0'", 0, 0, ""},
      {{"--scale", "9", "a.scn"}, "bad scale", 0, 0, ""},
      {{"--size", "5000x100", "--scale", "2", "a.scn"}, "more than 8192 pixels", 0, 0, ""},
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
  };
  for (const OptionRow& row : rows) {
    // The program name takes the first place, as in a real command line, so the arguments of the
    // row start at index 1.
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
    // The flag must agree with the path: it is set exactly in the rows that name a picture.
    EXPECT_EQ(s.png_given, *row.png != 0);
    if (row.scene) {
      EXPECT_EQ(s.scene_path, row.scene);
    }
  }
  ViewerSettings help = default_settings();
  std::string error;
  // Help is accepted without a scene file, although an empty command line is an error.
  const char* argv[] = {"scenevu", "--help"};
  EXPECT_TRUE(parse_options(2, argv, help, error));
  EXPECT_TRUE(help.help);
}

// --view in its three forms, as the window's v prints the last; the rest
// of the view is left to the file's camera.
TEST(Options, TheViewAndTheScale) {
  struct Row {
    const char* view;
    double distance;  // 0: the camera's
    bool target;
    double x, y, z;
  };
  // The forms have two, three or six numbers: two angles, then a distance, then a target point.
  // What a form leaves out must stay at 0 or false, which leaves it to the camera.
  const Row rows[] = {
      {"30,-20", 0, false, 0, 0, 0},
      {"30,-20,150.5", 150.5, false, 0, 0, 0},
      {"29.5013,39.5094,185.107597,-7.71589899,-2.68923283,2.176332", 185.107597, true, -7.71589899, -2.68923283,
       2.176332},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view);
    ViewerSettings s = default_settings();
    std::string error;
    // The 6 passed to the parser below is the number of entries here, program name included, so
    // both must change together.
    const char* argv[] = {"scenevu", "--view", row.view, "--scale", "3", "a.scn"};
    ASSERT_TRUE(parse_options(6, argv, s, error)) << error;
    EXPECT_TRUE(s.view_given);
    // The comparison is exact, with no tolerance: the text has to read back as the same number as
    // the literal in the row.
    EXPECT_EQ(s.view_distance, row.distance);
    EXPECT_EQ(s.view_target_given, row.target);
    EXPECT_EQ(s.view_target[0], row.x);
    EXPECT_EQ(s.view_target[1], row.y);
    EXPECT_EQ(s.view_target[2], row.z);
    EXPECT_EQ(s.scale, 3);
    // The scale is kept apart from the size, so 1000 at scale 3 is still stored as 1000 and not as
    // 3000.
    EXPECT_EQ(s.width, 1000) << "the size itself stays";
  }
  ViewerSettings several = default_settings();
  std::string error;
  const char* argv[] = {"scenevu", "--no-reload", "a.scn", "b.scn", "c.scn"};
  ASSERT_TRUE(parse_options(5, argv, several, error)) << error;
  EXPECT_FALSE(several.reload);
  // The order of the command line is kept, and the option before the files is not taken for one of
  // them.
  EXPECT_EQ(several.scene_paths, (std::vector<std::string>{"a.scn", "b.scn", "c.scn"}));
}

TEST(Options, PictureBesideTheScene) {
  // Only the last extension of the file name is replaced, so a.b.scn becomes a.b.png. A dot in a
  // directory name does not count, and a name that is nothing but a dot and letters has no
  // extension, so .scn becomes .scn.png.
  const std::pair<const char*, const char*> rows[] = {
      {"data.scn", "data.png"},
      {"dir.v2/data.scn", "dir.v2/data.png"},
      {"dir.v2/data", "dir.v2/data.png"},
      {".scn", ".scn.png"},
      {"a.b.scn", "a.b.png"},
      {"/tmp/x.scn", "/tmp/x.png"},
  };
  for (auto [scene, png] : rows) EXPECT_EQ(png_path_beside(scene), png) << scene;
  // A number given as the second argument goes between the name and the new extension.
  EXPECT_EQ(png_path_beside("data.scn", 2), "data-2.png");
}

// The manual page documents every option of the table, exports included.
TEST(Options, EveryOptionIsInTheManualPage) {
  const std::string manual = testing::read_text(std::string(SURFGRAM_SOURCE_DIR) + "/docs/man/scenevu.1");
  // This stops at once if the page has no text, instead of reporting each option as undocumented.
  ASSERT_FALSE(manual.empty());
  const std::vector<std::string> names = documented_options();
  // The loop below would pass without checking anything if the list were empty, so a minimum
  // length is asked for first.
  ASSERT_GT(names.size(), 12u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string escaped;
    // Manual pages write a hyphen in an option as a backslash and a hyphen, so --size is searched
    // for as \-\-size.
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(escaped), std::string::npos);
  }
}

}  // namespace
}  // namespace scenevu
