// Quads: the scene colour, lit or not; passes as in flat.frag.
uniform int u_pass;
uniform int u_shade;
flat in vec4 v_color;
in float v_shade;
out vec4 o_color;
void main() {
  if ((u_pass == 0) != (v_color.a > 0.998)) discard;
  o_color = u_shade != 0 ? vec4(v_color.rgb * v_shade, v_color.a) : v_color;
}
