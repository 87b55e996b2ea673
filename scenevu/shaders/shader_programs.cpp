#include "scenevu/shaders/shader_programs.h"

#include "scenevu/model/solid_mesh.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

// Defined in the source generated from the .glsl files of this folder.
extern const char kShaderRecords[];
extern const char kShaderScreenSegment[];
extern const char kShaderWideLine[];
extern const char kShaderLineEnds[];
extern const char kShaderQuadVert[];
extern const char kShaderLineVert[];
extern const char kShaderThinLineVert[];
extern const char kShaderStrokeVert[];
extern const char kShaderSolidVert[];
extern const char kShaderFlatFrag[];
extern const char kShaderQuadFrag[];
extern const char kShaderLineFrag[];
extern const char kShaderSolidFrag[];

std::vector<ShaderProgramText> shader_programs() {
  const std::string appearance = appearance_glsl();
  const std::string common = kShaderRecords + appearance;
  const std::string segment = common + kShaderScreenSegment;
  return {
      {"quad", common + kShaderQuadVert, kShaderQuadFrag},
      {"line", segment + kShaderWideLine + kShaderLineEnds + kShaderLineVert, kShaderLineFrag},
      {"thin_line", segment + kShaderLineEnds + kShaderThinLineVert, kShaderLineFrag},
      {"stroke", segment + kShaderWideLine + kShaderStrokeVert, kShaderFlatFrag},
      {"solid", common + box_table_glsl() + kShaderSolidVert, appearance + kShaderSolidFrag},
  };
}

}  // namespace scenevu
