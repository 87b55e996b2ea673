// The scenevu command as a user runs it: exit status, the one line on
// standard error, the picture written; and surfgram starting it through
// SCENEVU_CMD.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "scenevu/image.h"
#include "tests/children.h"
#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::list_files;
using surfgram::testing::read_file_bytes;
using surfgram::testing::run_binary;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;
using surfgram::testing::write_file_bytes;
using testing::kLineScene;

// One run of the viewer in a fresh folder. A null out leaves standard output unchecked, which the
// help case uses; err and picture must not be null, since both are read in every case.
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
       "scenevu: data.scn: warning: skipped 1 unknown element, 1 element with a missing or bad number (the first at "
       "line 2)\n",
       "w.png"},
      {"the holes of a plot are no warning",
       {"--size", "64x48", "--png", "w.png", "data.scn"},
       "<col r=\"1\" g=\"nan\" b=\"nan\" t=\"1\"/>\n<quad> <vrt x=\"0\" y=\"nan\" z=\"0\"/> <vrt x=\"1\" y=\"0\" "
       "z=\"0\"/> <vrt x=\"1\" y=\"1\" z=\"0\"/> <vrt x=\"0\" y=\"1\" z=\"0\"/> </quad>\n"
       "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"1\" r=\"1\" g=\"1\" b=\"1\" "
       "thick=\"1\"/>\n",
       0,
       "Wrote w.png\n",
       "",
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

// scenevu run in dir, with options besides the folder.
surfgram::testing::RunResult run_in(const TempDir& dir, const std::vector<std::string>& args,
                                    RunOptions options = {}) {
  options.cwd = dir.path();
  return run_binary(SCENEVU_EXE, args, options);
}

// No file the run writes may replace the scene: the same name, a hard link
// or a symbolic link to it is refused with one line, status 1, before
// anything is written, so that the folder is as it was and the scene whole.
TEST(Command, NoOutputReplacesTheScene) {
  enum class Link { kNone, kHard, kSymbolic };
  const struct {
    const char* what;
    const char* scene;  // the scene's name
    Link link;          // made as out.link, pointing to the scene
    std::vector<std::string> args;
    const char* refused;  // the output named in the message, and what it is
    const char* output;
    const char* display = nullptr;  // set: a display no window can open on
  } cases[] = {
      {"--png of the scene's name",
       "data.scn",
       Link::kNone,
       {"--png", "data.scn", "data.scn"},
       "data.scn",
       "picture"},
      {"--png of a hard link", "data.scn", Link::kHard, {"--png", "out.link", "data.scn"}, "out.link", "picture"},
      {"--png of a symbolic link",
       "data.scn",
       Link::kSymbolic,
       {"--png", "out.link", "data.scn"},
       "out.link",
       "picture"},
      {"the default picture of a scene named .png", "s.png", Link::kNone, {"s.png"}, "s.png", "picture"},
      {"the default picture with --offscreen", "s.png", Link::kNone, {"--offscreen", "s.png"}, "s.png", "picture"},
      {"the default picture when no window opens",
       "s.png",
       Link::kNone,
       {"s.png"},
       "s.png",
       "picture",
       "DISPLAY=:31999"},
      {"--png after a page, neither written",
       "data.scn",
       Link::kNone,
       {"--html", "p.html", "--png", "./data.scn", "data.scn"},
       "./data.scn",
       "picture"},
      {"--html", "data.scn", Link::kNone, {"--html", "./data.scn", "data.scn"}, "./data.scn", "page"},
      {"--gltf of a hard link", "data.scn", Link::kHard, {"--gltf", "out.link", "data.scn"}, "out.link", "model"},
      {"--svg of a symbolic link",
       "data.scn",
       Link::kSymbolic,
       {"--svg", "out.link", "data.scn"},
       "out.link",
       "SVG picture"},
      {"--pdf after an SVG, neither written",
       "data.scn",
       Link::kNone,
       {"--svg", "a.svg", "--pdf", "data.scn", "data.scn"},
       "data.scn",
       "PDF picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file(c.scene), kLineScene);
    if (c.link == Link::kHard) std::filesystem::create_hard_link(dir.file(c.scene), dir.file("out.link"));
    if (c.link == Link::kSymbolic) std::filesystem::create_symlink(c.scene, dir.file("out.link"));
    const std::vector<std::string> before = list_files(dir.path());
    RunOptions options;
    if (c.display) options.env = {c.display};
    auto r = run_in(dir, c.args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // After the line that says the window could not open, when it could not.
    EXPECT_EQ(c.display ? r.err.substr(r.err.find('\n') + 1) : r.err,
              std::string("scenevu: ") + c.refused + ": is the scene file itself; name another file for the " +
                  c.output + "\n");
    EXPECT_EQ(list_files(dir.path()), before);
    EXPECT_EQ(read_file_bytes(dir.file(c.scene)), kLineScene);
  }
}

// Standard output cannot be written (a full device): the run fails with
// status 1 and one line on standard error; what it wrote stays.
TEST(Command, StandardOutputFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* written;  // a file the run writes, or ""
  } cases[] = {
      {"the version", {"--version"}, ""},
      {"help", {"--help"}, ""},
      {"a picture", {"--size", "64x48", "--png", "out.png", "data.scn"}, "out.png"},
      {"a page", {"--html", "p.html", "data.scn"}, "p.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.scn"), kLineScene);
    RunOptions options;
    options.stdout_path = "/dev/full";
    auto r = run_in(dir, c.args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "scenevu: cannot write the messages to standard output\n");
    if (*c.written) {
      EXPECT_TRUE(std::filesystem::exists(dir.file(c.written)));
    }
  }
}

// After "--" a scene whose name begins with '-' is read as a file.
TEST(Command, DoubleHyphenEndsTheOptions) {
  TempDir dir;
  write_file_bytes(dir.file("-data.scn"), kLineScene);
  auto r = run_in(dir, {"--size", "64x48", "--", "-data.scn"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote -data.png (no display, so the picture went to a PNG file)\n");
  EXPECT_EQ(r.err, "");
}

// A binary NumPy file stops the parser at its first NUL byte; what it is
// is said all the same.
TEST(Command, ANumPyFileIsNoScene) {
  TempDir dir;
  // Copied under its own name, so that the message can be compared exactly and any output stays in
  // the temporary folder.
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

// The table checks only the status and the empty standard error of --help; here its text is
// searched for parts, so rewording the rest breaks nothing. No file is read, hence no folder is
// set.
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
                            {{"--size", "90x70", "data.scn"}, 90, 70},
                            {{"--size", "90x70", "--scale", "3", "data.scn"}, 270, 210}}) {
    auto r = run_binary(SCENEVU_EXE, args, options);
    ASSERT_EQ(r.status, 0) << r.err;
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(dir.file("data.png"), image, error)) << error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
  }
}

// --scale N renders the picture of N times the size, as --size of that size
// does; the window's S saves the same.
TEST(Command, ScaleIsTheLargerSize) {
  TempDir dir;
  write_file_bytes(dir.file("data.scn"), testing::read_text(testing::scene_dir() + "/surface.scn"));
  RunOptions options;
  options.cwd = dir.path();
  auto scaled =
      run_binary(SCENEVU_EXE, {"--size", "120x96", "--scale", "2", "--png", "a.png", "data.scn"}, options);
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  auto sized = run_binary(SCENEVU_EXE, {"--size", "240x192", "--png", "b.png", "data.scn"}, options);
  ASSERT_EQ(sized.status, 0) << sized.err;
  EXPECT_EQ(surfgram::testing::read_file_bytes(dir.file("a.png")),
            surfgram::testing::read_file_bytes(dir.file("b.png")));
}

// Several files are for the window only: without a display the run is
// refused before anything is read or written.
TEST(Command, SeveralFilesWithoutADisplayAreRefused) {
  TempDir dir;
  write_file_bytes(dir.file("a.scn"), kLineScene);
  write_file_bytes(dir.file("b.scn"), kLineScene);
  auto r = run_in(dir, {"a.scn", "b.scn"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "scenevu: more than one scene file ('a.scn' and 'b.scn'); only the window shows several, one at a time\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.png")));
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
  // The three labels are different traps: a whole close tag with text after it, an unfinished tag
  // that runs up against the real one, and a label that is nothing but the tag.
  auto made = run_binary(SURFGRAM_EXE,
                         {"-ni", "-title", "a</text>b", "-xlabel", "x</text", "-ylabel", "</text>", "data.txt"},
                         options);
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  std::string scene = testing::read_text(dir.file("data.scn"));
  // The writer puts a blank on each side of the label and ends the line after its own close tag.
  // Searching up to the line end therefore pins which tag is the real one: in "> </text> </text>"
  // it is the second.
  for (const char* written : {"> a</text>b </text>\n", "> x</text </text>\n", "> </text> </text>\n"})
    EXPECT_NE(scene.find(written), std::string::npos) << written;
  auto r = run_binary(SCENEVU_EXE, {"--size", "64x48", "--png", "out.png", "data.scn"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Wrote out.png\n");
  // The status alone would not do, since a scene with skipped parts also ends with 0; the empty
  // standard error shows that no remainder of a label was taken for an element.
  EXPECT_EQ(r.err, "");
}

// Scenes of a few kilobytes (or one long text) that would expand to more
// memory or drawing than any machine has are refused at load, in one line,
// whatever is asked of them.
TEST(Command, ScenesThatExpandTooFarAreRefused) {
  // Translucent, over the whole foreground frame.
  const std::string quad = "<col r=\"1\" g=\"0\" b=\"0\" t=\"0.5\"/>\n" + testing::square("0", "-76", "100", "4");
  const std::string records =
      "scenevu: data.scn: the scene expands to more than 33554432 records once its instances are placed (quads, "
      "lines, text strokes, solids and draw batches)\n";
  const std::string pixels =
      "scenevu: data.scn: the scene covers its picture more than 20000 times over (its faces and lines, each with "
      "its area on the screen); too much to draw\n";
  struct Case {
    const char* what;
    std::string scene;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"a text placed 10^7 times",
       testing::nested_scene(testing::text_element("ABCDEFGHIJ"), 7),
       {"--gltf", "x.gltf"},
       records},
      {"a text of 10 MB", testing::text_element(std::string(10'000'000, 'W')), {"--svg", "x.svg"}, records},
      {"10^7 faces over the whole picture", testing::nested_scene(quad, 7, 10, true), {"--pdf", "x.pdf"}, records},
      {"10^6 faces over the whole picture", testing::nested_scene(quad, 6, 10, true), {"--png", "x.png"}, pixels},
      {"10^6 faces over the whole picture, as vectors",
       testing::nested_scene(quad, 6, 10, true),
       {"--svg", "x.svg"},
       pixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.scn"), c.scene);
    RunOptions options;
    options.cwd = dir.path();
    std::vector<std::string> args = c.args;
    args.push_back("data.scn");
    auto r = run_binary(SCENEVU_EXE, args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // A model has no pixels to cover: its glTF is written.
  TempDir dir;
  write_file_bytes(dir.file("data.scn"), testing::nested_scene(quad, 4, 10, true));
  RunOptions options;
  options.cwd = dir.path();
  auto r = run_binary(SCENEVU_EXE, {"--gltf", "x.gltf", "--size", "64x48", "data.scn"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Under the limits a scene may still be more than the memory left: then the
// run ends with one line, not an abort. The run gets an address space limit,
// which the address sanitizer's reservations would not fit. (The PNG is
// left out: Mesa's drivers crash under such a limit before the scene is
// loaded.)
TEST(Command, OutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit cannot be combined with the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "an address space limit cannot be combined with the address sanitizer";
#endif
#endif
  // 10^7 boxes: 640 MB of placed solids.
  std::string leaf;
  for (int i = 0; i < 10; ++i)
    leaf += "<inst_obj kind=\"b\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  const std::string scene =
      "<def_box kind=\"b\" length=\"1\" width=\"1\" height=\"1\" r=\"1\" g=\"0\" b=\"0\" transp=\"1\"/>\n" +
      testing::nested_scene(leaf, 6);
  for (const char* option : {"--gltf", "--svg", "--pdf", "--html"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_file_bytes(dir.file("data.scn"), scene);
    RunOptions options;
    options.cwd = dir.path();
    auto r = run_binary("/bin/sh",
                        {"-c", "ulimit -v 500000; exec \"$0\" \"$@\"", SCENEVU_EXE, option, "out", "data.scn"},
                        options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "scenevu: data.scn: out of memory\n");
  }
}

}  // namespace
}  // namespace scenevu
