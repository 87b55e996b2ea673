// The files scenevu writes besides pictures: the web page, the glTF model
// and the SVG and PDF pictures, as one table (exports.cpp) that the options,
// the usage text, the output checks and the run all read. Adding an export
// is one entry there, its writer in the scenevu library, and its tests.
#pragma once

#include <span>
#include <string>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/scene.h"
#include "scenevu/view.h"
#include "viewer/options.h"

namespace scenevu {

// What an export is written from.
struct ExportJob {
  const ViewerSettings& settings;
  Scene& scene;
  const DrawList& draw;
  const View& view;
  const Bounds& plot;
};

// How a write ended: written; the file could not be written (error says
// why); or the scene cannot be exported this way (error says why).
struct ExportResult {
  enum Outcome { kWritten, kCannotWrite, kSceneRefused } outcome = kWritten;
  std::string error;
};

struct ExportSpec {
  const char* option;  // "--gltf", taking the file name as its value
  const char* usage;   // its rows in the usage text
  const char* what;    // "model": what messages call the file
  bool timed;          // --timing reports when it is written
  bool pixels;         // drawn pixel by pixel (a picture or a page), not a model
  ExportResult (*write)(const ExportJob& job, const std::string& path);
};

// Every export, in the order a run writes them.
std::span<const ExportSpec> exports();

}  // namespace scenevu
