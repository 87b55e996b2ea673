// Pass 0 draws the opaque fragments, pass 1 (blended, no depth writes) the
// translucent ones.
uniform int u_pass;
flat in vec4 v_color;
out vec4 o_color;
void main() {
  if ((u_pass == 0) != (v_color.a > 0.998)) discard;
  o_color = v_color;
}
