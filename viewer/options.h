// The command line of scenevu: its settings and their parsing (options.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace scenevu {

struct ViewerSettings {
  std::string scene_path;  // the first of scene_paths
  // Every scene file named; more than one only for the window, which shows
  // them in turn.
  std::vector<std::string> scene_paths;
  std::string png_path;  // --png; empty: beside the scene
  bool png_given = false;
  // The file of each export (--html, --gltf, ...), by its place in
  // exports(); empty when not asked for. Read through export_path().
  std::vector<std::string> export_paths;
  double aspect_ratio = 0.8;  // height over width
  int width = 1000, height = 800;
  bool size_given = false;
  bool view_given = false;
  double azimuth = 0, elevation = 0;
  double view_distance = 0;  // --view's distance; 0: the file camera's
  bool view_target_given = false;
  double view_target[3] = {0, 0, 0};  // --view's point of interest
  int scale = 1;                      // --scale: pictures this many times --size
  int samples = 4;                    // multisampling of the pictures
  bool help = false, version = false;
  bool bench_load = false;       // load only, print throughput and peak memory
  bool force_offscreen = false;  // --offscreen: no window even with a display
  bool timing = false;           // --timing: time to the first frame and of each frame
  bool flat = false;             // --flat: quads unlit, each in exactly its colour
  bool reload = true;            // the window loads the scene again when the file is replaced
};

ViewerSettings default_settings();
// False with a one-line message for a bad command line.
bool parse_options(int argc, const char* const* argv, ViewerSettings& settings, std::string& error);
std::string usage_text();
// The message that refuses several scene files where only one can be used.
std::string several_files_message(const ViewerSettings& settings);

// The file export k (its place in exports()) goes to; empty when not asked for.
const std::string& export_path(const ViewerSettings& settings, std::size_t k);
// Whether any export was asked for.
bool any_export(const ViewerSettings& settings);

// Every option as the manual page documents it: the lists a test holds the
// manual page to.
std::vector<std::string> documented_options();

}  // namespace scenevu
