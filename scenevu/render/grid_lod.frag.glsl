// A level of a grid's pyramid, with the tint its mesh makes where the mesh
// is left out (u_tint_width > 0): each family of the mesh's parallel lines
// as family_tint (render/grid_tint.glsl) makes it. With u_two_sided set the
// draw shows both sides of the grid: faces seen from behind take the
// underside's colour u_back_color and their light from the other side.
uniform int u_pass;
uniform int u_shade;
uniform vec4 u_tint_color;
uniform float u_tint_width;  // the lines' width in pixels; 0: no tint
uniform int u_two_sided;
uniform vec4 u_back_color;
flat in vec4 v_color;
in float v_shade;
in float v_shade_back;
in vec2 v_fine;
out vec4 o_color;
void main() {
  bool back = u_two_sided != 0 && !gl_FrontFacing;
  vec4 color = back ? u_back_color : v_color;
  if ((u_pass == 0) != (color.a > 0.998)) discard;
  vec3 c = u_shade != 0 ? color.rgb * (back ? v_shade_back : v_shade) : color.rgb;
  if (u_tint_width > 0.0) {
    float t = 1.0 - (1.0 - family_tint(v_fine.x, u_tint_width)) * (1.0 - family_tint(v_fine.y, u_tint_width));
    c = mix(c, u_tint_color.rgb, t * u_tint_color.a);
  }
  o_color = vec4(c, color.a);
}
