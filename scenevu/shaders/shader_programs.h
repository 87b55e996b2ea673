#pragma once
// The renderer's shader programs, one GLSL text for the renderer (desktop
// GL) and the web page (WebGL2): the shared pieces of scenevu/shaders with the
// rules of appearance.h and the unit box put together. Each side adds only
// its version line in front of both stages and, in front of the vertex
// stage, its record access (texel and corner_id, see records.glsl).

#include <string>
#include <vector>

namespace scenevu {

struct ShaderProgramText {
  const char* name;  // its name in the page: quad, line, thin_line, stroke, solid
  std::string vertex, fragment;
};

// The programs, in the order of ShaderProgramId.
enum ShaderProgramId { kQuadProgram, kLineProgram, kThinLineProgram, kStrokeProgram, kSolidProgram };
std::vector<ShaderProgramText> shader_programs();

// The renderer's own programs for the meshes of grids: the line and
// thin-line programs with the spacing rule of appearance.h (render/grid_fade.glsl,
// which reads the lattice from buffer textures, something WebGL2 has not),
// and the program of a grid's levels of detail with its mesh's tint
// (render/grid_lod.*.glsl, scenevu/model/grid_pyramid.h), and the program
// of a grid's quads drawn in full with its mesh on them
// (render/grid_faces.*.glsl).
enum GridLineProgramId { kGridLineProgram, kGridThinLineProgram, kGridLodProgram, kGridFacesProgram };
std::vector<ShaderProgramText> grid_line_programs();

}  // namespace scenevu
