// The command line of scenevu: its settings and their parsing (options.cpp).
#pragma once

#include <string>

namespace scenevu {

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

}  // namespace scenevu
