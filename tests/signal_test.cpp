// Signals in the middle of a write, through both built programs run as
// child processes: the temporary is removed, an older file of the output's
// name is kept, and the process ends by the signal itself. A preloaded
// library (stop_in_write.cpp) stops the child right after its first write
// into the temporary; the test sends the signal there and lets the child go
// on, so nothing depends on the machine's speed.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/run_binary.h"

namespace surfgram::testing {
namespace {

const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// One file written by one of the programs: surfgram's scene from data.txt,
// or one of scenevu's outputs from plot.scn.
struct Output {
  const char* what;
  bool viewer;
  std::vector<std::string> args;
  const char* name;
};

// Names the case in the test's name.
void PrintTo(const Output& output, std::ostream* os) { *os << output.what; }

const Output kOutputs[] = {
    {"scene", false, {"-ni", "data.txt"}, "data.scn"},
#ifdef SCENEVU_EXE
    {"PNG", true, {"--size", "320x240", "--png", "out.png", "plot.scn"}, "out.png"},
    {"page", true, {"--html", "out.html", "plot.scn"}, "out.html"},
    {"glTF", true, {"--gltf", "out.glb", "plot.scn"}, "out.glb"},
    {"SVG", true, {"--svg", "out.svg", "plot.scn"}, "out.svg"},
    {"PDF", true, {"--pdf", "out.pdf", "plot.scn"}, "out.pdf"},
#endif
};

// A 100 x 100 grid: its scene (6 MB) and every output of it fill the
// programs' output buffers several times.
std::string matrix_text() {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) text += std::to_string((i * 7 + j * 13) % 97) + "\n";
    text += "next\n";
  }
  return text;
}

const std::string& plot_scene() {
  static const std::string scene = [] {
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), matrix_text());
    RunOptions options;
    options.cwd = dir.path();
    run_binary(surfgram_exe(), {"-ni", "data.txt"}, options);
    return read_file_bytes(dir.file("data.scn"));
  }();
  return scene;
}

// The output's input and an older file of the output's name, in dir.
std::vector<std::string> prepare(const Output& output, const TempDir& dir) {
  const std::string input = output.viewer ? "plot.scn" : "data.txt";
  write_file_bytes(dir.file(input), output.viewer ? plot_scene() : matrix_text());
  write_file_bytes(dir.file(output.name), "OLD\n");
  std::vector<std::string> files = {input, output.name};
  std::sort(files.begin(), files.end());
  return files;
}

struct Start {
  bool stop_in_write = false;
  long file_size_limit = -1;  // RLIMIT_FSIZE, with SIGXFSZ at its default action
  int ignored = 0;            // a signal the child starts with ignored (nohup), or 0
};

// Starts the output's program in dir with the handled signals at their
// default action (but `ignored`), none blocked and no core files; what it
// prints goes to files in log.
pid_t start(const Output& output, const TempDir& dir, const TempDir& log, const Start& how) {
#ifdef SCENEVU_EXE
  const std::string exe = output.viewer ? SCENEVU_EXE : surfgram_exe();
#else
  const std::string exe = surfgram_exe();
#endif
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "MESA_SHADER_CACHE_DISABLE=true"};
  // A sanitizer runtime would refuse a library preloaded before it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
  if (how.stop_in_write) env.push_back("LD_PRELOAD=" STOP_IN_WRITE);
  std::vector<char*> argv = {const_cast<char*>(exe.c_str())}, envp;
  for (const std::string& a : output.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = log.file("out"), err = log.file("err");

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
  if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
  for (int sig : kHandledSignals) ::signal(sig, sig == how.ignored ? SIG_IGN : SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit limit = {0, 0};
  ::setrlimit(RLIMIT_CORE, &limit);
  if (how.file_size_limit >= 0) {
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(how.file_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ::execve(exe.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

// How a child ended or stopped, as text for readable failures.
std::string outcome(int wstatus) {
  if (WIFSTOPPED(wstatus)) return "stopped";
  if (WIFSIGNALED(wstatus)) return std::string("ended by ") + sigabbrev_np(WTERMSIG(wstatus));
  return "exit status " + std::to_string(WEXITSTATUS(wstatus));
}
std::string ended_by(int sig) { return std::string("ended by ") + sigabbrev_np(sig); }

std::string wait_for(pid_t pid, int options = 0) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, options) < 0 && errno == EINTR) {
  }
  return outcome(wstatus);
}

std::string printed(const TempDir& log) {
  return "standard output: " + read_file_bytes(log.file("out")) +
         "\nstandard error: " + read_file_bytes(log.file("err"));
}

// The names in dir that hold ".tmp-".
std::vector<std::string> temporaries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const std::string& name : list_files(dir.path()))
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  return names;
}

class SignalDuringWrite : public ::testing::TestWithParam<Output> {};

// Every handled signal, sent while the child is stopped in its first write
// into the temporary; an ignored one, which the run must go on ignoring; and
// SIGKILL, which no program can catch: its temporary stays, under a name
// that no later run takes for the output and that a later run leaves alone.
TEST_P(SignalDuringWrite, RemovesTheTemporaryAndKeepsTheOldFile) {
  const Output& output = GetParam();
  struct Row {
    const char* what;
    int sig;
    bool ignored;
  };
  const Row rows[] = {
      {"Ctrl-C", SIGINT, false},
      {"kill", SIGTERM, false},
      {"the terminal closed", SIGHUP, false},
      {"a reader gone", SIGPIPE, false},
      {"a file size limit", SIGXFSZ, false},
      {"hang-up under nohup", SIGHUP, true},
      {"kill -9", SIGKILL, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir, log;
    const std::vector<std::string> files = prepare(output, dir);
    const pid_t pid = start(output, dir, log, {true, -1, row.ignored ? row.sig : 0});
    ASSERT_EQ(wait_for(pid, WUNTRACED), "stopped") << printed(log);
    ASSERT_EQ(temporaries(dir).size(), 1u);
    ::kill(pid, row.sig);
    ::kill(pid, SIGCONT);
    const std::string ended = wait_for(pid);
    if (row.ignored) {
      EXPECT_EQ(ended, "exit status 0") << printed(log);
      EXPECT_EQ(list_files(dir.path()), files);
      EXPECT_NE(read_file_bytes(dir.file(output.name)), "OLD\n");
      continue;
    }
    EXPECT_EQ(ended, ended_by(row.sig)) << printed(log);
    EXPECT_EQ(read_file_bytes(dir.file(output.name)), "OLD\n");
    if (row.sig != SIGKILL) {
      EXPECT_EQ(list_files(dir.path()), files);
      continue;
    }
    // What a killed run leaves: its temporary, named after the output with
    // a suffix, so it has no extension of a scene or a picture.
    const std::vector<std::string> stale = temporaries(dir);
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].rfind(std::string(output.name) + ".tmp-", 0), 0u) << stale[0];
    const std::string stale_bytes = read_file_bytes(dir.file(stale[0]));
    EXPECT_FALSE(stale_bytes.empty());
    // A later run writes the output and leaves the stale temporary alone.
    TempDir later_log;
    EXPECT_EQ(wait_for(start(output, dir, later_log, {})), "exit status 0") << printed(later_log);
    EXPECT_NE(read_file_bytes(dir.file(output.name)), "OLD\n");
    EXPECT_EQ(temporaries(dir), stale);
    EXPECT_EQ(read_file_bytes(dir.file(stale[0])), stale_bytes);
  }
}

// A real file size limit with SIGXFSZ at its default action: the write that
// crosses the limit raises the signal, the temporary goes and the process
// ends by it. (OutputFailure.WriteFailsMidway covers the limit with SIGXFSZ
// ignored, where the write fails and the program reports it.)
TEST_P(SignalDuringWrite, FileSizeLimitWithTheDefaultAction) {
  const Output& output = GetParam();
  TempDir dir, log;
  const std::vector<std::string> files = prepare(output, dir);
  EXPECT_EQ(wait_for(start(output, dir, log, {false, 4096, 0})), ended_by(SIGXFSZ)) << printed(log);
  EXPECT_EQ(list_files(dir.path()), files);
  EXPECT_EQ(read_file_bytes(dir.file(output.name)), "OLD\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, SignalDuringWrite, ::testing::ValuesIn(kOutputs),
                         [](const ::testing::TestParamInfo<Output>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace surfgram::testing
