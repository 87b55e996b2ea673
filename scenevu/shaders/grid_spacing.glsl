// The spacing rule of appearance.h for a line of a grid's mesh, from the
// clip-space ends of its edge (cp to cq) and the point across it on the
// parallel edge of the neighbouring cell (cs): grid_line_opacity of the
// distance across the line on the picture, blended toward by_length (its
// dense-line opacity) by coarse (grid_mesh_coarseness); by_length where a
// point lies behind the eye. For the renderer's mesh (render/grid_fade.glsl)
// and the web page's, which find the points each their own way.
float grid_spacing_fade(vec4 cp, vec4 cq, vec4 cs, float by_length, float coarse) {
  if (cp.z + cp.w < 0.0 || cq.z + cq.w < 0.0 || cs.z + cs.w < 0.0) return by_length;
  vec2 sp = cp.xy / cp.w * 0.5 * u_viewport;
  vec2 along = cq.xy / cq.w * 0.5 * u_viewport - sp, off = cs.xy / cs.w * 0.5 * u_viewport - sp;
  float len = length(along);
  float spacing = len > 1e-3 ? abs(along.x * off.y - along.y * off.x) / len : length(off);
  return mix(grid_line_opacity(spacing), by_length, coarse);
}
