// Starting the viewer: the command line built from the environment, the
// not-set messages, and a stand-in viewer that records the arguments it
// received, so that quoting is proven end to end through the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/viewer_launch.h"
#include "tests/children.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

using surfgram::testing::adopt_orphans;
using surfgram::testing::read_file_bytes;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;
using surfgram::testing::wait_for_all_children;
using surfgram::testing::write_file_bytes;

// Compared byte for byte with the viewer's message, so the two leading blanks, the two after the
// full stop and the newline all count.
const std::string kNotSet = "  SCENEVU_CMD environment variable not set.  Cannot invoke SCENEVU automatically.\n";
const std::string kMtypeNotSet =
    " SCENEVU_CMD environment variable not set.  Cannot invoke SCENEVU automatically. \n";

// ---- The command line -----------------------------------------------------

struct CommandCase {
  const char* what;
  // In these three fields nullptr stands for an unset variable and "" for one set to nothing; the
  // table holds both because they must give the same result.
  const char* scenevu_cmd;
  const char* kestrel_root;
  const char* kestrel_mtype;
  std::string scene_name;
  std::optional<std::string> command;  // empty: the message below
  std::string message;
};

TEST(ViewerCommand, FromTheEnvironment) {
  const CommandCase cases[] = {
      {"SCENEVU_CMD", "scenevu", nullptr, nullptr, "data.scn", "scenevu -aspect_ratio 0.8  'data.scn' &", ""},
      {"SCENEVU_CMD wins over the tool tree", "vu", "/opt/k", "linux", "data.scn",
       "vu -aspect_ratio 0.8  'data.scn' &", ""},
      {"its own options come first", "vu -fast -size 2", nullptr, nullptr, "data.scn",
       "vu -fast -size 2 -aspect_ratio 0.8  'data.scn' &", ""},
      {"the tool tree", nullptr, "/opt/k", "linux", "data.scn",
       "'/opt/k/tools/linux/scenevu.exe' -aspect_ratio 0.8  'data.scn' &", ""},
      {"an empty SCENEVU_CMD is not set", "", "/opt/k", "linux", "dir/a.scn",
       "'/opt/k/tools/linux/scenevu.exe' -aspect_ratio 0.8  'dir/a.scn' &", ""},
      {"the tool tree's path is one word", nullptr, "/opt/my k", "lin; rm -rf x;", "a.scn",
       "'/opt/my k/tools/lin; rm -rf x;/scenevu.exe' -aspect_ratio 0.8  'a.scn' &", ""},
      {"single quotes inside the name", "vu", nullptr, nullptr, "it's 'x'.scn",
       "vu -aspect_ratio 0.8  'it'\\''s '\\''x'\\''.scn' &", ""},
      {"other shell characters stay literal", "vu", nullptr, nullptr, "a b;$(c)`d`\"e\\.scn",
       "vu -aspect_ratio 0.8  'a b;$(c)`d`\"e\\.scn' &", ""},
      {"a name like an option stays a file name", "vu", nullptr, nullptr, "-x.scn",
       "vu -aspect_ratio 0.8  './-x.scn' &", ""},
      // The two messages differ only in their blanks.
      {"nothing set", nullptr, nullptr, nullptr, "data.scn", std::nullopt, kNotSet},
      {"everything empty", "", "", "", "data.scn", std::nullopt, kNotSet},
      {"KESTREL_MTYPE missing", nullptr, "/opt/k", nullptr, "data.scn", std::nullopt, kMtypeNotSet},
      {"KESTREL_MTYPE empty", "", "/opt/k", "", "data.scn", std::nullopt, kMtypeNotSet},
      {"KESTREL_MTYPE without KESTREL_ROOT", nullptr, nullptr, "linux", "data.scn", std::nullopt, kNotSet},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    EXPECT_EQ(viewer_command(c.scenevu_cmd, c.kestrel_root, c.kestrel_mtype, c.scene_name, &message), c.command);
    EXPECT_EQ(message, c.message);
  }
}

// The result is 5028 characters long: 2000 of program, 21 up to the opening quote, 3004 of name
// and 3 at the end. A fixed buffer of 4096 would lose the closing quote and the ampersand.
TEST(ViewerCommand, LongCommandIsNeverCut) {
  const std::string name = std::string(3000, 'n') + ".scn";
  const std::string program(2000, 'p');
  std::string message;
  EXPECT_EQ(viewer_command(program.c_str(), nullptr, nullptr, name, &message),
            program + " -aspect_ratio 0.8  '" + name + "' &");
}

// ---- The stand-in viewer --------------------------------------------------

// Writes a shell script at path that records its arguments, one a line, in
// path + ".record"; the record is renamed into place once complete.
void make_fake_viewer(const std::string& path) {
  // $0 is the path the script was started by, so the record lands beside the script whatever the
  // working directory. Passing each argument through %s keeps its backslashes and percent signs as
  // they are. One line per argument works as long as no tested name holds a newline.
  write_file_bytes(path,
                   "#!/bin/sh\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                   "mv \"$0.part\" \"$0.record\"\n");
  // The command runs the script directly, so it needs the execute bit. A failed ASSERT here leaves
  // this helper but not the calling test.
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// The lines of the record, waiting up to five seconds for the viewer, which
// runs in the background.
std::optional<std::vector<std::string>> wait_for_record(const std::string& viewer) {
  const std::string record = viewer + ".record";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The script's mv makes the name appear with its full content, so existence alone is enough to
  // start reading; no partly written record can be seen.
  while (::access(record.c_str(), F_OK) != 0) {
    // Nothing at all means the viewer did not report in time, which differs from an empty vector,
    // the record of a viewer started without arguments.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> lines;
  std::istringstream in(read_file_bytes(record));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets the three viewer variables for one test and puts them back after it.
class ViewerEnvironment {
 public:
  ViewerEnvironment(const char* scenevu_cmd, const char* kestrel_root, const char* kestrel_mtype) {
    // All three old values are saved before the first one is changed. They are copied into strings
    // because a pointer from getenv may stop being valid once setenv or unsetenv runs.
    for (int k = 0; k < 3; ++k) {
      const char* old = std::getenv(kNames[k]);
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    set(0, scenevu_cmd);
    set(1, kestrel_root);
    set(2, kestrel_mtype);
  }
  ~ViewerEnvironment() {
    // A variable that was absent is unset again instead of being left empty, so later tests find
    // the environment as it was.
    for (int k = 0; k < 3; ++k) set(k, saved_[k] ? saved_[k]->c_str() : nullptr);
  }
  // A copy would restore the variables a second time, perhaps over values set in between.
  ViewerEnvironment(const ViewerEnvironment&) = delete;
  ViewerEnvironment& operator=(const ViewerEnvironment&) = delete;

 private:
  // The index k ties a name to its slot in saved_, and the order matches the constructor's
  // parameters.
  static constexpr const char* kNames[3] = {"SCENEVU_CMD", "KESTREL_ROOT", "KESTREL_MTYPE"};
  static void set(int k, const char* value) {
    if (value) {
      ::setenv(kNames[k], value, 1);
    } else {
      ::unsetenv(kNames[k]);
    }
  }
  std::optional<std::string> saved_[3];
};

// Runs launch_viewer and returns what it printed.
std::string launch(const std::string& scene_name) {
  std::FILE* console = std::tmpfile();
  EXPECT_NE(console, nullptr);
  // ASSERT needs a function returning void, so the failure is recorded by EXPECT and an empty text
  // is returned, which matches none of the callers' expectations.
  if (console == nullptr) return "";
  launch_viewer(scene_name, console);
  // The stream stands at its end after the writing, and C requires repositioning between writing
  // and reading the same stream.
  std::rewind(console);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, console)) > 0;) text.append(buf, n);
  std::fclose(console);
  return text;
}

TEST(LaunchViewer, NameArrivesAsExactlyOneArgument) {
  // {D} stands for the test's folder: every injected command would create
  // the file {D}/pwned, which must never appear.
  const std::string names[] = {
      "plain.scn",
      "my data.scn",
      "  leading and trailing blanks  ",
      "it's.scn",
      "'''.scn",
      "say \"hi\".scn",
      "a;touch {D}/pwned;b.scn",
      "$(touch {D}/pwned).scn",
      "`touch {D}/pwned`.scn",
      "x' ; touch {D}/pwned ; '.scn",
      "x & touch {D}/pwned &.scn",
      "x | touch {D}/pwned",
      "x && touch {D}/pwned",
      "> {D}/pwned",
      "$HOME ${PATH} *.scn ~ \\ # !",
      "-dash.scn",
  };
  for (std::string name : names) {
    // A new folder for each name keeps a record or a pwned file of an earlier name from deciding
    // this one.
    TempDir dir;
    // Replaces each {D}, three characters long, until none is left. The loop ends because the
    // folder's path does not itself contain {D}.
    for (std::size_t p; (p = name.find("{D}")) != std::string::npos;) name.replace(p, 3, dir.path());
    SCOPED_TRACE(name);
    const std::string viewer = dir.file("fakevu");
    make_fake_viewer(viewer);
    ViewerEnvironment env(viewer.c_str(), nullptr, nullptr);

    const std::string printed = launch(name);
    std::string message;
    // The expected text comes from the function under test, so this shows only that the echoed
    // command is the built one. Whether its quoting works is settled by the record.
    const std::optional<std::string> command = viewer_command(viewer.c_str(), nullptr, nullptr, name, &message);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(printed, "Invoking:  " + *command + "\n");

    const auto record = wait_for_record(viewer);
    ASSERT_TRUE(record.has_value()) << "the viewer did not run";
    // A name that begins with a hyphen arrives as ./name, still one file.
    const std::string arrived = name.starts_with('-') ? "./" + name : name;
    // Comparing whole vectors checks the count too: a name split at a blank would arrive as four
    // or more arguments.
    EXPECT_EQ(*record, (std::vector<std::string>{"-aspect_ratio", "0.8", arrived}));
    EXPECT_NE(::access(dir.file("pwned").c_str(), F_OK), 0) << "a second command ran";
  }
}

// The value of SCENEVU_CMD goes into the command unquoted, so the shell splits its options into
// separate words. The other two variables are set as well, to show that the tool tree is ignored
// when SCENEVU_CMD has a value.
TEST(LaunchViewer, OptionsOfSceneVuCmdComeFirst) {
  TempDir dir;
  const std::string viewer = dir.file("fakevu");
  make_fake_viewer(viewer);
  const std::string cmd = viewer + " -geometry 640x480 --stereo";
  ViewerEnvironment env(cmd.c_str(), "/unused", "unused");
  EXPECT_EQ(launch("data.scn"), "Invoking:  " + cmd + " -aspect_ratio 0.8  'data.scn' &\n");
  const auto record = wait_for_record(viewer);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record,
            (std::vector<std::string>{"-geometry", "640x480", "--stereo", "-aspect_ratio", "0.8", "data.scn"}));
}

TEST(LaunchViewer, FindsTheViewerInTheToolTree) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("tools").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("tools/m64").c_str(), 0755), 0);
  const std::string viewer = dir.file("tools/m64/scenevu.exe");
  make_fake_viewer(viewer);
  ViewerEnvironment env("", dir.path().c_str(), "m64");
  EXPECT_EQ(launch("a b.scn"), "Invoking:  '" + viewer + "' -aspect_ratio 0.8  'a b.scn' &\n");
  const auto record = wait_for_record(viewer);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (std::vector<std::string>{"-aspect_ratio", "0.8", "a b.scn"}));
}

TEST(LaunchViewer, NotSetMessagesRunNothing) {
  struct Case {
    const char* scenevu_cmd;
    const char* kestrel_root;
    const char* kestrel_mtype;
    const std::string& message;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, kNotSet},
      {"", "", "m64", kNotSet},
      {nullptr, "/opt/k", nullptr, kMtypeNotSet},
      {"", "/opt/k", "", kMtypeNotSet},
  };
  for (const Case& c : cases) {
    ViewerEnvironment env(c.scenevu_cmd, c.kestrel_root, c.kestrel_mtype);
    // The whole output must equal the message, so a line starting with Invoking would fail the
    // test.
    EXPECT_EQ(launch("data.scn"), c.message);
  }
}

// ---- The whole command ----------------------------------------------------

TEST(LaunchViewer, CommandStartsTheViewerOnItsSceneFile) {
  TempDir dir;
  const std::string viewer = dir.file("fakevu");
  make_fake_viewer(viewer);
  // The name has a quote, a blank, a semicolon and a command substitution, all of which must
  // survive both in the scene's file name and on the way through the shell.
  const std::string input = "it's my;data $(x).txt";
  write_file_bytes(dir.file(input), "1\n2\nnext\n3\n4\n");
  RunOptions options;
  options.cwd = dir.path();
  // Set for the child process through its options, so this test needs no ViewerEnvironment.
  options.env = {"SCENEVU_CMD=" + viewer};

  const auto r = surfgram::testing::run_binary(surfgram::testing::surfgram_exe(), {input}, options);
  EXPECT_EQ(r.status, 0);
  // Fixes the order of the steps: the size is reported, then the scene is written, and the viewer
  // is invoked last. The name is plain in the Wrote line and quoted in the command.
  EXPECT_EQ(r.out, " (2 rows x 2 columns)\nWrote it's my;data $(x).scn\nInvoking:  " + viewer +
                       " -aspect_ratio 0.8  'it'\\''s my;data $(x).scn' &\n");
  const auto record = wait_for_record(viewer);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record, (std::vector<std::string>{"-aspect_ratio", "0.8", "it's my;data $(x).scn"}));
  // The viewer was given a finished scene file.
  const std::string scene = read_file_bytes(dir.file("it's my;data $(x).scn"));
  // Searching backwards from position 0 can match only at the start, so this tests how the file
  // begins.
  EXPECT_EQ(scene.rfind("<set_camera>\n", 0), 0u);
  EXPECT_NE(scene.find("name=\"zlabel\""), std::string::npos);
}

TEST(LaunchViewer, NotInteractiveStartsNothing) {
  TempDir dir;
  const std::string viewer = dir.file("fakevu");
  make_fake_viewer(viewer);
  write_file_bytes(dir.file("data.txt"), "1\n2\nnext\n3\n4\n");
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"SCENEVU_CMD=" + viewer};
  adopt_orphans();
  const auto r = surfgram::testing::run_binary(surfgram::testing::surfgram_exe(), {"-ni", "data.txt"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " (2 rows x 2 columns)\nWrote data.scn\n");
  // A viewer started by the run would have been adopted and waited for, and
  // would have written its record by now.
  wait_for_all_children();
  EXPECT_NE(::access((viewer + ".record").c_str(), F_OK), 0);
}

// ---- Pipelines ------------------------------------------------------------

// A terminal for a test: the master side, read by the test, and the name of
// the other side, which a child makes its controlling terminal.
struct Terminal {
  int master = -1;
  std::string slave_name;
  int slave = -1;  // held open by the test, so that the master stays readable
};

std::optional<Terminal> open_terminal() {
  Terminal t;
  t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0) return std::nullopt;
  const char* name = nullptr;
  if (::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0 || (name = ::ptsname(t.master)) == nullptr) {
    ::close(t.master);
    return std::nullopt;
  }
  t.slave_name = name;
  t.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  return t;
}

// What the terminal shows, once it holds needle or after ten seconds without
// it (the viewer's line travels through the terminal on its own time).
std::string terminal_text(int master, const std::string& needle) {
  std::string text;
  struct pollfd p = {master, POLLIN, 0};
  while (text.find(needle) == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    char buf[256];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// Runs "surfgram data.txt | cat > out.txt" through the shell in dir, in a
// session of its own, with the terminal as its controlling terminal when
// one is given, and returns when that shell has ended. Standard input is
// /dev/null; the shell's own messages go to dir/sh.err.
void run_pipeline(const TempDir& dir, const Terminal* terminal) {
  const std::string exe = surfgram::testing::surfgram_exe();
  const std::string err = dir.file("sh.err");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    if (terminal) {
      const int tty = ::open(terminal->slave_name.c_str(), O_RDWR);
      if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
      ::close(tty);
      // The shell leads this session and ends before the viewer; the
      // hang-up that its end sends to the viewer is not part of the test.
      ::signal(SIGHUP, SIG_IGN);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", "\"$0\" data.txt | cat > out.txt", exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A pipeline around surfgram ends when surfgram does, while the viewer it
// started is still running: the stand-in viewer prints a line and then waits
// for the test to open its gate, which the test does only after the
// pipeline has ended. The viewer's line reaches the terminal when there is
// one and is never part of the pipeline's output.
TEST(LaunchViewer, PipelineEndsBeforeTheViewer) {
  const std::string kLine = "a line from the viewer";
  for (const bool with_terminal : {false, true}) {
    SCOPED_TRACE(with_terminal ? "with a terminal" : "without a terminal");
    TempDir dir;
    const std::string viewer = dir.file("vu");
    write_file_bytes(viewer, "#!/bin/sh\necho '" + kLine + "'\nread go < \"$0.gate\"\n: > \"$0.ended\"\n");
    ASSERT_EQ(::chmod(viewer.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((viewer + ".gate").c_str(), 0600), 0);
    // Held open for writing, so that the viewer's open of the gate does not
    // wait and its read waits for the test.
    const int gate = ::open((viewer + ".gate").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    write_file_bytes(dir.file("data.txt"), "1\n2\nnext\n3\n4\n");
    std::optional<Terminal> terminal;
    if (with_terminal) {
      terminal = open_terminal();
      ASSERT_TRUE(terminal && terminal->slave >= 0) << "no terminal to test with";
    }
    ViewerEnvironment env(viewer.c_str(), nullptr, nullptr);
    adopt_orphans();

    // Should the pipeline wait for the viewer, it would wait for ever: the
    // gate opens by itself after a while, and the check below then fails.
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    std::thread keeper([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return ended; })) {
        EXPECT_EQ(::write(gate, "go\n", 3), 3);
      }
    });
    run_pipeline(dir, terminal ? &*terminal : nullptr);
    const bool viewer_ended_first = ::access((viewer + ".ended").c_str(), F_OK) == 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
    }
    done.notify_one();
    keeper.join();
    EXPECT_FALSE(viewer_ended_first) << "the pipeline waited for the viewer";

    EXPECT_EQ(::write(gate, "go\n", 3), 3);
    wait_for_all_children();
    ::close(gate);
    EXPECT_EQ(::access((viewer + ".ended").c_str(), F_OK), 0) << "the viewer did not run";
    EXPECT_EQ(read_file_bytes(dir.file("out.txt")), " (2 rows x 2 columns)\nWrote data.scn\nInvoking:  " + viewer +
                                                        " -aspect_ratio 0.8  'data.scn' &\n");
    EXPECT_EQ(read_file_bytes(dir.file("sh.err")), "");
    if (terminal) {
      EXPECT_NE(terminal_text(terminal->master, kLine).find(kLine), std::string::npos);
      ::close(terminal->slave);
      ::close(terminal->master);
    }
  }
}

}  // namespace
}  // namespace surfgram
