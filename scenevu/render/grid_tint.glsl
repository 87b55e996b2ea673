// The tint of a family of a grid's parallel mesh lines, w pixels wide, on a
// pixel where the lattice coordinate along which they are spaced (they lie
// where it is whole) is `along`. The lines are s pixels apart on the picture
// (from how fast `along` changes across the pixel) and have the opacity of
// the spacing rule of appearance.h. Lines of opacity a stack w / s deep on
// a pixel: 1 - (1 - a)^(w / s) of its colour where they overlap, a w / s
// where they do not.
float family_tint(float along, float w) {
  float rate = length(vec2(dFdx(along), dFdy(along)));
  float s = 1.0 / max(rate, 1e-6);
  float a = grid_line_opacity(s), n = w / s;
  return n >= 1.0 ? 1.0 - pow(1.0 - a, n) : a * n;
}
// As family_tint, but where the lines are at least a pixel apart each is
// drawn where it lies: its opacity times the share of the pixel that a line
// through the nearest whole `along` covers (a box filter of the distance).
// Between half a pixel and a pixel apart the two blend, so that the mesh
// turns smoothly into its tint as the lattice gets finer. With major set the
// lines are w pixels wide along the picture's nearer axis, as one-pixel GL
// lines are drawn (narrower across a slanted line), else w across.
float family_lines(float along, float w, bool major) {
  vec2 g = vec2(dFdx(along), dFdy(along));
  float rate = length(g);
  float s = 1.0 / max(rate, 1e-6);
  if (major) w *= max(abs(g.x), abs(g.y)) / max(rate, 1e-12);
  float cover = clamp(0.5 * w + 0.5 - abs(along - floor(along + 0.5)) * s, 0.0, 1.0);
  return mix(family_tint(along, w) * min(s, 1.0), grid_line_opacity(s) * cover, clamp(2.0 * s - 1.0, 0.0, 1.0));
}
