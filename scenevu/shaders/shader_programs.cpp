/*
 * Assembles the GLSL text of the renderer's programs by joining shared source pieces into one
 * vertex and one fragment string per program. One function builds the general programs and the
 * other those for grids, and both reuse the same line shader bodies with different fading pieces
 * put in front. The pieces are joined in a fixed order because GLSL needs a name declared before
 * it is used. Nothing is cached: each call builds its strings anew.
 */
#include "scenevu/shaders/shader_programs.h"

#include "scenevu/model/solid_mesh.h"
#include "scenevu/view/appearance.h"

namespace scenevu {

// Defined in the source generated from the .glsl files of this folder.
extern const char kShaderRecords[];
extern const char kShaderScreenSegment[];
extern const char kShaderWideLine[];
extern const char kShaderDenseFade[];
extern const char kShaderGridSpacing[];
extern const char kShaderGridFade[];
extern const char kShaderGridLodVert[];
extern const char kShaderGridLodFrag[];
extern const char kShaderGridTint[];
extern const char kShaderGridFace[];
extern const char kShaderGridFacesVert[];
extern const char kShaderGridFacesFrag[];
extern const char kShaderLineEnds[];
extern const char kShaderQuadCorner[];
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
  // The appearance text is a std::string, which is what lets + join it to a character array; two
  // of the arrays can't be added to each other directly.
  const std::string common = kShaderRecords + appearance;
  const std::string segment = common + kShaderScreenSegment;
  const std::string lines = segment + kShaderDenseFade;
  // Callers index this list by ShaderProgramId, so the entries must keep the order of that enum.
  // The solid program takes the appearance text in both stages, since each stage is compiled from
  // its own source.
  return {
      {"quad", common + kShaderQuadCorner + kShaderQuadVert, kShaderQuadFrag},
      {"line", lines + kShaderWideLine + kShaderLineEnds + kShaderLineVert, kShaderLineFrag},
      {"thin_line", lines + kShaderLineEnds + kShaderThinLineVert, kShaderLineFrag},
      {"stroke", segment + kShaderWideLine + kShaderStrokeVert, kShaderFlatFrag},
      {"solid", common + box_table_glsl() + kShaderSolidVert, appearance + kShaderSolidFrag},
  };
}

std::vector<ShaderProgramText> grid_line_programs() {
  // The same start as the lines of shader_programs, but with the grid spacing and grid fade pieces
  // in place of kShaderDenseFade.
  const std::string lines = kShaderRecords + appearance_glsl() + kShaderScreenSegment + kShaderGridSpacing +
                            kShaderGridFade;
  // The order must match GridLineProgramId. The two line programs differ from their general
  // counterparts only in the pieces gathered in lines, while the last two share the tint and face
  // pieces in their fragment stages.
  return {
      {"grid_line", lines + kShaderWideLine + kShaderLineEnds + kShaderLineVert, kShaderLineFrag},
      {"grid_thin_line", lines + kShaderLineEnds + kShaderThinLineVert, kShaderLineFrag},
      {"grid_lod", kShaderRecords + appearance_glsl() + kShaderGridLodVert,
       appearance_glsl() + kShaderGridTint + kShaderGridFace + kShaderGridLodFrag},
      {"grid_faces", kShaderRecords + appearance_glsl() + kShaderQuadCorner + kShaderGridFacesVert,
       appearance_glsl() + kShaderGridTint + kShaderGridFace + kShaderGridFacesFrag},
  };
}

}  // namespace scenevu
