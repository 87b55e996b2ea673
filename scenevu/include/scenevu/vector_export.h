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

// The opacity of a line drawn where lines cover `density` of the area
// around it (pixels of line per pixel, from every line of the scene): full
// while lines are a few pixels apart, then falling so that a region of lines
// denser than the pixels shows as a faint tint of their colour.
float line_opacity(double density);

}  // namespace scenevu
