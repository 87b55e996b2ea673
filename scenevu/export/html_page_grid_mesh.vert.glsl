// The page's mesh of a grid (html_page_grid.h), one pixel wide as GL lines
// drawn by index over the lattice's points, the edges along a row
// (u_down 0) or along a column (u_down 1) in a draw of their own. A line's
// colour and fade are those of its last point (GL's provoking vertex),
// which so computes them for the edge that ends at it, from the point
// before it (a_from) and that point's neighbours across the edges
// (a_beside, a_before): the position attributes read the points' buffer at
// those offsets. The fade is the spacing rule of appearance.h, as the
// renderer's mesh has it (render/grid_fade.glsl, shaders/grid_spacing.glsl):
// the distance across the line to the parallel edge of the next cell (of
// the cell before at the lattice's last row or column, or where the next is
// a hole); a line with no such neighbour keeps the dense-line rule.
uniform int u_grid_rows;
uniform int u_grid_cols;
uniform int u_down;
uniform float u_grid_coarse;  // grid_mesh_coarseness of appearance.h
uniform vec4 u_mesh_color;
in vec3 a_point;
in vec3 a_from;
in vec3 a_beside;
in vec3 a_before;
flat out vec4 v_color;
flat out float v_fade;
float grid_fade(ivec2 at, bool down, vec4 cp, vec4 cq, mat4 m) {
  float by_length = dense_line_opacity(screen_pixels(cp, cq));
  if (u_grid_coarse >= 1.0) return by_length;
  vec3 side = a_beside;
  bool inside = down ? at.y + 1 < u_grid_cols : at.x + 1 < u_grid_rows;
  if (!inside || isnan(side.y)) {
    side = a_before;
    if ((down ? at.y : at.x) < 1 || isnan(side.y)) return by_length;
  }
  return grid_spacing_fade(cp, cq, m * vec4(side, 1.0), by_length, u_grid_coarse);
}
void main() {
  mat4 m = u_view_proj * u_model;
  vec4 cq = m * vec4(a_point, 1.0);
  gl_Position = cq;
  v_color = u_mesh_color;
  v_fade = 1.0;
  bool down = u_down != 0;
  int from = gl_VertexID - (down ? u_grid_cols : 1);
  if (from < 0) return;  // no edge ends here
  ivec2 at = ivec2(from / u_grid_cols, from - (from / u_grid_cols) * u_grid_cols);
  v_fade = grid_fade(at, down, m * vec4(a_from, 1.0), cq, m);
}
