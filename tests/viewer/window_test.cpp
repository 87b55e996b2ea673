// The window, on an X server of the test's own (Xvfb, with Mesa's software
// renderer), driven by real input events (xdotool through the XTEST
// extension): the window shows what the off-screen path renders; orbit, zoom
// and reset change the view and "s" saves it; resizing keeps the title at the
// top centre; "q" quits with status 0. Every wait for the viewer has a
// generous limit so that a broken viewer fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::RunOptions;
using surfgram::testing::run_binary;
using surfgram::testing::TempDir;
using surfgram::testing::write_file_bytes;

constexpr int kPatience = 60;  // seconds

std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A child process whose standard output and error come through one pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string text;  // everything read so far

  // Reads until text holds needle; false when the child ends or time runs out.
  bool wait_for(const std::string& needle) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (text.find(needle) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  // The exit status, or -1 when it does not end in time (it is killed then).
  int wait_exit() {
    for (int i = 0; i < kPatience * 20; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

void spawn(Child& c, const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::string& cwd, int extra_fd = -1) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  c.pid = fork();
  ASSERT_GE(c.pid, 0);
  if (c.pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (extra_fd >= 0) fcntl(extra_fd, F_SETFD, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  c.out = pipe_fds[0];
}

// Xvfb on a free display, for the whole program.
class XServer : public ::testing::Environment {
 public:
  static std::string display;
  void SetUp() override {
    std::string xvfb = find_program("Xvfb");
    ASSERT_FALSE(xvfb.empty()) << "Xvfb is needed (package xvfb; scripts/install-deps.sh installs it)";
    ASSERT_FALSE(find_program("xdotool").empty()) << "xdotool is needed (scripts/install-deps.sh)";
    // Xvfb writes the display number it took to the -displayfd descriptor.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    spawn(server_, {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                    "tcp", "-ac", "-noreset"},
          {"PATH=/usr/bin:/bin"}, "", fds[1]);
    close(fds[1]);
    Child number;
    number.out = fds[0];
    ASSERT_TRUE(number.wait_for("\n")) << "Xvfb did not start: " << server_.text;
    display = ':';
    display += number.text.substr(0, number.text.find('\n'));
  }
  void TearDown() override {
    if (server_.pid > 0) kill(server_.pid, SIGTERM);
    server_.wait_exit();
  }

 private:
  Child server_;
};
std::string XServer::display;
const auto* const kXServer = ::testing::AddGlobalTestEnvironment(new XServer);

std::vector<std::string> x_env() {
  return {"DISPLAY=" + XServer::display, "PATH=/usr/local/bin:/usr/bin:/bin"};
}

// Runs xdotool with the arguments; its standard output.
std::string xdotool(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = x_env();
  auto r = run_binary(find_program("xdotool"), args, options);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string window_of(const std::string& title) {
  for (int i = 0; i < kPatience * 10; ++i) {
    RunOptions options;
    options.env = x_env();
    auto r = run_binary(find_program("xdotool"), {"search", "--onlyvisible", "--name", title}, options);
    if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

Image picture(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(read_png(path, image, error)) << path << ": " << error;
  return image;
}

// The share of pixels that differ by more than 48 in some channel.
double differing(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
    if (d > 48) ++n;
  }
  return static_cast<double>(n) / static_cast<double>(a.rgb.size() / 3);
}

TEST(Window, ShowsTheOffscreenPictureAndFollowsInput) {
  TempDir dir;
  write_file_bytes(dir.file("surface.scn"), testing::read_text(testing::scene_dir() + "/surface.scn"));
  // The off-screen picture of the same scene and size, for comparison.
  RunOptions options;
  options.cwd = dir.path();
  auto reference = run_binary(SCENEVU_EXE, {"--size", "320x256", "--png", "reference.png", "surface.scn"}, options);
  ASSERT_EQ(reference.status, 0) << reference.err;

  Child viewer;
  spawn(viewer, {SCENEVU_EXE, "--timing", "--size", "320x256", "surface.scn"}, x_env(), dir.path());
  ASSERT_TRUE(viewer.wait_for("first frame")) << viewer.text;
  std::string w = window_of("surface.scn - scenevu");
  ASSERT_FALSE(w.empty()) << "no window: " << viewer.text;
  EXPECT_EQ(getsid(viewer.pid), viewer.pid) << "the viewer leaves the terminal's session";

  // The pointer over the window gives it the keyboard too (no window manager).
  xdotool({"mousemove", "--window", w, "160", "128", "key", "s"});
  ASSERT_TRUE(viewer.wait_for("Wrote surface.png\n")) << viewer.text;
  Image first = picture(dir.file("surface.png"));
  EXPECT_EQ(first.width, 320);
  EXPECT_LT(differing(first, picture(dir.file("reference.png"))), 0.01);

  // Orbit: a left drag.
  xdotool({"mousedown", "1", "mousemove_relative", "--sync", "40", "10", "mouseup", "1", "key", "s"});
  ASSERT_TRUE(viewer.wait_for("Wrote surface-1.png\n")) << viewer.text;
  Image orbited = picture(dir.file("surface-1.png"));
  EXPECT_GT(differing(orbited, first), 0.05);

  // Zoom: three steps of the wheel.
  xdotool({"click", "--repeat", "3", "4", "key", "s"});
  ASSERT_TRUE(viewer.wait_for("Wrote surface-2.png\n")) << viewer.text;
  EXPECT_GT(differing(picture(dir.file("surface-2.png")), orbited), 0.05);

  // Pan with the right button, then reset: the first picture again.
  xdotool({"mousedown", "3", "mousemove_relative", "--sync", "30", "0", "mouseup", "3", "key", "r", "key", "s"});
  ASSERT_TRUE(viewer.wait_for("Wrote surface-3.png\n")) << viewer.text;
  EXPECT_LT(differing(picture(dir.file("surface-3.png")), first), 0.01);

  // The keys are listed on h.
  xdotool({"key", "h"});
  ASSERT_TRUE(viewer.wait_for("q or Esc quits")) << viewer.text;

  // Resized wide and low: undistorted, the title still centred at the top.
  xdotool({"windowsize", "--sync", w, "400", "160", "mousemove", "--window", w, "200", "80", "key", "s"});
  ASSERT_TRUE(viewer.wait_for("Wrote surface-4.png\n")) << viewer.text;
  Image wide = picture(dir.file("surface-4.png"));
  EXPECT_EQ(wide.width, 400);
  EXPECT_EQ(wide.height, 160);
  int left = 0, right = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < wide.width; ++x) {
      const std::uint8_t* p = &wide.rgb[(static_cast<std::size_t>(y) * wide.width + x) * 3];
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) (x < wide.width / 2 ? left : right)++;
    }
  EXPECT_GT(left + right, 10) << "the title's pixels near the top";
  EXPECT_NEAR(static_cast<double>(left) / std::max(1, left + right), 0.5, 0.15);

  // A hang-up, as when the terminal closes, does not end the viewer; q does.
  kill(viewer.pid, SIGHUP);
  xdotool({"key", "q"});
  EXPECT_EQ(viewer.wait_exit(), 0) << viewer.text;
}

TEST(Window, WithoutAReachableDisplayTheViewerRendersOffscreen) {
  TempDir dir;
  write_file_bytes(dir.file("data.scn"), "<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n");
  RunOptions options;
  options.cwd = dir.path();
  options.env = {"DISPLAY=:31999"};
  auto r = run_binary(SCENEVU_EXE, {"--size", "64x48", "data.scn"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Wrote data.png (no window, so the picture went to a PNG file)\n");
  EXPECT_NE(r.err.find("scenevu: cannot open a window ("), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(picture(dir.file("data.png")).width, 64);
}

}  // namespace
}  // namespace scenevu
