// A level of a grid's pyramid, with the tint its mesh makes where the mesh
// is left out (u_tint_width > 0): each family of the mesh's parallel lines
// by the spacing rule of appearance.h, the spacing on screen taken from how
// fast the lattice's column and row change across the pixel. Lines of width
// w pixels and opacity a, spacing s pixels apart, stack w / s deep on a
// pixel: 1 - (1 - a)^(w / s) of its colour where they overlap, a w / s where
// they do not.
uniform int u_pass;
uniform int u_shade;
uniform vec4 u_tint_color;
uniform float u_tint_width;  // the lines' width in pixels; 0: no tint
flat in vec4 v_color;
in float v_shade;
in vec2 v_fine;
out vec4 o_color;
float family_tint(float along) {
  float rate = length(vec2(dFdx(along), dFdy(along)));
  float s = 1.0 / max(rate, 1e-6);
  float a = grid_line_opacity(s), n = u_tint_width / s;
  return n >= 1.0 ? 1.0 - pow(1.0 - a, n) : a * n;
}
void main() {
  if ((u_pass == 0) != (v_color.a > 0.998)) discard;
  vec3 c = u_shade != 0 ? v_color.rgb * v_shade : v_color.rgb;
  if (u_tint_width > 0.0) {
    float t = 1.0 - (1.0 - family_tint(v_fine.x)) * (1.0 - family_tint(v_fine.y));
    c = mix(c, u_tint_color.rgb, t * u_tint_color.a);
  }
  o_color = vec4(c, v_color.a);
}
