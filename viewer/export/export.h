// Exports of a loaded scene: a binary glTF 2.0 model and vector pictures
// (SVG and PDF). Each is a function of the scene model, its expanded draw
// list and a view; none needs GL. Every file is written to a temporary beside
// its name and renamed onto it only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "viewer/render/render.h"
#include "viewer/scene/scene.h"

namespace scenevu {

// ---------------------------------------------------------------------------
// The output file (output_file.cpp).

// Buffered writes into a temporary beside the final name (SafeFile); commit()
// flushes, closes and renames it onto the name. Destroyed uncommitted, it
// removes the temporary, so a failed export never leaves a partial file.
class OutputFile {
 public:
  // False with the reason when the temporary cannot be created (errno as
  // the failed open left it, 0 for a name too long to add a suffix to).
  bool open(const std::string& path, std::string& error);
  void write(const void* data, std::size_t n);
  void zeros(std::size_t n);
  // False with the reason of the first failed write, the close or the rename.
  bool commit(std::string& error);

 private:
  void flush();

  surfgram::SafeFile file_;
  int errno_ = 0;  // of the first failed write
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------
// The exports (gltf_export.cpp, vector_export.cpp). width x height is the
// picture the view is meant for (the glTF camera's aspect ratio).

bool write_gltf(const std::string& path, const Scene& scene, const DrawList& draw, const View& view, int width,
                int height, std::string& error);

enum class VectorFormat { kSvg, kPdf };
bool write_vector(const std::string& path, VectorFormat format, const Scene& scene, const DrawList& draw,
                  const View& view, int width, int height, std::string& error);

// The opacity of a line drawn where lines cover `density` of the area
// around it (pixels of line per pixel, from every line of the scene): full
// while lines are a few pixels apart, then falling so that a region of lines
// denser than the pixels shows as a faint tint of their colour.
float line_opacity(double density);

}  // namespace scenevu
