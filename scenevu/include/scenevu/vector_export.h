// The scene as a vector picture, SVG or PDF (vector_export.cpp), through
// cairo; it needs no GL. The file is written to a temporary beside its name
// and renamed onto it only when complete.
#pragma once

#include <string>

#include "scenevu/draw_list.h"
#include "scenevu/scene.h"
#include "scenevu/view.h"

namespace scenevu {

// width x height is the picture's size in pixels. With shaded, the quads of
// the scene are lit as the renderer lights them (they need their corner
// normals: compute_quad_normals); without, each is in exactly its colour.
enum class VectorFormat { kSvg, kPdf };
bool write_vector(const std::string& path, VectorFormat format, const Scene& scene, const DrawList& draw,
                  const View& view, int width, int height, bool shaded, std::string& error);

}  // namespace scenevu
