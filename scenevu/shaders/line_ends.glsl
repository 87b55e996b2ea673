// Drawn lines fade (v_fade) by the rule that line_fade, defined in front
// of this piece, applies: the dense-line rule of appearance.h for lines
// (dense_fade.glsl) or, for the mesh of a grid, its spacing rule
// (render/grid_fade.glsl, the renderer's own). line_ends gives the ends of a line
// in clip space and sets its colour and fade; it returns the line's width.
flat out vec4 v_color;
flat out float v_fade;
float line_ends(int line, out vec4 a, out vec4 b) {
  uvec4 t0 = texel(line * 2), t1 = texel(line * 2 + 1);
  a = u_view_proj * (u_model * vec4(uintBitsToFloat(t0.xyz), 1.0));
  b = u_view_proj * (u_model * vec4(uintBitsToFloat(t1.xyz), 1.0));
  v_color = unpack_color(t0.w);
  v_fade = line_fade(line, a, b);
  return uintBitsToFloat(t1.w);
}
