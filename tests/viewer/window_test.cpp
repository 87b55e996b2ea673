// The window, on an X server of the test's own (Xvfb, with Mesa's software
// renderer), driven by real input events (xdotool through the XTEST
// extension): the window shows what the off-screen path renders; orbit, zoom
// and reset change the view and "s" saves it; resizing keeps the title at the
// top centre; "q" quits with status 0. Every wait for the viewer has a
// generous limit so that a broken viewer fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "scenevu/image.h"
#include "scenevu/vec.h"
#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::run_binary;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;
using surfgram::testing::write_file_bytes;
using testing::differing;
using testing::picture;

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

  // How often needle stands in text.
  std::size_t count(const std::string& needle) const {
    std::size_t n = 0;
    for (std::size_t k = text.find(needle); k != std::string::npos; k = text.find(needle, k + 1)) ++n;
    return n;
  }
  // Reads until text holds needle; false when the child ends or time runs out.
  bool wait_for(const std::string& needle) { return wait_for(needle, 1); }
  // Reads until text holds needle the given number of times.
  bool wait_for(const std::string& needle, std::size_t times) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPatience);
    while (count(needle) < times) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
    spawn(server_,
          {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac",
           "-noreset"},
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

std::vector<std::string> x_env() { return {"DISPLAY=" + XServer::display, "PATH=/usr/local/bin:/usr/bin:/bin"}; }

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

// The off-screen picture of the test scene surface.scn at the size of the
// window tests and with the options: surface.scn is written to dir, the
// picture to dir/reference.png.
void render_surface(const TempDir& dir, const std::vector<std::string>& options, Image& reference) {
  write_file_bytes(dir.file("surface.scn"), testing::read_text(testing::scene_dir() + "/surface.scn"));
  RunOptions run;
  run.cwd = dir.path();
  std::vector<std::string> args = {"--size", "320x256"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"--png", "reference.png", "surface.scn"});
  auto r = run_binary(SCENEVU_EXE, args, run);
  ASSERT_EQ(r.status, 0) << r.err;
  reference = picture(dir.file("reference.png"));
}

TEST(Window, ShowsTheOffscreenPictureAndFollowsInput) {
  TempDir dir;
  // The off-screen picture of the same scene and size, for comparison.
  Image reference;
  ASSERT_NO_FATAL_FAILURE(render_surface(dir, {}, reference));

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
  EXPECT_LT(differing(first, reference), 0.01);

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

// A viewer with --timing on a test scene, in a folder of its own, and its
// window.
struct Viewer {
  TempDir dir;
  Child child;
  std::string window;
  std::string stem;  // the scene's name without .scn: pictures are saved as stem.png, stem-1.png ...
  int saves = 0;

  // Starts the viewer with args and the scene file name; the file must be in
  // dir already.
  // title: what the window's title begins with, when not the scene's name.
  void start(const std::string& scene, const std::vector<std::string>& args, const std::string& title = "") {
    stem = scene.substr(0, scene.rfind('.'));
    std::vector<std::string> argv = {SCENEVU_EXE, "--timing"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(scene);
    spawn(child, argv, x_env(), dir.path());
    window = window_of((title.empty() ? scene : title) + " - scenevu");
    ASSERT_FALSE(window.empty()) << "no window: " << child.text;
  }
  void start_on(const char* test_scene, const std::vector<std::string>& args) {
    write_file_bytes(dir.file(test_scene), testing::read_text(testing::scene_dir() + "/" + test_scene));
    start(test_scene, args);
    ASSERT_TRUE(child.wait_for("first frame")) << child.text;
    // The pointer over the window gives it the keyboard too (no window manager).
    xdotool({"mousemove", "--window", window, "160", "128"});
  }
  // Starts the viewer at 320x256 on slow.scn, a pipe whose writer is the
  // test, writes head into it and waits until the window is shown; fd is the
  // pipe's end, left open, so that the load cannot end until it is closed.
  void start_on_pipe(const std::string& head, int& fd) {
    stem = "slow";
    std::string fifo = dir.file("slow.scn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    spawn(child, {SCENEVU_EXE, "--timing", "--size", "320x256", "slow.scn"}, x_env(), dir.path());
    fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    window = window_of("slow.scn - scenevu");
    ASSERT_FALSE(window.empty()) << "no window while the scene loads: " << child.text;
    ASSERT_TRUE(child.wait_for("window shown")) << child.text;
  }
  // Sends xdotool commands and waits until a frame more has been drawn.
  void act(const std::vector<std::string>& commands) {
    std::size_t frames = child.count("scenevu: frame");
    xdotool(commands);
    ASSERT_TRUE(child.wait_for("scenevu: frame", frames + 1)) << child.text;
  }
  // The scene on screen, saved with s (the panels over it are not saved).
  Image save() {
    std::string name = saves == 0 ? stem + ".png" : stem + "-" + std::to_string(saves) + ".png";
    ++saves;
    xdotool({"key", "s"});
    EXPECT_TRUE(child.wait_for("Wrote " + name + "\n")) << child.text;
    return picture(dir.file(name));
  }
  // What the X server shows in the window, panels included.
  Image grab() {
    std::string path = dir.file("grab.png");
    RunOptions options;
    options.env = x_env();
    auto r = run_binary(find_program("import"), {"-window", window, "png:" + path}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return picture(path);
  }
  // Grabs the window until done(picture) holds, or a generous time has
  // passed; the last picture. The viewer's frame lines come when a frame is
  // drawn, which may be a moment before the X server shows it, so a test
  // that looks at the screen waits for what it expects to see.
  template <typename Done>
  Image grab_until(Done done) {
    Image image = grab();
    for (int i = 0; i < kPatience * 5 && !done(image); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      image = grab();
    }
    return image;
  }
  void quit() {
    xdotool({"key", "q"});
    EXPECT_EQ(child.wait_exit(), 0) << child.text;
  }
  // Presses v: what it printed, "--view VALUE --size WxH", as the arguments.
  std::vector<std::string> printed_view() {
    const std::string mark = "\n--view ";
    const std::size_t before = child.count(mark);
    xdotool({"key", "v"});
    EXPECT_TRUE(child.wait_for(mark, before + 1)) << child.text;
    std::size_t at = child.text.find(mark);
    for (std::size_t k = 0; k < before && at != std::string::npos; ++k) at = child.text.find(mark, at + 1);
    if (at == std::string::npos) return {};
    // The rest of the line.
    while (child.text.find('\n', at + 1) == std::string::npos)
      if (!child.wait_for("\n", child.count("\n") + 1)) return {};
    std::string line = child.text.substr(at + 1, child.text.find('\n', at + 1) - at - 1);
    std::vector<std::string> words;
    for (std::size_t k = 0; k < line.size();) {
      std::size_t end = std::min(line.find(' ', k), line.size());
      words.push_back(line.substr(k, end - k));
      k = end + 1;
    }
    EXPECT_EQ(words.size(), 4u) << line;
    return words;
  }
  // Presses v until the window has the size (WxH), which a resize or full
  // screen gives it a moment later; what it printed last.
  std::vector<std::string> printed_view_at(const std::string& size) {
    std::vector<std::string> words = printed_view();
    for (int i = 0; i < kPatience * 5 && (words.size() != 4 || words[3] != size); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      words = printed_view();
    }
    EXPECT_EQ(words.size() == 4 ? words[3] : "", size);
    return words;
  }
  // The numbers of the printed view: azimuth, elevation, distance, x, y, z.
  std::vector<double> view_numbers() {
    std::vector<std::string> words = printed_view();
    std::vector<double> n;
    if (words.size() < 2) return n;
    for (std::size_t k = 0; k <= words[1].size();) {
      std::size_t end = std::min(words[1].find(',', k), words[1].size());
      n.push_back(std::strtod(words[1].substr(k, end - k).c_str(), nullptr));
      k = end + 1;
    }
    EXPECT_EQ(n.size(), 6u) << words[1];
    n.resize(6);
    return n;
  }
};

// The share of pixels below the top fifth (where the title stands) that
// differ from the background, which the bottom right corner shows.
double plot_share(const Image& image) {
  if (image.rgb.empty()) return 0;
  const std::uint8_t* bg = &image.rgb[image.rgb.size() - 3];
  std::size_t n = 0, all = 0;
  for (int y = image.height / 5; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x, ++all) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 30) ++n;
    }
  return static_cast<double>(n) / static_cast<double>(all);
}

TEST(Window, HelpIsShownOverThePlotUntilPressedAgain) {
  ASSERT_FALSE(find_program("import").empty()) << "import is needed (package imagemagick)";
  Viewer v;
  Image ref;
  ASSERT_NO_FATAL_FAILURE(render_surface(v.dir, {}, ref));
  v.start_on("surface.scn", {"--size", "320x256"});
  Image plain = v.grab_until([&](const Image& i) { return differing(i, ref) < 0.01; });
  ASSERT_LT(differing(plain, ref), 0.01) << "the plot on the screen";
  xdotool({"key", "h"});
  Image help = v.grab_until([&](const Image& i) { return differing(i, plain) > 0.05; });
  EXPECT_GT(differing(help, plain), 0.05) << "the help is drawn over the plot";
  ASSERT_TRUE(v.child.wait_for("q or Esc quits")) << v.child.text;
  EXPECT_EQ(v.child.count("q or Esc quits"), 1u) << "and still listed on the terminal";
  // Drawn over the plot, the help is not in a saved picture; the note that
  // confirms the save is in the window.
  EXPECT_LT(differing(v.save(), plain), 0.01);
  Image noted = v.grab_until([&](const Image& i) { return differing(i, help) > 0.0; });
  EXPECT_GT(differing(noted, help), 0.0) << "the note that confirms the save";
  xdotool({"key", "h"});
  EXPECT_LT(differing(v.grab_until([&](const Image& i) { return differing(i, plain) < 0.05; }), plain), 0.05)
      << "the help is gone, the note may still be there";
  // The note goes after a moment: the window is the plain plot again.
  Image after = v.grab_until([&](const Image& i) { return differing(i, plain) < 0.002; });
  EXPECT_LT(differing(after, plain), 0.002);
  v.quit();
}

TEST(Window, ZoomStopsWhileThePlotIsInView) {
  Viewer v;
  v.start_on("surface.scn", {"--size", "320x256"});
  double start = plot_share(v.save());
  // Without limits 60 steps in put the eye far inside the plot's box, and
  // 120 out leave a dot of the plot.
  v.act({"click", "--repeat", "60", "--delay", "5", "4"});
  Image near = v.save();
  EXPECT_GT(plot_share(near), start) << "nearer than at the start";
  EXPECT_GT(plot_share(near), 0.5) << "the plot still fills much of the window";
  EXPECT_GT(v.child.count("scenevu: frame"), 0u);
  v.act({"click", "--repeat", "120", "--delay", "5", "5"});
  Image far = v.save();
  EXPECT_LT(plot_share(far), start);
  EXPECT_GT(plot_share(far), 0.004) << "the plot is not a dot";
  v.quit();
}

TEST(Window, ResetReturnsToTheViewGivenOnTheCommandLine) {
  Viewer v;
  Image ref;
  ASSERT_NO_FATAL_FAILURE(render_surface(v.dir, {"--view", "-60,15"}, ref));
  v.start_on("surface.scn", {"--size", "320x256", "--view", "-60,15"});
  Image start = v.save();
  EXPECT_LT(differing(start, ref), 0.01);
  v.act({"key", "v"});
  EXPECT_NE(v.child.text.find("\n--view -60,15,"), std::string::npos) << v.child.text;
  v.act({"mousedown", "1", "mousemove_relative", "--sync", "50", "20", "mouseup", "1"});
  Image orbited = v.save();
  EXPECT_GT(differing(orbited, start), 0.05);
  v.act({"key", "r"});
  EXPECT_LT(differing(v.save(), start), 0.01);

  // A middle drag pans.
  v.act({"mousedown", "2", "mousemove_relative", "--sync", "40", "0", "mouseup", "2"});
  Image panned = v.save();
  EXPECT_GT(differing(panned, start), 0.05);
  v.act({"key", "v"});
  EXPECT_EQ(v.child.count("\n--view -60,15,"), 2u) << "panning keeps the angles";
  v.quit();
}

TEST(Window, OpensBeforeTheSceneHasLoadedAndShowsTheProgress) {
  ASSERT_FALSE(find_program("import").empty()) << "import is needed (package imagemagick)";
  // The scene comes through a pipe whose writer is this test: until it is
  // closed the load cannot end.
  Viewer v;
  std::string scene = testing::read_text(testing::scene_dir() + "/surface.scn");
  std::size_t half = scene.size() / 2;
  int fd = -1;
  ASSERT_NO_FATAL_FAILURE(v.start_on_pipe(scene.substr(0, half), fd));
  EXPECT_EQ(v.child.count("loaded"), 0u) << v.child.text;
  Image loading = v.grab();
  // The rest of the scene: then the plot.
  ASSERT_EQ(write(fd, scene.data() + half, scene.size() - half), static_cast<ssize_t>(scene.size() - half));
  close(fd);
  ASSERT_TRUE(v.child.wait_for("first frame")) << v.child.text;
  Image plot = v.grab_until([&](const Image& i) { return differing(i, loading) > 0.2; });
  EXPECT_GT(differing(plot, loading), 0.2);
  v.quit();
}

TEST(Window, QuitWhileTheSceneLoadsEndsAtOnce) {
  Viewer v;
  int fd = -1;
  ASSERT_NO_FATAL_FAILURE(v.start_on_pipe("<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n", fd));
  // The pipe stays open: the viewer must not wait for the rest.
  xdotool({"mousemove", "--window", v.window, "160", "128", "key", "q"});
  EXPECT_EQ(v.child.wait_exit(), 0) << v.child.text;
  close(fd);
}

TEST(Window, AFileThatIsNoSceneClosesTheWindowWithItsMessage) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a matrix", "1 2 3\n4 5 6\n7 8 9\n",
       "scenevu: data.txt: holds no scene elements (it looks like a matrix of numbers; surfgram makes scene "
       "files from such files)\n"},
      {"an empty file", "", "scenevu: data.txt: holds no scene elements\n"},
      {"a glTF model", "glTF\x02\x01\x01\x01",
       "scenevu: data.txt: is a glTF model (binary glTF, .glb), not a scene file; scenevu reads scene files "
       "(.scn), as surfgram writes them, and writes glTF models with --gltf\n"},
      {"a PNG picture", "\x89PNG\r\n\x1a\n\x01\x01\x01\rIHDR",
       "scenevu: data.txt: is a PNG picture, not a scene file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.txt"), c.text);
    Child viewer;
    spawn(viewer, {SCENEVU_EXE, "data.txt"}, x_env(), dir.path());
    EXPECT_EQ(viewer.wait_exit(), 1);
    viewer.wait_for("\n");
    EXPECT_EQ(viewer.text, c.message);
  }
}

// A large scene turns through reduced frames and shows the full frame once
// the pointer rests; a small one (above) is always drawn in full.
TEST(Window, ALargeSceneMovesThroughReducedFramesAndThenShowsTheFullFrame) {
  Viewer v;
  write_file_bytes(v.dir.file("large.scn"), testing::large_plot(300));
  ASSERT_NO_FATAL_FAILURE(v.start("large.scn", {"--size", "320x256"}));
  // The reduced drawing comes first, at once followed by the full frame.
  ASSERT_TRUE(v.child.wait_for("first frame")) << v.child.text;
  ASSERT_TRUE(v.child.wait_for("full frame")) << v.child.text;
  EXPECT_EQ(v.child.text.find("after the last motion"), std::string::npos) << v.child.text;
  xdotool({"mousemove", "--window", v.window, "100", "128", "mousedown", "1"});
  for (int i = 0; i < 6; ++i) xdotool({"mousemove_relative", "--sync", "15", "3"});
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(v.child.wait_for("s (reduced)\n")) << v.child.text;
  ASSERT_TRUE(v.child.wait_for("after the last motion")) << v.child.text;
  v.quit();
  // The frame reported as the one after the motion is a full one. (Frames
  // after it may be reduced again: a pointer event that a loaded machine
  // delivers late is motion too.)
  const std::string& text = v.child.text;
  const std::size_t after = text.find("after the last motion");
  const std::size_t frame = text.rfind("scenevu: frame", after);
  ASSERT_NE(frame, std::string::npos) << text;
  const std::string line = text.substr(frame, text.find('\n', frame) - frame);
  EXPECT_EQ(line.find("(reduced)"), std::string::npos) << line;
}

// The off-screen picture of a scene in dir with the arguments.
Image offscreen(const TempDir& dir, const std::string& scene, std::vector<std::string> args) {
  RunOptions run;
  run.cwd = dir.path();
  args.insert(args.end(), {"--png", "offscreen.png", scene});
  auto r = run_binary(SCENEVU_EXE, args, run);
  EXPECT_EQ(r.status, 0) << r.err;
  return picture(dir.file("offscreen.png"));
}

// What v prints, given back to --view with its --size, renders the picture
// s saved: after an orbit, a step of the wheel and a pan, all of which the
// two angles alone lose. S saves at twice the pixels, as --scale 2 renders.
TEST(Window, TheViewItPrintsRendersThePictureItSaves) {
  Viewer v;
  v.start_on("surface.scn", {"--size", "320x256"});
  v.act({"mousedown", "1", "mousemove_relative", "--sync", "37", "11", "mouseup", "1"});
  v.act({"click", "4"});
  v.act({"mousedown", "3", "mousemove_relative", "--sync", "13", "5", "mouseup", "3"});
  Image saved = v.save();
  std::vector<std::string> printed = v.printed_view();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[2], "--size");
  EXPECT_EQ(printed[3], "320x256");
  EXPECT_LT(differing(offscreen(v.dir, "surface.scn", printed), saved), 0.01);

  const std::size_t before = v.child.count("Wrote surface-1.png\n");
  xdotool({"key", "S"});
  ASSERT_TRUE(v.child.wait_for("Wrote surface-1.png\n", before + 1)) << v.child.text;
  Image large = picture(v.dir.file("surface-1.png"));
  EXPECT_EQ(large.width, 640);
  EXPECT_EQ(large.height, 512);
  printed.insert(printed.end(), {"--scale", "2"});
  EXPECT_LT(differing(offscreen(v.dir, "surface.scn", printed), large), 0.01);
  ++v.saves;
  // The picture on screen is still the one saved before.
  EXPECT_LT(differing(v.save(), saved), 0.01);
  v.quit();
}

// Keys for the common moves, each checked by the view it leaves: the
// arrows turn, + and - zoom, x, y and z look along the axes (again: from
// behind), a sideways scroll pans, f fills the screen and back, r returns.
TEST(Window, KeysForTheCommonMoves) {
  Viewer v;
  v.start_on("surface.scn", {"--size", "320x256", "--view", "30,20"});
  const std::vector<double> start = v.view_numbers();
  ASSERT_EQ(start[0], 30);
  ASSERT_EQ(start[1], 20);
  struct Step {
    std::vector<std::string> input;
    double azimuth, elevation;  // what the view's angles are after it
    int distance;               // -1 nearer than before, 0 the same, 1 further
    bool panned;                // the point looked at moved
  };
  const Step steps[] = {
      {{"key", "Left"}, 35, 20, 0, false},  {{"key", "Right"}, 30, 20, 0, false},
      {{"key", "Down"}, 30, 25, 0, false},  {{"key", "Up"}, 30, 20, 0, false},
      {{"key", "plus"}, 30, 20, -1, false}, {{"key", "minus"}, 30, 20, 1, false},
      {{"key", "x"}, 90, 0, 0, false},      {{"key", "x"}, -90, 0, 0, false},
      {{"key", "y"}, 0, 89.5, 0, false},    {{"key", "y"}, 0, -89.5, 0, false},
      {{"key", "z"}, 0, 0, 0, false},       {{"key", "z"}, 180, 0, 0, false},
      {{"click", "7"}, 180, 0, 0, true},
  };
  std::vector<double> before = start;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.input[1]);
    xdotool(step.input);
    const std::vector<double> now = v.view_numbers();
    EXPECT_NEAR(now[0], step.azimuth, 1e-3);
    EXPECT_NEAR(now[1], step.elevation, 1e-3);
    const double ratio = now[2] / before[2];
    EXPECT_EQ(ratio < 0.95 ? -1 : ratio > 1.05 ? 1 : 0, step.distance) << ratio;
    if (step.distance == 0) {
      EXPECT_NEAR(ratio, 1, 1e-3);
    }
    const double moved = std::abs(now[3] - before[3]) + std::abs(now[4] - before[4]) +
                         std::abs(now[5] - before[5]);
    EXPECT_EQ(moved > 1e-3, step.panned) << moved;
    before = now;
  }
  // Full screen: the picture has the screen's size; f again, the window's.
  xdotool({"key", "f"});
  v.printed_view_at("1024x768");
  xdotool({"key", "f"});
  v.printed_view_at("320x256");
  xdotool({"key", "r"});
  EXPECT_EQ(v.view_numbers(), start);
  v.quit();
}

// The share of the pixels of a region (fractions of the picture) that differ
// from the other picture's.
double differing_in(const Image& a, const Image& b, double x0, double y0, double x1, double y1) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1;
  std::size_t n = 0, all = 0;
  for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); ++y)
    for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); ++x, ++all) {
      const std::size_t k = (static_cast<std::size_t>(y) * a.width + x) * 3;
      n += a.rgb[k] != b.rgb[k] || a.rgb[k + 1] != b.rgb[k + 1] || a.rgb[k + 2] != b.rgb[k + 2];
    }
  return all ? static_cast<double>(n) / static_cast<double>(all) : 0;
}

// The window opens with a hint in the lower left corner that h shows the
// keys, which goes after a few seconds; t shows the frame time in the lower
// right corner until pressed again.
TEST(Window, AHintOnOpeningAndTheFrameTime) {
  ASSERT_FALSE(find_program("import").empty()) << "import is needed (package imagemagick)";
  Viewer v;
  Image ref;
  ASSERT_NO_FATAL_FAILURE(render_surface(v.dir, {}, ref));
  v.start_on("surface.scn", {"--size", "320x256"});
  Image hint = v.grab_until([&](const Image& i) { return differing_in(i, ref, 0, 0.8, 0.5, 1) > 0.05; });
  EXPECT_GT(differing_in(hint, ref, 0, 0.8, 0.5, 1), 0.05) << "the hint in the lower left corner";
  Image plain = v.grab_until([&](const Image& i) { return differing(i, ref) < 0.01; });
  ASSERT_LT(differing(plain, ref), 0.01) << "the hint has gone";
  xdotool({"key", "t"});
  Image timed = v.grab_until([&](const Image& i) { return differing_in(i, plain, 0.5, 0.8, 1, 1) > 0.05; });
  EXPECT_GT(differing_in(timed, plain, 0.5, 0.8, 1, 1), 0.05) << "the frame time in the lower right corner";
  EXPECT_LT(differing_in(timed, plain, 0, 0, 1, 0.7), 0.01) << "the plot as it was";
  xdotool({"key", "t"});
  EXPECT_LT(differing(v.grab_until([&](const Image& i) { return differing(i, plain) < 0.01; }), plain), 0.01);
  v.quit();
}

// Non-background pixels in the picture's first and last columns, below the
// band of the title: where a plot that does not fit is cut off.
int pixels_at_the_sides(const Image& image) {
  const std::uint8_t* bg = &image.rgb[image.rgb.size() - 3];
  int n = 0;
  for (int y = image.height / 5; y < image.height; ++y)
    for (int x : {0, 1, image.width - 2, image.width - 1}) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 30;
    }
  return n;
}

// A portrait window shows the whole plot, where the file's camera at that
// shape cuts off its sides; r fits the start view to the window's shape
// after a resize.
TEST(Window, APortraitWindowShowsTheWholePlotAndRFitsItAgain) {
  Viewer v;
  v.start_on("surface.scn", {"--size", "200x400"});
  Image cropped = offscreen(v.dir, "surface.scn", {"--size", "200x400"});
  ASSERT_GT(pixels_at_the_sides(cropped), 20) << "the file's camera cuts the plot at this shape";
  Image portrait = v.save();
  EXPECT_EQ(pixels_at_the_sides(portrait), 0);
  EXPECT_GT(plot_share(portrait), 0.1);
  // Turned, then made wide: r gives the file camera's view at that shape.
  v.act({"mousedown", "1", "mousemove_relative", "--sync", "40", "10", "mouseup", "1"});
  xdotool({"windowsize", "--sync", v.window, "320", "256", "mousemove", "--window", v.window, "160", "128"});
  v.printed_view_at("320x256");
  xdotool({"key", "r"});
  EXPECT_LT(differing(v.save(), offscreen(v.dir, "surface.scn", {"--size", "320x256"})), 0.01);
  // Narrow again and r: the whole plot, as at the start.
  xdotool({"windowsize", "--sync", v.window, "200", "400", "mousemove", "--window", v.window, "100", "200"});
  v.printed_view_at("200x400");
  xdotool({"key", "r"});
  EXPECT_LT(differing(v.save(), portrait), 0.01);
  v.quit();
}

// Several files: the title says which is shown; n and p go to the next and
// the previous, from its start view, and s saves beside the one shown.
TEST(Window, NextAndPreviousFile) {
  Viewer v;
  for (const char* scene : {"surface.scn", "bars.scn"})
    write_file_bytes(v.dir.file(scene), testing::read_text(testing::scene_dir() + "/" + scene));
  ASSERT_NO_FATAL_FAILURE(v.start("bars.scn", {"--size", "320x256", "surface.scn"}, "surface.scn .1 of 2."));
  ASSERT_TRUE(v.child.wait_for("first frame")) << v.child.text;
  xdotool({"mousemove", "--window", v.window, "160", "128", "key", "n"});
  EXPECT_FALSE(window_of("bars.scn .2 of 2. - scenevu").empty()) << v.child.text;
  v.stem = "bars";
  EXPECT_LT(differing(v.save(), offscreen(v.dir, "bars.scn", {"--size", "320x256"})), 0.01);
  xdotool({"key", "p"});
  EXPECT_FALSE(window_of("surface.scn .1 of 2. - scenevu").empty()) << v.child.text;
  v.stem = "surface";
  v.saves = 0;
  EXPECT_LT(differing(v.save(), offscreen(v.dir, "surface.scn", {"--size", "320x256"})), 0.01);
  v.quit();
}

// A scene file replaced on disk, as surfgram replaces it (a complete file
// renamed over it), is shown in the open window on its own, from the view
// the window had; with --no-reload the window keeps its scene. l loads it
// again by hand.
TEST(Window, TheWindowFollowsTheFile) {
  Viewer v, fixed;
  v.start_on("surface.scn", {"--size", "320x256"});
  write_file_bytes(fixed.dir.file("fixed.scn"), testing::read_text(testing::scene_dir() + "/surface.scn"));
  ASSERT_NO_FATAL_FAILURE(fixed.start("fixed.scn", {"--size", "320x256", "--no-reload"}));
  ASSERT_TRUE(fixed.child.wait_for("first frame")) << fixed.child.text;
  // Side by side; the window last opened has the keyboard until told.
  xdotool({"windowmove", "--sync", fixed.window, "400", "0", "mousemove", "--window", fixed.window, "160", "128"});
  Image unchanged = fixed.save();
  xdotool({"windowfocus", "--sync", v.window, "mousemove", "--window", v.window, "160", "128"});
  v.act({"mousedown", "1", "mousemove_relative", "--sync", "40", "10", "mouseup", "1"});
  const std::vector<std::string> view = v.printed_view();
  ASSERT_EQ(view.size(), 4u);
  const std::string bars = testing::read_text(testing::scene_dir() + "/bars.scn");
  for (Viewer* w : {&v, &fixed}) {
    const std::string name = w->stem + ".scn";
    write_file_bytes(w->dir.file("new.scn"), bars);
    ASSERT_EQ(std::rename(w->dir.file("new.scn").c_str(), w->dir.file(name).c_str()), 0);
  }
  ASSERT_TRUE(v.child.wait_for("reloaded surface.scn")) << v.child.text;
  write_file_bytes(v.dir.file("bars.scn"), bars);
  EXPECT_LT(differing(v.save(), offscreen(v.dir, "bars.scn", view)), 0.01) << "the new scene from the same view";
  EXPECT_EQ(v.printed_view(), view);
  // By then the other window has looked at its file too, and kept its scene.
  xdotool({"windowfocus", "--sync", fixed.window, "mousemove", "--window", fixed.window, "160", "128"});
  EXPECT_LT(differing(fixed.save(), unchanged), 0.01);
  EXPECT_EQ(fixed.child.count("reloaded"), 0u) << fixed.child.text;
  xdotool({"key", "l"});
  ASSERT_TRUE(fixed.child.wait_for("reloaded fixed.scn")) << fixed.child.text;
  EXPECT_LT(differing(fixed.save(), offscreen(fixed.dir, "fixed.scn", {"--size", "320x256"})), 0.01);
  fixed.quit();
  xdotool({"windowfocus", "--sync", v.window, "mousemove", "--window", v.window, "160", "128"});
  v.quit();
}

// A large scene at rest draws its full frame in parts; input that moves the
// view meanwhile gives the full frame up for a reduced frame of the new view
// at once. The help, drawn over the kept picture, draws no frame of the
// scene.
TEST(Window, TheFullFrameGivesWayToInputAndPanelsKeepThePicture) {
  Viewer v;
  write_file_bytes(v.dir.file("large.scn"), testing::large_plot(300));
  ASSERT_NO_FATAL_FAILURE(v.start("large.scn", {"--size", "1000x750", "--samples", "16"}));
  ASSERT_TRUE(v.child.wait_for("full frame")) << v.child.text;
  xdotool({"mousemove", "--window", v.window, "500", "375"});
  const std::size_t panels = v.child.count("(panels)\n");
  xdotool({"key", "h"});
  ASSERT_TRUE(v.child.wait_for("q or Esc quits")) << v.child.text;
  ASSERT_TRUE(v.child.wait_for("(panels)\n", panels + 1)) << v.child.text;
  xdotool({"key", "h"});
  ASSERT_TRUE(v.child.wait_for("(panels)\n", panels + 2)) << v.child.text;

  // The key must come while the full frame is drawn: tried until it does.
  bool gave_way = false;
  for (int attempt = 0; attempt < 30 && !gave_way; ++attempt) {
    const std::size_t begun = v.child.count("full-detail drawing begun");
    const std::size_t given_up = v.child.count("given up after");
    const std::size_t reduced = v.child.count("s (reduced)\n");
    xdotool({"key", "Left"});
    ASSERT_TRUE(v.child.wait_for("s (reduced)\n", reduced + 1)) << v.child.text;
    ASSERT_TRUE(v.child.wait_for("full-detail drawing begun", begun + 1)) << v.child.text;
    xdotool({"key", "Right"});
    ASSERT_TRUE(v.child.wait_for("s (reduced)\n", reduced + 2)) << v.child.text;
    if (v.child.count("given up after") == given_up) continue;
    gave_way = true;
    // The frame after the full one given up is the reduced one.
    const std::size_t at = v.child.text.rfind("given up after");
    const std::size_t next = v.child.text.find("scenevu: frame", at);
    ASSERT_NE(next, std::string::npos);
    const std::string line = v.child.text.substr(next, v.child.text.find('\n', next) - next);
    EXPECT_NE(line.find("(reduced)"), std::string::npos) << line;
  }
  EXPECT_TRUE(gave_way) << v.child.text;
  ASSERT_TRUE(v.child.wait_for("after the last motion")) << v.child.text;
  v.quit();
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
