// A face of a grid as the grid programs colour it: its own colour and
// light or, with u_two_sided set and seen from behind, the underside's
// colour u_back_color with the light from the other side; a fragment of
// the other pass (pass 0 the opaque ones, 1 the translucent) is left out.
uniform int u_pass;
uniform int u_shade;
uniform int u_two_sided;
uniform vec4 u_back_color;
flat in vec4 v_color;
in float v_shade;
in float v_shade_back;
vec4 grid_face_color() {
  bool back = u_two_sided != 0 && !gl_FrontFacing;
  vec4 color = back ? u_back_color : v_color;
  if ((u_pass == 0) != (color.a > 0.998)) discard;
  return vec4(u_shade != 0 ? color.rgb * (back ? v_shade_back : v_shade) : color.rgb, color.a);
}
