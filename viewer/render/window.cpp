// The interactive window (GLFW) on the shared renderer: the scene is
// uploaded once, and a frame is drawn only when the view or the window
// changed. Left drag orbits around the point of interest, the wheel zooms,
// right drag or shift + left drag pans, and keys reset, save, list the keys
// and quit.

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

#include "viewer/render/render.h"

namespace scenevu {

namespace {

const auto kProgramStart = std::chrono::steady_clock::now();

constexpr double kDegreesPerPixel = 0.3;
constexpr double kZoomPerWheelStep = 0.9;

const char* const kKeys =
    "scenevu keys: left drag orbits, wheel zooms, right drag or shift + left drag pans,\n"
    "  r resets the view, s saves a PNG beside the scene, h or ? lists the keys, q or Esc quits\n";

struct WindowState {
  const WindowSettings* settings = nullptr;
  View view, start;
  bool orbiting = false, panning = false;
  double last_x = 0, last_y = 0;
  bool dirty = true;
  bool save = false;
};

// GLFW reports errors through a callback; the last one explains a failure.
std::string& last_glfw_error() {
  static std::string text;
  return text;
}
void on_error(int, const char* description) { last_glfw_error() = description ? description : ""; }

WindowState& state_of(GLFWwindow* w) { return *static_cast<WindowState*>(glfwGetWindowUserPointer(w)); }

void on_char(GLFWwindow* w, unsigned int c) {
  WindowState& s = state_of(w);
  switch (c) {
    case 'q':
    case 'Q':
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      break;
    case 'r':
    case 'R':
      s.view = s.start;
      s.dirty = true;
      break;
    case 's':
    case 'S':
      s.save = true;
      break;
    case 'h':
    case 'H':
    case '?':
      std::fputs(kKeys, stdout);
      std::fflush(stdout);
      break;
  }
}

void on_key(GLFWwindow* w, int key, int, int action, int) {
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(w, GLFW_TRUE);
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
  WindowState& s = state_of(w);
  if (action == GLFW_RELEASE) {
    s.orbiting = s.panning = false;
    return;
  }
  // The drag starts where the last motion event left the pointer: asking the
  // server now could return a position that later queued motions go past.
  if (button == GLFW_MOUSE_BUTTON_RIGHT || (button == GLFW_MOUSE_BUTTON_LEFT && (mods & GLFW_MOD_SHIFT)))
    s.panning = true;
  else if (button == GLFW_MOUSE_BUTTON_LEFT)
    s.orbiting = true;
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
  } else if (s.panning) {
    int width = 0, height = 0;
    glfwGetWindowSize(w, &width, &height);
    pan(s.view, dx, dy, height);
    s.dirty = true;
  }
}

void on_scroll(GLFWwindow* w, double, double dy) {
  WindowState& s = state_of(w);
  zoom(s.view, std::pow(kZoomPerWheelStep, dy));
  s.dirty = true;
}

void on_refresh(GLFWwindow* w) { state_of(w).dirty = true; }
void on_resize(GLFWwindow* w, int, int) { state_of(w).dirty = true; }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Saves the picture on screen beside the scene: data.png, then data-1.png,
// data-2.png ...; an earlier picture is kept.
void save_picture(const WindowSettings& settings, const Image& image) {
  std::string path;
  for (int i = 0;; ++i) {
    path = png_path_beside(settings.scene_path, i);
    if (!exists(path)) break;
  }
  std::string error;
  if (write_png(path, image, error))
    std::printf("Wrote %s\n", path.c_str());
  else
    std::fprintf(stderr, "scenevu: %s: cannot write the picture: %s\n", path.c_str(), error.c_str());
  std::fflush(stdout);
}

// Started in the background by surfgram, the viewer leaves the terminal's
// session, so that closing the terminal or surfgram's end does not stop it.
void detach_from_terminal() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  if (getpgrp() != getpid()) setsid();
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

double seconds_since_start() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
}

int run_window(const WindowSettings& settings, Scene& scene, DrawList& draw, const View& start) {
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

  Renderer renderer;
  std::string error;
  if (!renderer_create(renderer, scene, draw, error)) {
    std::fprintf(stderr, "scenevu: %s: %s\n", settings.scene_path.c_str(), error.c_str());
    renderer_destroy(renderer);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 1;
  }

  if (settings.timing) std::fprintf(stderr, "scenevu: uploaded %.3f s after start\n", seconds_since_start());
  WindowState state;
  state.settings = &settings;
  state.view = start;
  state.start = view_from_camera(scene.camera);  // r goes back to the file's camera
  glfwSetWindowUserPointer(window, &state);
  glfwGetCursorPos(window, &state.last_x, &state.last_y);
  glfwSetCharCallback(window, on_char);
  glfwSetKeyCallback(window, on_key);
  glfwSetMouseButtonCallback(window, on_button);
  glfwSetCursorPosCallback(window, on_cursor);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetWindowRefreshCallback(window, on_refresh);
  glfwSetFramebufferSizeCallback(window, on_resize);

  bool first = true;
  int status = 0;
  while (!glfwWindowShouldClose(window)) {
    if (state.dirty || state.save) {
      int width = 0, height = 0;
      glfwGetFramebufferSize(window, &width, &height);
      double begin = seconds_since_start();
      if (width > 0 && height > 0) {
        Image image;
        if (!renderer_present(renderer, state.view, width, height, settings.samples,
                              state.save ? &image : nullptr, error)) {
          std::fprintf(stderr, "scenevu: %s\n", error.c_str());
          status = 1;
          break;
        }
        if (state.save) save_picture(settings, image);
        glfwSwapBuffers(window);
      }
      if (settings.timing) {
        glFinish();
        double now = seconds_since_start();
        if (first)
          std::fprintf(stderr, "scenevu: first frame %.3f s after start\n", now);
        else
          std::fprintf(stderr, "scenevu: frame %.3f s\n", now - begin);
      }
      first = false;
      state.dirty = state.save = false;
    }
    glfwWaitEvents();
  }
  renderer_destroy(renderer);
  glfwDestroyWindow(window);
  // No glfwTerminate: it unloads the GL driver, whose static data still
  // points at blocks of its own, which leak checkers then report. The
  // process ends right after.
  return status;
}

std::string window_error() { return last_glfw_error(); }

}  // namespace scenevu
