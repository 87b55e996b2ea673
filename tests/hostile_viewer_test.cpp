// The viewer command under hostile scene names, through the built command
// and the real shell: a stand-in viewer records each argument it receives
// (NUL-terminated, so that names with line ends are recorded exactly) and
// counts its runs. The viewer runs in the background and holds none of the
// run's pipes; the test adopts it and waits for it after each run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/scene_file_name.h"
#include "cli/viewer_launch.h"
#include "tests/children.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

using namespace surfgram::testing;

const std::string kGrid2x2 = "1\n2\nnext\n3\n4\n";

// The stand-in viewer at path: appends a line to path.runs for each run and
// writes its arguments to path.args.
std::string make_recording_viewer(const std::string& path) {
  write_file_bytes(path,
                   "#!/bin/sh\n"
                   "echo run >> \"$0.runs\"\n"
                   "printf '%s\\0' \"$@\" > \"$0.args\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

std::vector<std::string> recorded_args(const std::string& viewer) {
  std::vector<std::string> args;
  const std::string bytes = read_file_bytes(viewer + ".args");
  std::size_t start = 0;
  for (std::size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1) {
    args.push_back(bytes.substr(start, nul - start));
  }
  return args;
}

// Runs surfgram in dir with the given viewer variables and returns once the
// viewer it started, if any, has ended too.
RunResult run_with_environment(const TempDir& dir, const std::vector<std::string>& env,
                               const std::vector<std::string>& args, long file_size_limit = -1) {
  RunOptions options;
  options.cwd = dir.path();
  options.env = env;
  options.file_size_limit = file_size_limit;
  adopt_orphans();
  RunResult r = testing::run_binary(testing::surfgram_exe(), args, options);
  wait_for_all_children();
  return r;
}

RunResult run_with_viewer(const TempDir& dir, const std::string& scenevu_cmd, const std::vector<std::string>& args,
                          long file_size_limit = -1) {
  return run_with_environment(dir, {"SCENEVU_CMD=" + scenevu_cmd}, args, file_size_limit);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every character the shell gives a meaning to, in file names that try to
// end the quoting, start commands or expand: the viewer gets the scene name
// as one argument, runs once, and no command of the name runs (each would
// create the file "pwned").
TEST(ViewerCommandLine, SceneNamesWithShellCharactersArriveWhole) {
  const std::string names[] = {
      "all |&;<>()$`\\\"' \t*?[]#~=%!{}^.txt",
      "'",
      "''.txt",
      "'\\''.txt",
      "x'$(touch pwned)'y.txt",
      "x';touch pwned;'y.txt",
      "x\"`touch pwned`\"y.txt",
      "$((1+1)) ${IFS} $0 $@ $$.txt",
      "line one\nline two; touch pwned\n.txt",
      "\ntouch pwned\n",
      "-rf .txt",
      "--help",
      "\xC3\xA9\xE2\x82\xAC \xFF\xFE.txt",
      "&.txt",
      "; touch pwned",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string viewer = make_recording_viewer(dir.file("vu"));
    write_file_bytes(dir.file(name), kGrid2x2);
    // "--help" begins like an option: reach the file through a path.
    const std::string arg = name.rfind("--", 0) == 0 ? "./" + name : name;
    const std::string scene = scene_file_name(arg);

    const RunResult r = run_with_viewer(dir, viewer, {arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(" (2 rows x 2 columns)\nWrote " + scene + "\nInvoking:  " + viewer + " ", 0), 0u)
        << r.out;
    // A name that begins with a hyphen reaches the viewer as ./name, so that
    // it cannot be read as an option.
    const std::string viewer_arg = scene.starts_with('-') ? "./" + scene : scene;
    EXPECT_EQ(recorded_args(viewer), (std::vector<std::string>{"-aspect_ratio", "0.8", viewer_arg}));
    EXPECT_EQ(read_file_bytes(viewer + ".runs"), "run\n");
    const std::string scene_file = scene.rfind("./", 0) == 0 ? scene.substr(2) : scene;
    EXPECT_EQ(list_files(dir.path()), sorted({name, scene_file, "vu", "vu.args", "vu.runs"}))
        << "only the scene file and the viewer's records may appear";
  }
}

// SCENEVU_CMD is shell text of its own: its words, quoted ones included,
// come first, then the tool's option and the scene name.
TEST(ViewerCommandLine, SeveralWordsOfSceneVuCmdComeFirst) {
  TempDir dir;
  const std::string viewer = make_recording_viewer(dir.file("vu"));
  write_file_bytes(dir.file("my data.txt"), kGrid2x2);
  const RunResult r = run_with_viewer(dir, viewer + " --title 'two words' -x", {"my data.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(recorded_args(viewer),
            (std::vector<std::string>{"--title", "two words", "-x", "-aspect_ratio", "0.8", "my data.scn"}));
  EXPECT_EQ(read_file_bytes(viewer + ".runs"), "run\n");
}

// The tool tree's program path is one word for the shell: a root or a
// machine type with blanks, quotes or separators of commands is part of the
// path, the viewer there runs once, and no command of the values runs (each
// would create the file "pwned" in the run's folder). Roots are relative to
// the run's folder.
TEST(ViewerCommandLine, ToolTreePathsArriveWhole) {
  struct Case {
    std::string root;
    std::string mtype;
  };
  const Case cases[] = {
      {"k root", "m64"},
      {"k", "lin; touch pwned;"},
      {"k", "m 64 &"},
      {"it's", "m'64"},
      {"'", "''"},
      {"$(touch pwned)", "`touch pwned`"},
      {"a&&touch pwned||b", "x|touch pwned>y"},
      {"x'; touch pwned; '", "\"$(touch pwned)\""},
      {"* ? [a]", "$HOME ${PATH} ~ # !"},
      {"line\ntouch pwned\n", "\ttab"},
      {"k", "--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " | " + c.mtype);
    TempDir dir;
    std::string folder = dir.path();
    for (const std::string& part : {c.root, std::string("tools"), c.mtype}) {
      folder += "/" + part;
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    }
    const std::string viewer = make_recording_viewer(folder + "/scenevu.exe");
    write_file_bytes(dir.file("data.txt"), kGrid2x2);

    const RunResult r =
        run_with_environment(dir, {"KESTREL_ROOT=" + c.root, "KESTREL_MTYPE=" + c.mtype}, {"data.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " (2 rows x 2 columns)\nWrote data.scn\nInvoking:  " +
                         shell_quote(c.root + "/tools/" + c.mtype + "/scenevu.exe") +
                         " -aspect_ratio 0.8  'data.scn' &\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(recorded_args(viewer), (std::vector<std::string>{"-aspect_ratio", "0.8", "data.scn"}));
    EXPECT_EQ(read_file_bytes(viewer + ".runs"), "run\n");
    EXPECT_EQ(list_files(dir.path()), sorted({"data.scn", "data.txt", c.root})) << "a command of the values ran";
  }
}

// No viewer after an error: not for a bad matrix file, not when the scene
// file could not be written.
TEST(ViewerCommandLine, NoViewerAfterAnError) {
  TempDir dir;
  const std::string viewer = make_recording_viewer(dir.file("vu"));
  write_file_bytes(dir.file("bad.txt"), "1\nx\n");
  write_file_bytes(dir.file("data.txt"), kGrid2x2);
  RunResult r = run_with_viewer(dir, viewer, {"bad.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Bad float 'x' on line 2.\n");
  r = run_with_viewer(dir, viewer, {"data.txt"}, 100);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " (2 rows x 2 columns)\nError: Cannot write 'data.scn'.\n");
  EXPECT_EQ(list_files(dir.path()), sorted({"bad.txt", "data.txt", "vu"}));
}

}  // namespace
}  // namespace surfgram
