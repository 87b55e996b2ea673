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

}  // namespace scenevu
