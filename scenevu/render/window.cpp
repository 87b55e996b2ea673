// The interactive window (GLFW) on the shared renderer. It opens at once
// and shows the progress of the load that runs on another thread; then the
// scene is uploaded once, and a frame is drawn only when the view, the
// window or a panel over it changed. Left drag or the arrow keys orbit
// around the point of interest, the wheel or + and - zoom within limits that
// keep the plot in sight, right or middle drag, shift + left drag or a
// sideways scroll pan, and keys reset the view or look along an axis, go
// full screen, save a picture, print the view, load the file again or
// another one, show the frame time and the help, and quit; a note in a
// corner confirms each for a moment. Which input does what is the table of
// window_keys.cpp; the handlers here look an input up in it and act.
//
// The last picture of the scene stays in the renderer (a frame drawn in
// parts is resolved only when it is complete), so that a change of the
// panels alone (the help, a note, its fading) only copies it to the window
// and draws the panels over it. A large scene is drawn
// reduced while the view moves and in full once it rests; the full frame is
// drawn in parts of about kPartSeconds, and input between two parts that
// moves the view gives it up for a reduced frame of the new view at once.
// The file shown is watched: replaced (as surfgram replaces it, by renaming
// a finished file over it), it is loaded again on a thread of its own and
// shown from the same view.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "scenevu/bounds.h"
#include "scenevu/clock.h"
#include "scenevu/image.h"
#include "scenevu/picture_path.h"
#include "scenevu/render/overlay.h"
#include "scenevu/render/window_keys.h"
#include "scenevu/renderer.h"
#include "scenevu/scene_load.h"
#include "scenevu/view.h"
#include "scenevu/window.h"

namespace scenevu {

namespace {

constexpr double kDegreesPerPixel = 0.3;
constexpr double kDegreesPerKey = 5;
constexpr double kZoomPerWheelStep = 0.9;
constexpr double kPixelsPerSideStep = 40;
// While the view moves, and until this long after it last moved, frames are
// drawn reduced (when the scene has a reduced drawing); then the full frame.
constexpr double kSettleSeconds = 0.1;
constexpr double kNoteSeconds = 2.0;
constexpr double kHintSeconds = 5.0;
constexpr const char* kHint = "h shows the keys";
// How often the progress is drawn again while the scene loads.
constexpr double kProgressSeconds = 0.1;
// A full frame of a scene with a reduced drawing is drawn in parts of about
// this long, between which input is answered.
constexpr double kPartSeconds = 0.02;
constexpr std::uint64_t kFirstPartRecords = 50000, kLeastPartRecords = 2048;
// How often the file shown is looked at; changed in place (not replaced),
// it is loaded once it has been still for kQuietSeconds.
constexpr double kWatchSeconds = 0.25;
constexpr double kQuietSeconds = 0.5;

// What identifies a version of a file: a file renamed over it is another
// inode; one written in place changes its size or time.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::string& path) {
  struct stat st;
  FileStamp f;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
  f.exists = true;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.size = st.st_size;
  f.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return f;
}

// What the renderer's last resolved picture shows.
struct KeptPicture {
  int width = 0, height = 0;
  bool valid = false;  // a picture of view at this size
  bool full = false;   // a full frame, not a reduced one
  View view;
};

// A full frame being drawn in parts.
struct FullDraw {
  bool active = false;
  View view;
  int width = 0, height = 0;
  std::uint64_t next = 0;  // the first record of the next part
  double spent = 0;        // seconds drawing so far
  double began = 0;        // seconds_since_start() of the first part
  int parts = 0;
};

// A load of a file on a thread of its own: the same file again, or another.
struct BackgroundLoad {
  std::unique_ptr<SceneLoad> load;
  std::thread thread;
  int index = 0;       // of the file in the settings' scene_paths
  bool again = false;  // the file shown, loaded again: the view is kept
  FileStamp stamp;     // the file's stamp when its load began
  double started = 0;  // seconds_since_start()
};

struct WindowState {
  const WindowSettings* settings = nullptr;
  GLFWwindow* window = nullptr;
  View view, start;  // start: the file's view, before it is fitted to the window
  Bounds plot;
  bool ready = false;  // the scene is uploaded and drawn; input acts on it
  bool orbiting = false, panning = false;
  double last_x = 0, last_y = 0;
  bool scene_changed = true;   // the view or the scene changed: a new frame of it is due
  bool panels_changed = true;  // only the panels over the picture changed
  bool at_start = true;        // the view is the start view fitted to the window
  bool save = false, save_large = false;
  double last_motion = -1e9;  // seconds_since_start() of the last orbit, pan or zoom
  bool full_due = false;      // a reduced frame is on screen
  bool help = false, frame_time = false;
  std::vector<std::string> help_lines;  // window_help_lines()
  std::string note;
  double note_until = 0;   // seconds_since_start()
  std::string frame_line;  // the frame-time panel's line
  // The file shown, its stamp when loaded, and a change seen in place.
  int index = 0;
  FileStamp loaded, changed;
  double changed_at = 0;
  double next_watch = 0;
  int load_request = -1;  // a file to load: its index; -1 none
  bool load_again = false;
  // Full screen: the window's place and size before.
  bool full_screen = false;
  int windowed[4] = {0, 0, 0, 0};
  int framebuffer[2] = {0, 0};  // its width and height in pixels
};

// GLFW reports errors through a callback; the last one explains a failure.
std::string& last_glfw_error() {
  static std::string text;
  return text;
}
void on_error(int, const char* description) { last_glfw_error() = description ? description : ""; }

WindowState& state_of(GLFWwindow* w) { return *static_cast<WindowState*>(glfwGetWindowUserPointer(w)); }

const std::string& shown_path(const WindowState& s) {
  return s.settings->scene_paths.empty() ? s.settings->scene_path
                                         : s.settings->scene_paths[static_cast<std::size_t>(s.index)];
}

std::string window_title(const WindowState& s) {
  std::string title = base_name(shown_path(s));
  const std::size_t n = s.settings->scene_paths.size();
  if (n > 1) title += " (" + std::to_string(s.index + 1) + " of " + std::to_string(n) + ")";
  return title + " - scenevu";
}

void show_note(WindowState& s, std::string text, double seconds = kNoteSeconds) {
  s.note = std::move(text);
  s.note_until = seconds_since_start() + seconds;
  s.panels_changed = true;
}

// The view moved: a new frame, reduced while it keeps moving.
void moved(WindowState& s) {
  s.scene_changed = true;
  s.at_start = false;
  s.last_motion = seconds_since_start();
}

// The size the framebuffer callback last gave (asking the server each time
// would cost a round trip a frame).
void framebuffer_size(const WindowState& s, int& width, int& height) {
  width = s.framebuffer[0];
  height = s.framebuffer[1];
}

// The start view fitted to the window's shape.
View fitted_start(const WindowState& s) {
  int width = 0, height = 0;
  framebuffer_size(s, width, height);
  return width > 0 && height > 0 ? fitted_view(s.start, s.plot, width, height) : s.start;
}

// Zooms by the wheel's steps, within the limits; a note when at one.
void zoom(WindowState& s, double steps) {
  double before = s.view.distance;
  zoom_within(s.view, std::pow(kZoomPerWheelStep, steps), s.plot);
  if (s.view.distance == before)
    show_note(s, steps > 0 ? "closest view: nearer, the eye would enter the plot"
                           : "farthest view: further, the plot would get too small");
  moved(s);
}

// Looks along the axis of the key from its positive side, or from the other
// side when the view already looks from there.
void axis_view(WindowState& s, unsigned int key) {
  double azimuth = 0, elevation = 0;
  const char* names[2] = {"+z", "-z"};
  if (key == 'x') {
    azimuth = 90;
    names[0] = "+x";
    names[1] = "-x";
  } else if (key == 'y') {
    elevation = kMaxElevation;
    names[0] = "above";
    names[1] = "below";
  }
  const bool again = std::abs(std::remainder(s.view.azimuth - azimuth, 360.0)) < 1e-9 &&
                     std::abs(s.view.elevation - elevation) < 1e-9;
  if (again && key == 'y')
    elevation = -elevation;
  else if (again)
    azimuth += 180;
  s.view.azimuth = std::remainder(azimuth, 360.0);
  s.view.elevation = elevation;
  show_note(s, std::string("looking from ") + names[again ? 1 : 0]);
  moved(s);
}

void toggle_full_screen(WindowState& s) {
  GLFWwindow* w = s.window;
  if (!s.full_screen) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
      show_note(s, "no screen to fill");
      return;
    }
    glfwGetWindowPos(w, &s.windowed[0], &s.windowed[1]);
    glfwGetWindowSize(w, &s.windowed[2], &s.windowed[3]);
    glfwSetWindowMonitor(w, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    s.full_screen = true;
  } else {
    glfwSetWindowMonitor(w, nullptr, s.windowed[0], s.windowed[1], s.windowed[2], s.windowed[3], 0);
    s.full_screen = false;
  }
  s.scene_changed = true;
}

void print_view(WindowState& s) {
  int width = 0, height = 0;
  framebuffer_size(s, width, height);
  std::string arg = view_argument(s.view) + " --size " + std::to_string(width) + "x" + std::to_string(height);
  std::printf("%s\n", arg.c_str());
  std::fflush(stdout);
  show_note(s, arg + " (printed on the terminal)");
}

void other_file(WindowState& s, bool next) {
  const int n = static_cast<int>(s.settings->scene_paths.size());
  if (n < 2 || !s.settings->load) {
    show_note(s, "one file given: no other to show");
    return;
  }
  s.load_request = (s.index + (next ? 1 : n - 1)) % n;
  s.load_again = false;
}

// What an entry of the window's keys does; steps are the wheel's.
void act(WindowState& s, const WindowKey& key, WindowInput input, double steps) {
  using Kind = WindowInput::Kind;
  switch (key.action) {
    case WindowAction::kOrbit:
      s.orbiting = true;
      break;
    case WindowAction::kTurn:
      // As a drag the same way: right turns the front to the right, down
      // tips the top toward the viewer.
      orbit(s.view,
            input.kind == Kind::kLeftArrow    ? kDegreesPerKey
            : input.kind == Kind::kRightArrow ? -kDegreesPerKey
                                              : 0,
            input.kind == Kind::kDownArrow ? kDegreesPerKey
            : input.kind == Kind::kUpArrow ? -kDegreesPerKey
                                           : 0);
      moved(s);
      break;
    case WindowAction::kZoom:
      zoom(s, steps);
      break;
    case WindowAction::kZoomStep:
      zoom(s, input.code == '-' ? -1 : 1);
      break;
    case WindowAction::kPan:
      s.panning = true;
      break;
    case WindowAction::kPanStep: {
      int width = 0, height = 0;
      glfwGetWindowSize(s.window, &width, &height);
      // Scrolling right moves the plot to the left, as a page scrolls.
      pan_within(s.view, -steps * kPixelsPerSideStep, 0, height, s.plot);
      moved(s);
      break;
    }
    case WindowAction::kReset:
      s.view = fitted_start(s);
      show_note(s, "start view");
      moved(s);
      s.at_start = true;
      break;
    case WindowAction::kAxisView:
      axis_view(s, input.code >= 'A' && input.code <= 'Z' ? input.code + ('a' - 'A') : input.code);
      break;
    case WindowAction::kFullScreen:
      toggle_full_screen(s);
      break;
    case WindowAction::kSave:
      s.save = true;
      break;
    case WindowAction::kSaveLarge:
      s.save_large = true;
      break;
    case WindowAction::kPrintView:
      print_view(s);
      break;
    case WindowAction::kReload:
      if (s.settings->load) {
        s.load_request = s.index;
        s.load_again = true;
      }
      break;
    case WindowAction::kOtherFile:
      other_file(s, input.code != 'p' && input.code != 'P');
      break;
    case WindowAction::kFrameTime:
      s.frame_time = !s.frame_time;
      s.panels_changed = true;
      break;
    case WindowAction::kHelp:
      std::fputs(window_keys_listing().c_str(), stdout);
      std::fflush(stdout);
      s.help = !s.help;
      if (s.note == kHint) s.note.clear();  // found
      s.panels_changed = true;
      break;
    case WindowAction::kQuit:
      glfwSetWindowShouldClose(s.window, GLFW_TRUE);
      break;
  }
}

// Looks the input up among the window's keys and does what it says; until
// the scene is drawn only the entries that act while it loads.
void on_input(GLFWwindow* w, WindowInput input, double steps = 0) {
  WindowState& s = state_of(w);
  const WindowKey* key = window_key_for(input);
  if (key && (s.ready || key->while_loading)) act(s, *key, input, steps);
}

void on_char(GLFWwindow* w, unsigned int c) { on_input(w, {WindowInput::Kind::kChar, c}); }

void on_key(GLFWwindow* w, int key, int, int action, int) {
  using Kind = WindowInput::Kind;
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) on_input(w, {Kind::kEscape});
  if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
  if (key == GLFW_KEY_LEFT) on_input(w, {Kind::kLeftArrow});
  if (key == GLFW_KEY_RIGHT) on_input(w, {Kind::kRightArrow});
  if (key == GLFW_KEY_UP) on_input(w, {Kind::kUpArrow});
  if (key == GLFW_KEY_DOWN) on_input(w, {Kind::kDownArrow});
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
  WindowState& s = state_of(w);
  if (action == GLFW_RELEASE) {
    s.orbiting = s.panning = false;
    return;
  }
  // The drag starts where the last motion event left the pointer: asking the
  // server now could return a position that later queued motions go past.
  using Kind = WindowInput::Kind;
  if (button == GLFW_MOUSE_BUTTON_RIGHT)
    on_input(w, {Kind::kRightDrag});
  else if (button == GLFW_MOUSE_BUTTON_MIDDLE)
    on_input(w, {Kind::kMiddleDrag});
  else if (button == GLFW_MOUSE_BUTTON_LEFT)
    on_input(w, {(mods & GLFW_MOD_SHIFT) ? Kind::kShiftLeftDrag : Kind::kLeftDrag});
}

void on_cursor(GLFWwindow* w, double x, double y) {
  WindowState& s = state_of(w);
  double dx = x - s.last_x, dy = y - s.last_y;
  s.last_x = x;
  s.last_y = y;
  if (s.orbiting) {
    // The scene turns with the pointer: dragging right turns its front to
    // the right, dragging down tips its top toward the viewer.
    orbit(s.view, -dx * kDegreesPerPixel, dy * kDegreesPerPixel);
    moved(s);
  } else if (s.panning) {
    int width = 0, height = 0;
    glfwGetWindowSize(w, &width, &height);
    pan_within(s.view, dx, dy, height, s.plot);
    moved(s);
  }
}

void on_scroll(GLFWwindow* w, double dx, double dy) {
  if (dy != 0) on_input(w, {WindowInput::Kind::kWheel}, dy);
  if (dx != 0) on_input(w, {WindowInput::Kind::kSideWheel}, dx);
}

void on_refresh(GLFWwindow* w) { state_of(w).panels_changed = true; }
void on_resize(GLFWwindow* w, int width, int height) {
  WindowState& s = state_of(w);
  s.framebuffer[0] = width;
  s.framebuffer[1] = height;
  if (s.ready && s.at_start) s.view = fitted_start(s);
  s.scene_changed = true;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Saves a picture beside the scene: data.png, then data-1.png, data-2.png
// ...; an earlier picture is kept. The note says how it went.
void save_picture(WindowState& s, const Image& image) {
  std::string path;
  for (int i = 0;; ++i) {
    path = png_path_beside(shown_path(s), i);
    if (!exists(path)) break;
  }
  std::string error;
  if (write_png(path, image, error)) {
    std::printf("Wrote %s\n", path.c_str());
    show_note(s, "saved " + base_name(path) + " (" + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + ")");
  } else {
    std::fprintf(stderr, "scenevu: %s: cannot write the picture: %s\n", path.c_str(), error.c_str());
    show_note(s, "cannot save " + base_name(path) + ": " + error);
  }
  std::fflush(stdout);
}

// Started in the background by surfgram, the viewer leaves the terminal's
// session, so that closing the terminal or surfgram's end does not stop it.
void detach_from_terminal() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  if (getpgrp() != getpid()) setsid();
}

std::string megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

// The panel of the load's progress: a percentage and a bar when the size is
// known, the bytes read so far when not (a pipe).
OverlayPanel progress_panel(const std::string& path, const LoadProgress& progress, bool uploading) {
  OverlayPanel p;
  p.place = OverlayPlace::kCentre;
  std::string name = base_name(path);
  std::uint64_t parsed = progress.parsed.load(std::memory_order_relaxed);
  std::uint64_t total = progress.total.load(std::memory_order_relaxed);
  if (uploading) {
    p.lines = {"Preparing " + name + " for drawing"};
    p.bar = 1;
  } else if (total > 0) {
    double f = std::min(1.0, static_cast<double>(parsed) / static_cast<double>(total));
    char pct[16];
    std::snprintf(pct, sizeof pct, "%.0f%%", 100 * f);
    p.lines = {"Loading " + name + ": " + pct + " of " + megabytes(total)};
    p.bar = f;
  } else {
    p.lines = {"Loading " + name + ": " + megabytes(parsed) + " read"};
  }
  return p;
}

// The panels over the scene: the help, the note and the frame time, each
// when shown.
std::vector<OverlayPanel> scene_panels(const WindowState& s, double now) {
  std::vector<OverlayPanel> panels;
  if (s.help) panels.push_back({OverlayPlace::kTopLeft, s.help_lines, -1});
  if (!s.note.empty() && now < s.note_until) panels.push_back({OverlayPlace::kBottomLeft, {s.note}, -1});
  if (s.frame_time && !s.frame_line.empty()) panels.push_back({OverlayPlace::kBottomRight, {s.frame_line}, -1});
  return panels;
}

// Clears the window to the background and draws the panels on it.
void present_panels(GLFWwindow* window, Overlay& overlay, const std::vector<OverlayPanel>& panels) {
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  if (width <= 0 || height <= 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  overlay_draw(overlay, panels, width, height);
  glfwSwapBuffers(window);
}

// The kept picture with the panels over it, on the screen.
void present_kept(WindowState& s, const KeptPicture& k, const Renderer& renderer, Overlay& overlay) {
  int width = 0, height = 0;
  framebuffer_size(s, width, height);
  if (width <= 0 || height <= 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (k.width != width || k.height != height) {
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (k.valid) renderer_copy_picture(renderer, 0);
  overlay_draw(overlay, scene_panels(s, seconds_since_start()), width, height);
  glfwSwapBuffers(s.window);
  s.panels_changed = false;
}

bool same_view(const View& a, const View& b) {
  return a.azimuth == b.azimuth && a.elevation == b.elevation && a.distance == b.distance &&
         a.target.x == b.target.x && a.target.y == b.target.y && a.target.z == b.target.z;
}

void close_window(GLFWwindow* window, Renderer& renderer, Overlay& overlay) {
  renderer_destroy(renderer);
  overlay_destroy(overlay);
  glfwDestroyWindow(window);
  // No glfwTerminate: it unloads the GL driver, whose static data still
  // points at blocks of its own, which leak checkers then report. The
  // process ends right after.
}

// The scene's drawing: the renderer, the kept picture and the frame being
// drawn in parts.
class Drawing {
 public:
  Drawing(WindowState& s, Renderer& renderer, Overlay& overlay, KeptPicture& kept)
      : s_(s), renderer_(renderer), overlay_(overlay), kept_(kept) {}

  // Draws what is due; false on a failure of the renderer (printed).
  bool step(bool first) {
    int width = 0, height = 0;
    framebuffer_size(s_, width, height);
    if (width <= 0 || height <= 0) return true;
    const bool reducible = renderer_can_reduce(renderer_);
    if (s_.scene_changed || !kept_.valid || kept_.width != width || kept_.height != height) {
      s_.scene_changed = false;
      if (reducible) {
        // A large scene shows its reduced drawing at once: the plot appears
        // as soon as it can be drawn at all, and follows the pointer.
        if (full_.active && s_.settings->timing)
          std::fprintf(stderr, "scenevu: full-detail drawing given up after %.3f s for a new view\n", full_.spent);
        full_ = FullDraw{};
        if (!reduced_frame(first, width, height)) return false;
        return true;
      }
      start_full(width, height);
    } else if (!full_.active && reducible && !kept_.full &&
               (first_full_due_ || seconds_since_start() - s_.last_motion >= kSettleSeconds)) {
      start_full(width, height);
    }
    // The panels alone changed (or changed while a full frame is drawn):
    // over the picture kept.
    if (s_.panels_changed && (kept_.valid || !full_.active)) {
      double begin = seconds_since_start();
      present_kept(s_, kept_, renderer_, overlay_);
      report_panels(begin);
    }
    if (full_.active) return full_part(first, reducible);
    return true;
  }

  // The full frame of the view now in the kept picture, drawn at once unless
  // it is there already, for a picture to save. False on a failure of the
  // renderer (printed); ready: the kept picture is that frame (not when the
  // window has no size).
  bool finish(bool& ready) {
    ready = false;
    int width = 0, height = 0;
    framebuffer_size(s_, width, height);
    if (width <= 0 || height <= 0) return true;
    ready = true;
    if (kept_.valid && kept_.full && same_view(kept_.view, s_.view) && kept_.width == width &&
        kept_.height == height)
      return true;
    if (!full_.active || !same_view(full_.view, s_.view) || full_.width != width || full_.height != height)
      start_full(width, height);
    std::string error;
    bool complete = false;
    if (!renderer_draw_part(renderer_, full_.view, width, height, s_.settings->samples, FrameKind::kFull,
                            FramePart{full_.next, UINT64_MAX}, complete, error)) {
      std::fprintf(stderr, "scenevu: %s\n", error.c_str());
      return ready = false;
    }
    keep(FrameKind::kFull, full_.view, width, height);
    full_ = FullDraw{};
    s_.scene_changed = false;
    return true;
  }

  // After the renderer drew something else (a larger picture), its picture
  // is gone and the frame being drawn in parts must start again.
  void restart() {
    full_ = FullDraw{};
    kept_.valid = false;
  }
  // A new scene: its first frame as at the start.
  void new_scene() {
    full_ = FullDraw{};
    kept_.valid = false;
    first_full_due_ = true;
    part_records_ = kFirstPartRecords;
  }
  bool drawing() const { return full_.active; }
  // When the full frame of a reduced one on screen is due, in seconds since
  // the start; 1e300: none.
  double full_frame_due() const {
    if (full_.active || kept_.full || !kept_.valid) return 1e300;
    return first_full_due_ ? 0 : s_.last_motion + kSettleSeconds;
  }

 private:
  void start_full(int width, int height) {
    full_ = FullDraw{};
    full_.active = true;
    full_.view = s_.view;
    full_.width = width;
    full_.height = height;
    full_.began = seconds_since_start();
    // The first part small: the speed of the last frame's parts may not
    // hold for this view.
    part_records_ = kFirstPartRecords;
    // Only a full frame drawn in parts, between which input is answered.
    if (s_.settings->timing && renderer_can_reduce(renderer_))
      std::fprintf(stderr, "scenevu: full-detail drawing begun\n");
  }

  // The renderer's picture is now the frame of the view.
  void keep(FrameKind kind, const View& view, int width, int height) {
    kept_.width = width;
    kept_.height = height;
    kept_.valid = true;
    kept_.full = kind == FrameKind::kFull;
    kept_.view = view;
  }

  bool reduced_frame(bool first, int width, int height) {
    double begin = seconds_since_start();
    std::string error;
    bool complete = false;
    if (!renderer_draw_part(renderer_, s_.view, width, height, s_.settings->samples, FrameKind::kReduced,
                            FramePart{}, complete, error)) {
      std::fprintf(stderr, "scenevu: %s\n", error.c_str());
      return false;
    }
    keep(FrameKind::kReduced, s_.view, width, height);
    double drawn = timed(begin);
    set_frame_line(drawn, "reduced", 1);
    present_kept(s_, kept_, renderer_, overlay_);
    if (s_.settings->timing) {
      glFinish();
      if (first)
        std::fprintf(stderr, "scenevu: first frame %.3f s after start\n", seconds_since_start());
      else
        std::fprintf(stderr, "scenevu: frame %.3f s (reduced)\n", drawn);
    }
    s_.full_due = true;
    return true;
  }

  // One part of the full frame; the whole of it when the scene has no
  // reduced drawing to show meanwhile.
  bool full_part(bool first, bool reducible) {
    double begin = seconds_since_start();
    const std::uint64_t count = reducible ? part_records_ : UINT64_MAX;
    std::string error;
    bool complete = false;
    if (!renderer_draw_part(renderer_, full_.view, full_.width, full_.height, s_.settings->samples,
                            FrameKind::kFull, FramePart{full_.next, count}, complete, error)) {
      std::fprintf(stderr, "scenevu: %s\n", error.c_str());
      return false;
    }
    if (reducible) glFinish();  // the part is done before input is looked at
    double spent = seconds_since_start() - begin;
    full_.spent += spent;
    ++full_.parts;
    if (reducible && !complete) {
      // The next part sized for kPartSeconds from this one's speed, at most
      // twice as large: the records ahead may cost more.
      const double rate = static_cast<double>(count) / std::max(spent, 1e-4);
      part_records_ =
          std::clamp<std::uint64_t>(static_cast<std::uint64_t>(rate * kPartSeconds), kLeastPartRecords, 2 * count);
      full_.next += count;
      return true;
    }
    keep(FrameKind::kFull, full_.view, full_.width, full_.height);
    set_frame_line(full_.spent, "full", full_.parts);
    present_kept(s_, kept_, renderer_, overlay_);
    if (s_.settings->timing) {
      glFinish();
      double end = seconds_since_start();
      if (first)
        std::fprintf(stderr, "scenevu: first frame %.3f s after start\n", end);
      else
        std::fprintf(stderr, "scenevu: frame %.3f s\n", full_.spent);
      if (full_.parts > 1)
        std::fprintf(stderr, "scenevu: full frame drawn in %d parts, %.3f s after its first\n", full_.parts,
                     end - full_.began);
      if (s_.full_due && s_.last_motion < 0)
        std::fprintf(stderr, "scenevu: full frame %.3f s after start\n", end);
      else if (s_.full_due)
        std::fprintf(stderr, "scenevu: full frame %.3f s after the last motion\n", end - s_.last_motion);
    }
    full_ = FullDraw{};
    s_.full_due = false;
    first_full_due_ = false;
    return true;
  }

  double timed(double begin) const {
    if (s_.settings->timing || s_.frame_time) glFinish();
    return seconds_since_start() - begin;
  }

  void set_frame_line(double seconds, const char* kind, int parts) {
    char buf[96];
    if (parts > 1)
      std::snprintf(buf, sizeof buf, "%s frame %.1f ms in %d parts", kind, seconds * 1e3, parts);
    else
      std::snprintf(buf, sizeof buf, "%s frame %.1f ms (%.0f a second)", kind, seconds * 1e3,
                    1 / std::max(seconds, 1e-4));
    s_.frame_line = buf;
  }

  void report_panels(double begin) {
    if (!s_.settings->timing) return;
    glFinish();
    std::fprintf(stderr, "scenevu: frame %.3f s (panels)\n", seconds_since_start() - begin);
  }

  WindowState& s_;
  Renderer& renderer_;
  Overlay& overlay_;
  KeptPicture& kept_;
  FullDraw full_;
  std::uint64_t part_records_ = kFirstPartRecords;
  bool first_full_due_ = true;  // the full frame after the first reduced one comes at once
};

// Starts the load of file index of the settings on a thread of its own.
void start_load(const WindowState& s, BackgroundLoad& b, int index, bool again) {
  b.load = std::make_unique<SceneLoad>();
  b.index = index;
  b.again = again;
  const std::string path = s.settings->scene_paths[static_cast<std::size_t>(index)];
  b.stamp = stamp_of(path);
  b.started = seconds_since_start();
  b.thread = std::thread([load = s.settings->load, path, target = b.load.get()] { load(path, *target); });
}

// Whether the file shown was replaced or changed and has settled since:
// then it is to be loaded again.
bool file_replaced(WindowState& s, double now) {
  if (now < s.next_watch) return false;
  s.next_watch = now + kWatchSeconds;
  const FileStamp f = stamp_of(shown_path(s));
  if (!f.exists || f == s.loaded) return false;
  // Renamed over the old one (as surfgram writes its scenes): complete.
  if (f.device != s.loaded.device || f.inode != s.loaded.inode || !s.loaded.exists) return true;
  // Written in place: loaded once it has stopped changing.
  if (!(f == s.changed)) {
    s.changed = f;
    s.changed_at = now;
    return false;
  }
  return now - s.changed_at >= kQuietSeconds;
}

}  // namespace

int run_window(const WindowSettings& settings, SceneLoad& load, bool& loading_left) {
  loading_left = false;
  detach_from_terminal();
  glfwSetErrorCallback(on_error);
  if (!glfwInit()) return kWindowUnavailable;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // Multisampling happens in the renderer's own framebuffer.
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  WindowState state;
  state.settings = &settings;
  std::string title = window_title(state);
  GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, title.c_str(), nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return kWindowUnavailable;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  state.window = window;
  state.help_lines = window_help_lines();
  state.loaded = stamp_of(settings.scene_path);
  glfwSetWindowUserPointer(window, &state);
  glfwGetFramebufferSize(window, &state.framebuffer[0], &state.framebuffer[1]);
  glfwGetCursorPos(window, &state.last_x, &state.last_y);
  glfwSetCharCallback(window, on_char);
  glfwSetKeyCallback(window, on_key);
  glfwSetMouseButtonCallback(window, on_button);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetWindowRefreshCallback(window, on_refresh);
  glfwSetFramebufferSizeCallback(window, on_resize);

  Renderer renderer;
  Overlay overlay;
  KeptPicture kept;
  std::string error;
  if (!overlay_create(overlay, error)) {
    std::fprintf(stderr, "scenevu: %s\n", error.c_str());
    close_window(window, renderer, overlay);
    return 1;
  }

  // While the scene loads: its progress, drawn again every kProgressSeconds.
  bool shown = false;
  while (!load.done.load(std::memory_order_acquire)) {
    if (glfwWindowShouldClose(window)) {
      close_window(window, renderer, overlay);
      return 0;
    }
    std::vector<OverlayPanel> panels = scene_panels(state, seconds_since_start());
    panels.push_back(progress_panel(settings.scene_path, load.progress, false));
    present_panels(window, overlay, panels);
    if (settings.timing && !shown)
      std::fprintf(stderr, "scenevu: window shown %.3f s after start\n", seconds_since_start());
    shown = true;
    glfwWaitEventsTimeout(kProgressSeconds);
  }
  if (load.status != 0) {
    close_window(window, renderer, overlay);
    return load.status;
  }
  present_panels(window, overlay, {progress_panel(settings.scene_path, load.progress, true)});
  if (!renderer_create(renderer, load.scene, load.draw, error, settings.render)) {
    std::fprintf(stderr, "scenevu: %s: %s\n", settings.scene_path.c_str(), error.c_str());
    close_window(window, renderer, overlay);
    return 1;
  }
  if (settings.timing) std::fprintf(stderr, "scenevu: uploaded %.3f s after start\n", seconds_since_start());
  state.start = load.start;
  state.plot = load.plot;
  state.view = fitted_start(state);
  state.ready = true;
  state.scene_changed = true;
  show_note(state, kHint, kHintSeconds);

  Drawing drawing(state, renderer, overlay, kept);
  BackgroundLoad other;
  bool first = true;
  int status = 0;
  while (!glfwWindowShouldClose(window)) {
    double now = seconds_since_start();
    if (!state.note.empty() && now >= state.note_until) {
      state.note.clear();
      state.panels_changed = true;
    }
    // A scene loaded on the other thread replaces the one shown.
    if (other.load && other.load->done.load(std::memory_order_acquire)) {
      other.thread.join();
      std::unique_ptr<SceneLoad> next = std::move(other.load);
      const std::string& path = settings.scene_paths[static_cast<std::size_t>(other.index)];
      if (next->status != 0) {
        show_note(state, "cannot load " + base_name(path) + " (see the terminal); the scene shown is kept");
        if (other.again) state.loaded = other.stamp;  // not again until it changes once more
      } else {
        renderer_destroy(renderer);
        if (!renderer_create(renderer, next->scene, next->draw, error, settings.render)) {
          std::fprintf(stderr, "scenevu: %s: %s\n", path.c_str(), error.c_str());
          status = 1;
          break;
        }
        state.index = other.index;
        state.loaded = other.stamp;
        state.changed = FileStamp{};
        state.start = next->start;
        state.plot = next->plot;
        if (!other.again || state.at_start) state.view = fitted_start(state);
        glfwSetWindowTitle(window, window_title(state).c_str());
        drawing.new_scene();
        state.scene_changed = true;
        show_note(state, (other.again ? "loaded " : "showing ") + base_name(path) + (other.again ? " again" : ""));
        if (settings.timing)
          std::fprintf(stderr, "scenevu: %s %s, %.3f s after the load began\n",
                       other.again ? "reloaded" : "showing", path.c_str(), seconds_since_start() - other.started);
      }
    }
    if (!other.load && settings.reload && settings.load && file_replaced(state, now) && state.load_request < 0) {
      state.load_request = state.index;
      state.load_again = true;
    }
    if (state.load_request >= 0 && !other.load) {
      start_load(state, other, state.load_request, state.load_again);
      show_note(state, "loading " + base_name(settings.scene_paths[static_cast<std::size_t>(state.load_request)]),
                1e9);
      state.load_request = -1;
    }

    if (!drawing.step(first)) {
      status = 1;
      break;
    }
    if (!drawing.drawing() && kept.valid) first = false;
    if (state.save || state.save_large) {
      bool ok = true, ready = false;
      Image image;
      if (state.save) {
        ok = drawing.finish(ready);
        if (ready) {
          renderer_read_picture(renderer, image);
          save_picture(state, image);
        }
      }
      if (ok && state.save_large) {
        int width = 0, height = 0;
        framebuffer_size(state, width, height);
        if (!renderer_capture(renderer, state.view, 2 * width, 2 * height, settings.samples, image, error)) {
          std::fprintf(stderr, "scenevu: %s\n", error.c_str());
          show_note(state, "cannot save at 2 x: " + error);
        } else {
          save_picture(state, image);
        }
        drawing.restart();
      }
      state.save = state.save_large = false;
      if (!ok) {
        status = 1;
        break;
      }
    }
    if (drawing.drawing() || state.scene_changed || state.panels_changed) {
      glfwPollEvents();
      continue;
    }
    // Wait for input, the full frame, the note's end, the loading thread or
    // the next look at the file.
    now = seconds_since_start();
    double wake = drawing.full_frame_due();
    if (!state.note.empty()) wake = std::min(wake, state.note_until);
    if (other.load) wake = std::min(wake, now + kProgressSeconds);
    if (settings.reload && settings.load) wake = std::min(wake, state.next_watch);
    if (wake >= 1e300)
      glfwWaitEvents();
    else if (wake > now)
      glfwWaitEventsTimeout(std::max(0.005, wake - now));
    else
      glfwPollEvents();
  }
  if (other.load) {
    // The load of another scene goes on; the process ends without it.
    other.thread.detach();
    static_cast<void>(other.load.release());
    loading_left = true;
  }
  close_window(window, renderer, overlay);
  return status;
}

int run_window(const WindowSettings& settings, SceneLoad& load) {
  bool loading_left = false;
  return run_window(settings, load, loading_left);  // nothing to load: nothing left
}

std::string window_error() { return last_glfw_error(); }

}  // namespace scenevu
