// The page's quads of a grid: the face's colour and light on the front of
// the triangles, the underside's on their back; passes as in quad.frag.
uniform int u_pass;
uniform int u_shade;
flat in vec4 v_color;
flat in vec4 v_back_color;
in float v_shade;
in float v_back_shade;
out vec4 o_color;
void main() {
  bool front = gl_FrontFacing;
  vec4 c = front ? v_color : v_back_color;
  float shade = front ? v_shade : v_back_shade;
  o_color = u_shade != 0 ? vec4(c.rgb * shade, c.a) : c;
  if ((u_pass == 0) != (c.a > 0.998)) discard;
}
