// Drawn lines: opaque lines are blended with their fade (1 for every line
// long enough on screen, which so shows exactly its colour).
flat in vec4 v_color;
flat in float v_fade;
out vec4 o_color;
void main() {
  o_color = vec4(v_color.rgb, v_color.a * v_fade);
}
