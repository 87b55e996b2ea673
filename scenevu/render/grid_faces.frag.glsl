// The quads of a grid drawn in full (coloured by grid_face_color of
// render/grid_face.glsl), with its mesh's lines drawn where they lie on
// them (family_lines of render/grid_tint.glsl, each family of parallel
// lines on its own) in the mesh's colour.
uniform vec4 u_tint_color;
uniform float u_tint_width;  // the lines' width in pixels
uniform int u_tint_major;    // along the nearer axis (GL lines), else across
in vec2 v_fine;
out vec4 o_color;
void main() {
  bool major = u_tint_major != 0;
  float t = 1.0 - (1.0 - family_lines(v_fine.x, u_tint_width, major)) *
                      (1.0 - family_lines(v_fine.y, u_tint_width, major));
  vec4 face = grid_face_color();
  o_color = vec4(mix(face.rgb, u_tint_color.rgb, t * u_tint_color.a), face.a);
}
