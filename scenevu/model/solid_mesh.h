// Solids as faces (solid_mesh.cpp): the renderer's box table and the
// exports are made from them; their light is in appearance.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenevu/vec.h"

namespace scenevu {

// The unit mesh of a box (nslices 0: [-0.5, 0.5]^3) or of a cylinder of
// nslices (radius 1, y from -0.5 to 0.5), face by face: every face is a fan
// of its corners, counter-clockwise seen from outside, and lit as one.
struct SolidMesh {
  std::vector<Vec3> corners;
  std::vector<std::uint32_t> face_begin;  // into corners, one more than faces
};
SolidMesh solid_mesh(int nslices);
// The 36 corners of the unit box in GLSL, const vec3 kBox[36]: each face of
// solid_mesh(0) as two counter-clockwise triangles seen from outside, for
// the solid vertex shaders of the renderer and of the web page.
std::string box_table_glsl();

}  // namespace scenevu
