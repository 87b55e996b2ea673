// scenevu, the project's viewer: the command line and the run, over the
// scene model (viewer/scene), the stroke texts (viewer/text) and the drawing
// (viewer/render).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/render/render.h"
#include "viewer/scene/scene.h"
#include "viewer/text/text.h"

namespace scenevu {

// ---------------------------------------------------------------------------
// Settings and the run (options.cpp, run.cpp).

struct ViewerSettings {
  std::string scene_path;
  std::string png_path;  // --png; empty: beside the scene
  bool png_given = false;
  std::string html_path;  // --html: write a web page of the scene
  // Exports (--gltf, --svg, --pdf); empty when not asked for.
  std::string gltf_path, svg_path, pdf_path;
  double aspect_ratio = 0.8;  // height over width
  int width = 1000, height = 800;
  bool size_given = false;
  bool view_given = false;
  double azimuth = 0, elevation = 0;
  int samples = 4;  // multisampling of the pictures
  bool help = false, version = false;
  bool bench_load = false;       // load only, print throughput and peak memory
  bool force_offscreen = false;  // --offscreen: no window even with a display
  bool timing = false;           // --timing: time to the first frame and of each frame
  bool flat = false;             // --flat: quads unlit, each in exactly its colour
};

ViewerSettings default_settings();
// False with a one-line message for a bad command line.
bool parse_options(int argc, const char* const* argv, ViewerSettings& settings, std::string& error);
std::string usage_text();

// The whole run; returns the exit status.
int run(const ViewerSettings& settings);

// Writes "scenevu: FILE:LINE: MESSAGE" (without the parts that are empty or
// 0) to standard error; returns 1, the exit status of a failure.
int fail(const std::string& file, std::uint32_t line, const std::string& message);

// The load of the scene of the settings into load (scene_load.cpp). Each
// returns 0, or the exit status of a failure with its message printed.
// The parse of the file, with load.progress following it; any thread.
int parse_for_viewing(const ViewerSettings& settings, SceneLoad& load);
// Then the rest: refuses a file without scene elements, lays out the texts,
// expands the instances, takes the start view (--view) and, unless only the
// load is measured, the plot's box.
int prepare_for_viewing(const ViewerSettings& settings, SceneLoad& load);
// Both on the calling thread, the status into load.status, then load.done.
void load_for_viewing(const ViewerSettings& settings, SceneLoad& load);

// The reason a file without scene elements is refused (not_a_scene.cpp):
// "holds no scene elements", and a word on surfgram when it looks like a
// matrix of numbers.
std::string not_a_scene_message(const std::string& path);
// Whether text (the start of a file) is mostly numbers and holds no tag.
bool looks_like_matrix(std::string_view text);
// Whether the file begins as a NumPy array file, whose binary data the scene
// parser refuses before it could find that no element is there.
bool starts_as_numpy_file(const std::string& path);

}  // namespace scenevu
