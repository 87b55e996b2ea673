// Drawn lines fade by the dense-line rule of appearance.h (v_fade); the
// strokes of texts (u_dense 0) do not. line_ends gives the ends of a line in
// clip space and sets its colour and fade; it returns the line's width.
uniform int u_dense;
flat out vec4 v_color;
flat out float v_fade;
float line_ends(int line, out vec4 a, out vec4 b) {
  uvec4 t0 = texel(line * 2), t1 = texel(line * 2 + 1);
  a = u_view_proj * (u_model * vec4(uintBitsToFloat(t0.xyz), 1.0));
  b = u_view_proj * (u_model * vec4(uintBitsToFloat(t1.xyz), 1.0));
  v_color = unpack_color(t0.w);
  v_fade = u_dense != 0 ? dense_line_opacity(screen_pixels(a, b)) : 1.0;
  return uintBitsToFloat(t1.w);
}
