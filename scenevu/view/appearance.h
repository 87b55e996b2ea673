// How lines and faces look on screen, in one place for the renderer's shaders
// and for every export that draws a scene its own way:
// - dense lines: a line much shorter on screen than a few pixels fades with
//   its length, so that a grid finer than the pixels is a faint tint over the
//   surface it lies on instead of a solid dark cover;
// - the mesh of a grid: its lines fade with the spacing of the lattice on
//   screen, so that a fine grid is a light tint at any slope;
// - the light on the faces of the scene: a light from the camera, slightly
//   above and to the left of the eye, with an ambient part;
// - the light on solids (boxes and cylinders): a fixed light from above,
//   with an ambient part, that tells their faces apart.
// The numbers are stated once here; the shader text is built from them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "scenevu/vec.h"

namespace scenevu {

// ---------------------------------------------------------------------------
// Dense lines.

// The rule applies to drawn lines (drawline), not to the strokes of texts
// (Scene::text_lines lists which lines are those).
// A drawn line whose segment is at least this many pixels long on
// the picture is drawn fully opaque, as it always was.
inline constexpr float kDenseLinePixels = 4.0f;

// The opacity of a line whose segment is length_px pixels long on the
// picture: 1 from kDenseLinePixels up, below it
// (length_px / kDenseLinePixels)^1.5. A grid of cells c pixels wide (c below
// kDenseLinePixels) has about 2 / c^2 lines per pixel, each covering about
// c pixels, so its lines take sqrt(c) / 4 of the pixels' colour: 50% for
// cells of 4 pixels (as drawn in full), 19% for 0.6 pixels (the largest
// plot), 8% for 0.1 pixels, a tint that fades as the grid gets finer.
inline float dense_line_opacity(float length_px) {
  float f = std::clamp(length_px / kDenseLinePixels, 0.0f, 1.0f);
  return f * std::sqrt(f);
}

// ---------------------------------------------------------------------------
// The mesh of a grid.

// The lines of a recognised grid's mesh (scenevu/surface_grid.h) are judged
// by the spacing of the lattice on the picture instead of their own length:
// spacing_px is the distance, across the line, to the parallel edge of the
// neighbouring cell. A wire is drawn at most 1 / kGridWireShare of a cell
// wide: a one-pixel line over cells of s pixels (s below kGridWireShare) is
// drawn with opacity s / kGridWireShare, as if it were s / kGridWireShare
// pixels wide. Each family of parallel lines so darkens at most about
// 1 / kGridWireShare of the surface, whatever the slope, the direction and
// the number of cells (a lattice finer than the pixels stacks about 1 / s
// lines of opacity s / kGridWireShare on a pixel: 1 - e^(-1/kGridWireShare)
// of it), and zooming in until cells are kGridWireShare pixels apart brings
// the lines back at full strength. Lines that lie along a steep slope, long
// on the picture but a fraction of a pixel apart, fade as a fine grid does.
inline constexpr float kGridWireShare = 6.0f;

inline float grid_line_opacity(float spacing_px) { return std::clamp(spacing_px / kGridWireShare, 0.0f, 1.0f); }

// A grid whose cells are large on the picture is drawn by the dense-line
// rule as any line (and so exactly as before grids were told apart), a fine
// one by the spacing rule, and one in between by a blend of the two, weighed
// by grid_mesh_coarseness: 0 up to a mean cell of kGridWireShare pixels, 1
// from twice that. The mean cell is the square root of the area of the
// lattice's box on the picture over its number of cells. Lines seen edge-on
// at the outline of a coarse surface so stay as they were.
inline float grid_mesh_coarseness(float mean_cell_px) {
  return std::clamp((mean_cell_px - kGridWireShare) / kGridWireShare, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Light on faces.

// A face's colour times kAmbient + kDiffuse * max(0, n . l), where n is the
// face's unit normal on its front side and l the unit direction toward the
// light: the direction toward the eye, turned toward the camera's up by
// kLightUp and toward its left by kLightLeft (in units of the eye
// direction), so about 19.5 degrees off the line of sight. A face seen
// head-on keeps 0.96 of its colour; a face turned away from the light keeps
// kAmbient of it.
inline constexpr float kAmbient = 0.35f;
inline constexpr float kDiffuse = 0.65f;
inline constexpr float kLightUp = 0.25f;
inline constexpr float kLightLeft = 0.25f;

// The unit direction toward the light is worked out by the shaders, for the
// renderer and the web page alike, from the camera's right and up and the
// unit direction from the point of interest toward the eye: light_direction
// of appearance_glsl().

// The factor a face's colour is multiplied with.
inline float face_shade(Vec3 normal, Vec3 light) {
  return kAmbient + kDiffuse * std::max(0.0f, dot(normal, light));
}

// ---------------------------------------------------------------------------
// Light on solids.

// A face of a solid keeps kSolidAmbient + kSolidDiffuse * max(n . l, 0) of
// its colour, where n is its unit outward normal and l the unit direction
// toward a fixed light, kSolidLightFrom normalized.
inline constexpr float kSolidAmbient = 0.4f;
inline constexpr float kSolidDiffuse = 0.6f;
inline constexpr Vec3 kSolidLightFrom{0.35f, 1.0f, 0.6f};

// The direction the fixed light of solids comes from (unit length).
inline Vec3 solid_light() { return normalize(kSolidLightFrom); }

// The brightness of a face of a solid whose outward normal is n (unit
// length): never black, thanks to the ambient part.
inline float solid_face_shade(Vec3 n) {
  return kSolidAmbient + kSolidDiffuse * std::max(dot(n, solid_light()), 0.0f);
}

// The same rules in GLSL: dense_line_opacity(float), grid_line_opacity(float),
// light_direction(vec3 right, vec3 up, vec3 toward_eye),
// face_shade(vec3 normal, vec3 light), the constant kSolidLight
// (solid_light()) and solid_face_shade(vec3 normal).
inline std::string appearance_glsl() {
  const Vec3 l = solid_light();
  char text[2048];
  std::snprintf(text, sizeof text,
                "float dense_line_opacity(float length_px) {\n"
                "  float f = clamp(length_px / %#.9g, 0.0, 1.0);\n"
                "  return f * sqrt(f);\n"
                "}\n"
                "float grid_line_opacity(float spacing_px) {\n"
                "  return clamp(spacing_px / %#.9g, 0.0, 1.0);\n"
                "}\n"
                "vec3 light_direction(vec3 right, vec3 up, vec3 toward_eye) {\n"
                "  return normalize(toward_eye + up * %#.9g - right * %#.9g);\n"
                "}\n"
                "float face_shade(vec3 normal, vec3 light) {\n"
                "  return %#.9g + %#.9g * max(0.0, dot(normal, light));\n"
                "}\n"
                "const vec3 kSolidLight = vec3(%#.9g, %#.9g, %#.9g);\n"
                "float solid_face_shade(vec3 normal) {\n"
                "  return %#.9g + %#.9g * max(dot(normal, kSolidLight), 0.0);\n"
                "}\n",
                kDenseLinePixels, kGridWireShare, kLightUp, kLightLeft, kAmbient, kDiffuse, l.x, l.y, l.z,
                kSolidAmbient, kSolidDiffuse);
  return text;
}

}  // namespace scenevu
