// The scenevu command as a user runs it: exit status, the one line on
// standard error, the picture written; and surfgram starting it through
// SCENEVU_CMD.

#include <sys/stat.h>

#include <algorithm>

#include "scenevu/image.h"
#include "tests/children.h"
#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::read_file_bytes;
using surfgram::testing::run_binary;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;
using surfgram::testing::write_file_bytes;
using testing::kLineScene;

struct CommandCase {
  const char* what;
  std::vector<std::string> args;
  const char* scene;  // written to data.scn when not null
  int status;
  const char* out;      // expected standard output (exact)
  const char* err;      // expected standard error (exact)
  const char* picture;  // a PNG that must exist afterwards, or ""
};

TEST(Command, TableOfRuns) {
  const CommandCase cases[] = {
      // Successful runs.
      {"no display: the picture goes beside the scene",
       {"-aspect_ratio", "0.8", "data.scn"},
       kLineScene,
       0,
       "Wrote data.png (no display, so the picture went to a PNG file)\n",
       "",
       "data.png"},
      {"--png names the picture",
       {"--size", "64x48", "--png", "out.png", "data.scn"},
       kLineScene,
       0,
       "Wrote out.png\n",
       "",
       "out.png"},
      {"skipped parts are one warning line",
       {"--size", "64x48", "--png", "w.png", "data.scn"},
       "<sphere/>\n<col r=\"x\" g=\"0\" b=\"0\" t=\"1\"/>\n",
       0,
       "Wrote w.png\n",
       "scenevu: data.scn: warning: skipped 1 unknown element, 1 element with a missing or bad number\n",
       "w.png"},
      {"a lone background is a scene",
       {"--size", "64x48", "--png", "e.png", "data.scn"},
       "<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n",
       0,
       "Wrote e.png\n",
       "",
       "e.png"},
      {"--html writes the page and opens no window",
       {"--html", "p.html", "data.scn"},
       kLineScene,
       0,
       "Wrote p.html\n",
       "",
       ""},
      {"--html with --png writes both",
       {"--html", "p.html", "--size", "64x48", "--png", "p.png", "data.scn"},
       kLineScene,
       0,
       "Wrote p.html\nWrote p.png\n",
       "",
       "p.png"},
      {"help", {"--help"}, nullptr, 0, nullptr, "", ""},
      {"version", {"--version"}, nullptr, 0, "scenevu " SCENEVU_VERSION "\n", "", ""},
      // Failures: one line on standard error, status 1.
      {"no arguments", {}, nullptr, 1, "", "scenevu: no scene file given (see scenevu --help)\n", ""},
      {"unknown option",
       {"--fast", "data.scn"},
       kLineScene,
       1,
       "",
       "scenevu: unknown option '--fast' (see scenevu --help)\n",
       ""},
      {"missing file", {"missing.scn"}, nullptr, 1, "", "scenevu: missing.scn: No such file or directory\n", ""},
      {"malformed scene",
       {"data.scn"},
       "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n\n<quad> <vrt x=\"1\"/>\n",
       1,
       "",
       "scenevu: data.scn:3: unexpected end of file in <quad>\n",
       ""},
      {"an empty file is no scene",
       {"--size", "64x48", "--png", "e.png", "data.scn"},
       "",
       1,
       "",
       "scenevu: data.scn: holds no scene elements\n",
       ""},
      {"a matrix is no scene, and surfgram is named",
       {"data.scn"},
       "1 2 3\n4 5 6\nnext\n7 8 9\n",
       1,
       "",
       "scenevu: data.scn: holds no scene elements (it looks like a matrix of numbers; surfgram makes scene "
       "files from such files)\n",
       ""},
      {"a CSV with a header row is a matrix too",
       {"data.scn"},
       "0,1,2\n1.5,2.5,3e2\n-1,0,1\n",
       1,
       "",
       "scenevu: data.scn: holds no scene elements (it looks like a matrix of numbers; surfgram makes scene "
       "files from such files)\n",
       ""},
      {"prose is no scene, and no matrix",
       {"data.scn"},
       "Dear reader,\nthis is a letter.\n",
       1,
       "",
       "scenevu: data.scn: holds no scene elements\n",
       ""},
      {"only unknown elements: no scene",
       {"data.scn"},
       "<html><body>hi</body></html>\n",
       1,
       "",
       "scenevu: data.scn: holds no scene elements\n",
       ""},
      {"self-containing type",
       {"data.scn"},
       "<def_obj kind=\"a\">\n<inst_obj kind=\"a\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n"
       "</def_obj>\n",
       1,
       "",
       "scenevu: data.scn:1: object type \"a\" contains itself\n",
       ""},
      {"--html without a name",
       {"--html=", "data.scn"},
       kLineScene,
       1,
       "",
       "scenevu: option --html needs a file name (see scenevu --help)\n",
       ""},
      {"the page would replace the scene",
       {"--html", "./data.scn", "data.scn"},
       kLineScene,
       1,
       "",
       "scenevu: ./data.scn: is the scene file itself; name another file for the page\n",
       ""},
      {"page in a missing folder",
       {"--html", "no/such/p.html", "data.scn"},
       kLineScene,
       1,
       "",
       "scenevu: no/such/p.html: cannot write the page: No such file or directory\n",
       ""},
      {"picture in a missing folder",
       {"--size", "64x48", "--png", "no/such/x.png", "data.scn"},
       kLineScene,
       1,
       "",
       "scenevu: no/such/x.png: cannot write the picture: No such file or directory\n",
       ""},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.scene) write_file_bytes(dir.file("data.scn"), c.scene);
    RunOptions options;
    options.cwd = dir.path();
    auto r = run_binary(SCENEVU_EXE, c.args, options);
    EXPECT_EQ(r.status, c.status);
    if (c.out) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
    if (*c.picture) {
      Image image;
      std::string error;
      ASSERT_TRUE(read_png(dir.file(c.picture), image, error)) << error;
      EXPECT_GT(image.width, 0);
    }
  }
}

// A binary NumPy file stops the parser at its first NUL byte; what it is
// is said all the same.
TEST(Command, ANumPyFileIsNoScene) {
  TempDir dir;
  write_file_bytes(dir.file("hills.npy"),
                   surfgram::testing::read_file_bytes(surfgram::testing::source_dir() + "/examples/hills.npy"));
  RunOptions options;
  options.cwd = dir.path();
  auto r = run_binary(SCENEVU_EXE, {"--png", "h.png", "hills.npy"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "scenevu: hills.npy: holds no scene elements (it is a NumPy array file; surfgram makes scene files "
            "from such files)\n");
}

TEST(Command, HelpListsTheOptionsAndKeys) {
  RunOptions options;
  auto r = run_binary(SCENEVU_EXE, {"--help"}, options);
  EXPECT_EQ(r.status, 0);
  for (const char* part :
       {"Usage: scenevu", "-aspect_ratio", "--png", "--gltf", "--svg", "--pdf", "--size", "--view", "q or Esc"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(Command, PictureHasTheAskedSize) {
  TempDir dir;
  write_file_bytes(dir.file("data.scn"), kLineScene);
  RunOptions options;
  options.cwd = dir.path();
  for (auto [args, w, h] : {std::tuple{std::vector<std::string>{"-aspect_ratio", "0.5", "data.scn"}, 1000, 500},
                            {{"--size", "90x70", "data.scn"}, 90, 70}}) {
    auto r = run_binary(SCENEVU_EXE, args, options);
    ASSERT_EQ(r.status, 0) << r.err;
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(dir.file("data.png"), image, error)) << error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
  }
}

// surfgram starts the viewer as "$SCENEVU_CMD -aspect_ratio 0.8  'data.scn' &";
// without a display the viewer writes data.png. The viewer holds none of the
// run's pipes: its messages go where SCENEVU_CMD, which is shell text, sends
// them, and the test adopts it and waits for it.
TEST(Command, SurfgramStartsTheViewerWhichWritesThePicture) {
  TempDir dir;
  write_file_bytes(dir.file("data.txt"), testing::read_text(testing::scene_dir() + "/plot.txt"));
  RunOptions options;
  options.cwd = dir.path();
  options.env = {std::string("SCENEVU_CMD=") + SCENEVU_EXE + " --size 200x160 >viewer.log 2>&1"};
  surfgram::testing::adopt_orphans();
  auto r = run_binary(SURFGRAM_EXE, {"-title", "End to end", "data.txt"}, options);
  surfgram::testing::wait_for_all_children();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Wrote data.scn"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  // Its one message, and no complaint.
  const std::string log = read_file_bytes(dir.file("viewer.log"));
  EXPECT_EQ(log.rfind("Wrote data.png", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  Image image;
  std::string error;
  ASSERT_TRUE(read_png(dir.file("data.png"), image, error)) << error;
  EXPECT_EQ(image.width, 200);
  EXPECT_EQ(image.height, 160);
  // The plot, not only the background.
  std::size_t background = 0;
  for (std::size_t i = 0; i < image.rgb.size(); i += 3)
    if (image.rgb[i] == 128 && image.rgb[i + 1] == 128 && image.rgb[i + 2] == 153) ++background;
  EXPECT_LT(background, image.rgb.size() / 3 * 9 / 10);
  EXPECT_GT(background, image.rgb.size() / 3 / 4);
}

// A title and labels holding the text element's close tag: the scene file
// keeps them as written, and the viewer loads it without a word.
TEST(Command, LabelsHoldingTheTextCloseTagLoad) {
  TempDir dir;
  write_file_bytes(dir.file("data.txt"), testing::read_text(testing::scene_dir() + "/plot.txt"));
  RunOptions options;
  options.cwd = dir.path();
  auto made = run_binary(SURFGRAM_EXE,
                         {"-ni", "-title", "a</text>b", "-xlabel", "x</text", "-ylabel", "</text>", "data.txt"},
                         options);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string scene = testing::read_text(dir.file("data.scn"));
  for (const char* written : {"> a</text>b </text>\n", "> x</text </text>\n", "> </text> </text>\n"})
    EXPECT_NE(scene.find(written), std::string::npos) << written;
  auto r = run_binary(SCENEVU_EXE, {"--size", "64x48", "--png", "out.png", "data.scn"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Wrote out.png\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace scenevu
