// The quads of a grid drawn in full, with its mesh's lines drawn where
// they lie on them (family_lines of render/grid_tint.glsl, each family of
// parallel lines on its own) in the mesh's colour. With u_two_sided set the
// draw shows both sides of the grid: faces seen from behind take the
// underside's colour u_back_color and their light from the other side.
uniform int u_pass;
uniform int u_shade;
uniform vec4 u_tint_color;
uniform float u_tint_width;  // the lines' width in pixels
uniform int u_tint_major;    // along the nearer axis (GL lines), else across
uniform int u_two_sided;
uniform vec4 u_back_color;
flat in vec4 v_color;
in float v_shade;
in float v_shade_back;
in vec2 v_fine;
out vec4 o_color;
void main() {
  bool major = u_tint_major != 0;
  float t = 1.0 - (1.0 - family_lines(v_fine.x, u_tint_width, major)) *
                      (1.0 - family_lines(v_fine.y, u_tint_width, major));
  bool back = u_two_sided != 0 && !gl_FrontFacing;
  vec4 color = back ? u_back_color : v_color;
  if ((u_pass == 0) != (color.a > 0.998)) discard;
  vec3 c = u_shade != 0 ? color.rgb * (back ? v_shade_back : v_shade) : color.rgb;
  o_color = vec4(mix(c, u_tint_color.rgb, t * u_tint_color.a), color.a);
}
