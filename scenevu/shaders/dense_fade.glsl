// Drawn lines fade by the dense-line rule of appearance.h; the strokes of
// texts (u_dense 0) do not.
uniform int u_dense;
float line_fade(int line, vec4 a, vec4 b) {
  return u_dense != 0 ? dense_line_opacity(screen_pixels(a, b)) : 1.0;
}
