// The window (window.cpp): GLFW.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/view.h"

namespace scenevu {

struct SceneLoad;

// What the window needs of the command line.
struct WindowSettings {
  std::string scene_path;  // named in the title; pictures are saved beside it
  // Every file named, scene_path first; n and p show the others.
  std::vector<std::string> scene_paths;
  int width = 1000, height = 800;
  int samples = 4;
  bool timing = false;  // time to the first frame and of each frame on stderr
  bool reload = true;   // the scene shown is loaded again when its file is replaced
  RenderSettings render;
  // Loads the scene file into load, setting load.done last, on the calling
  // thread; the window runs it on threads of its own to load a file again or
  // another file. Empty: the window shows only the first scene.
  std::function<void(const std::string& path, SceneLoad& load)> load;
};

// A scene that another thread loads while the window shows how far it has
// come. The loading thread fills everything and sets done last.
struct SceneLoad {
  LoadProgress progress;
  std::atomic<bool> done{false};
  int status = 0;  // not 0: the load failed and its message is printed
  Scene scene;
  DrawList draw;
  View start;   // the file's camera, turned by --view
  Bounds plot;  // scene_bounds, for the limits of zooming
};

// Returned by run_window when no window can be opened (no display server,
// no OpenGL 3.3 through it); window_error() then says why.
inline constexpr int kWindowUnavailable = -1;
// Opens the window at once, shows the progress of the load until it is done,
// then the scene from its start view, until the window is closed. Returns
// the exit status: the load's when it failed. Closed before the load ended,
// it returns 0 with load.done still false. Closed while it loaded a file
// again or another file, it sets loading_left: that load's thread still
// runs, and the process should end without waiting for it.
int run_window(const WindowSettings& settings, SceneLoad& load, bool& loading_left);
// The same for a window without settings.load, which loads nothing itself.
int run_window(const WindowSettings& settings, SceneLoad& load);
std::string window_error();

}  // namespace scenevu
