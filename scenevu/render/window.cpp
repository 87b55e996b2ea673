// The interactive window (GLFW) on the shared renderer. It opens at once
// and shows the progress of the load that runs on another thread; then the
// scene is uploaded once, and a frame is drawn only when the view, the
// window or a panel over it changed. Left drag orbits around the point of
// interest, the wheel zooms within limits that keep the plot in sight, right
// or middle drag or shift + left drag pans, and keys reset the view, save a
// picture, print the view, show the help and quit; a note in a corner
// confirms each for a moment. Which input does what is the table of
// window_keys.cpp; the handlers here look an input up in it and act.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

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
constexpr double kZoomPerWheelStep = 0.9;
// While the view moves, and until this long after it last moved, frames are
// drawn reduced (when the scene has a reduced drawing); then the full frame.
constexpr double kSettleSeconds = 0.15;
constexpr double kNoteSeconds = 2.0;
// How often the progress is drawn again while the scene loads.
constexpr double kProgressSeconds = 0.1;

struct WindowState {
  const WindowSettings* settings = nullptr;
  View view, start;
  Bounds plot;
  bool ready = false;  // the scene is uploaded and drawn; input acts on it
  bool orbiting = false, panning = false;
  double last_x = 0, last_y = 0;
  bool dirty = true;
  bool save = false;
  double last_motion = -1e9;  // seconds_since_start() of the last orbit, pan or zoom
  bool full_due = false;      // a reduced frame is on screen
  bool help = false;
  std::vector<std::string> help_lines;  // window_help_lines()
  std::string note;
  double note_until = 0;  // seconds_since_start()
};

// GLFW reports errors through a callback; the last one explains a failure.
std::string& last_glfw_error() {
  static std::string text;
  return text;
}
void on_error(int, const char* description) { last_glfw_error() = description ? description : ""; }

WindowState& state_of(GLFWwindow* w) { return *static_cast<WindowState*>(glfwGetWindowUserPointer(w)); }

void show_note(WindowState& s, std::string text) {
  s.note = std::move(text);
  s.note_until = seconds_since_start() + kNoteSeconds;
  s.dirty = true;
}

// Zooms by the wheel's steps, within the limits; a note when at one.
void zoom(WindowState& s, double steps) {
  double before = s.view.distance;
  zoom_within(s.view, std::pow(kZoomPerWheelStep, steps), s.plot);
  if (s.view.distance == before)
    show_note(s, steps > 0 ? "closest view: nearer, the eye would enter the plot"
                           : "farthest view: further, the plot would get too small");
  s.dirty = true;
  s.last_motion = seconds_since_start();
}

// What an entry of the window's keys does; steps are the wheel's.
void act(GLFWwindow* w, WindowState& s, WindowAction action, double steps) {
  switch (action) {
    case WindowAction::kOrbit:
      s.orbiting = true;
      break;
    case WindowAction::kPan:
      s.panning = true;
      break;
    case WindowAction::kZoom:
      zoom(s, steps);
      break;
    case WindowAction::kReset:
      s.view = s.start;
      show_note(s, "start view");
      break;
    case WindowAction::kSave:
      s.save = true;
      break;
    case WindowAction::kPrintView: {
      std::string arg = view_argument(s.view);
      std::printf("%s\n", arg.c_str());
      std::fflush(stdout);
      show_note(s, arg + " (printed on the terminal)");
      break;
    }
    case WindowAction::kHelp:
      std::fputs(window_keys_listing().c_str(), stdout);
      std::fflush(stdout);
      s.help = !s.help;
      s.dirty = true;
      break;
    case WindowAction::kQuit:
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      break;
  }
}

// Looks the input up among the window's keys and does what it says; until
// the scene is drawn only the entries that act while it loads.
void on_input(GLFWwindow* w, WindowInput input, double steps = 0) {
  WindowState& s = state_of(w);
  const WindowKey* key = window_key_for(input);
  if (key && (s.ready || key->while_loading)) act(w, s, key->action, steps);
}

void on_char(GLFWwindow* w, unsigned int c) { on_input(w, {WindowInput::Kind::kChar, c}); }

void on_key(GLFWwindow* w, int key, int, int action, int) {
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) on_input(w, {WindowInput::Kind::kEscape});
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
    s.dirty = true;
    s.last_motion = seconds_since_start();
  } else if (s.panning) {
    int width = 0, height = 0;
    glfwGetWindowSize(w, &width, &height);
    pan_within(s.view, dx, dy, height, s.plot);
    s.dirty = true;
    s.last_motion = seconds_since_start();
  }
}

void on_scroll(GLFWwindow* w, double, double dy) {
  if (dy != 0) on_input(w, {WindowInput::Kind::kWheel}, dy);
}

void on_refresh(GLFWwindow* w) { state_of(w).dirty = true; }
void on_resize(GLFWwindow* w, int, int) { state_of(w).dirty = true; }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Saves the picture on screen beside the scene: data.png, then data-1.png,
// data-2.png ...; an earlier picture is kept. The note says how it went.
void save_picture(WindowState& s, const Image& image) {
  std::string path;
  for (int i = 0;; ++i) {
    path = png_path_beside(s.settings->scene_path, i);
    if (!exists(path)) break;
  }
  std::string error;
  if (write_png(path, image, error)) {
    std::printf("Wrote %s\n", path.c_str());
    show_note(s, "saved " + base_name(path));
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
OverlayPanel progress_panel(const WindowSettings& settings, const LoadProgress& progress, bool uploading) {
  OverlayPanel p;
  p.place = OverlayPlace::kCentre;
  std::string name = base_name(settings.scene_path);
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

// The panels over the scene: the help and the note, each when shown.
std::vector<OverlayPanel> scene_panels(const WindowState& s, double now) {
  std::vector<OverlayPanel> panels;
  if (s.help) panels.push_back({OverlayPlace::kTopLeft, s.help_lines, -1});
  if (!s.note.empty() && now < s.note_until) panels.push_back({OverlayPlace::kBottomLeft, {s.note}, -1});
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

void close_window(GLFWwindow* window, Renderer& renderer, Overlay& overlay) {
  renderer_destroy(renderer);
  overlay_destroy(overlay);
  glfwDestroyWindow(window);
  // No glfwTerminate: it unloads the GL driver, whose static data still
  // points at blocks of its own, which leak checkers then report. The
  // process ends right after.
}

}  // namespace

int run_window(const WindowSettings& settings, SceneLoad& load) {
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
  std::string title = base_name(settings.scene_path) + " - scenevu";
  GLFWwindow* window = glfwCreateWindow(settings.width, settings.height, title.c_str(), nullptr, nullptr);
  if (!window) {
    glfwTerminate();
    return kWindowUnavailable;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  WindowState state;
  state.settings = &settings;
  state.help_lines = window_help_lines();
  glfwSetWindowUserPointer(window, &state);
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
    panels.push_back(progress_panel(settings, load.progress, false));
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
  present_panels(window, overlay, {progress_panel(settings, load.progress, true)});
  if (!renderer_create(renderer, load.scene, load.draw, error, settings.render)) {
    std::fprintf(stderr, "scenevu: %s: %s\n", settings.scene_path.c_str(), error.c_str());
    close_window(window, renderer, overlay);
    return 1;
  }
  if (settings.timing) std::fprintf(stderr, "scenevu: uploaded %.3f s after start\n", seconds_since_start());
  state.view = state.start = load.start;
  state.plot = load.plot;
  state.ready = true;
  state.dirty = true;

  bool first = true;
  int status = 0;
  while (!glfwWindowShouldClose(window)) {
    double now = seconds_since_start();
    if (!state.note.empty() && now >= state.note_until) {
      state.note.clear();
      state.dirty = true;
    }
    if (state.dirty || state.save) {
      int width = 0, height = 0;
      glfwGetFramebufferSize(window, &width, &height);
      double begin = seconds_since_start();
      // A large scene shows its reduced drawing first, at once followed by the
      // full frame, so the plot appears as soon as it can be drawn at all.
      const bool reduced = !state.save && renderer_can_reduce(renderer) &&
                           (first || begin - state.last_motion < kSettleSeconds);
      if (width > 0 && height > 0) {
        Image image;
        if (!renderer_present(renderer, state.view, width, height, settings.samples, state.save ? &image : nullptr,
                              error, reduced ? FrameKind::kReduced : FrameKind::kFull)) {
          std::fprintf(stderr, "scenevu: %s\n", error.c_str());
          status = 1;
          break;
        }
        // The saved picture is the scene alone; its note comes after it.
        if (state.save) save_picture(state, image);
        overlay_draw(overlay, scene_panels(state, seconds_since_start()), width, height);
        glfwSwapBuffers(window);
      }
      if (settings.timing) {
        glFinish();
        double end = seconds_since_start();
        if (first)
          std::fprintf(stderr, "scenevu: first frame %.3f s after start\n", end);
        else
          std::fprintf(stderr, "scenevu: frame %.3f s%s\n", end - begin, reduced ? " (reduced)" : "");
        if (state.full_due && !reduced && state.last_motion < 0)
          std::fprintf(stderr, "scenevu: full frame %.3f s after start\n", end);
        else if (state.full_due && !reduced)
          std::fprintf(stderr, "scenevu: full frame %.3f s after the last motion\n", end - state.last_motion);
      }
      first = false;
      state.dirty = state.save = false;
      state.full_due = reduced;
    }
    // The full frame once the view has rested for kSettleSeconds.
    double wake = state.note.empty() ? 1e300 : std::max(0.01, state.note_until - seconds_since_start());
    if (state.full_due)
      wake = std::min(wake, std::max(0.0, state.last_motion + kSettleSeconds - seconds_since_start()));
    if (wake >= 1e300)
      glfwWaitEvents();
    else if (wake > 0)
      glfwWaitEventsTimeout(wake);
    else
      glfwPollEvents();
    if (state.full_due && seconds_since_start() - state.last_motion >= kSettleSeconds) state.dirty = true;
  }
  close_window(window, renderer, overlay);
  return status;
}

std::string window_error() { return last_glfw_error(); }

}  // namespace scenevu
