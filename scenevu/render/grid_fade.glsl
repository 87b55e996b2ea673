// The lines of a grid's mesh (scenevu/surface_grid.h) fade by the spacing
// of the lattice on the picture: grid_line_opacity of appearance.h of the
// distance, across the line, from its edge to the parallel edge of the next
// cell (of the cell before at the lattice's last row or column, or where
// the next is a hole), blended toward the dense-line rule as the grid's
// cells grow large on the picture (u_grid_coarse). A line with no such
// neighbour, or whose points lie behind the eye, keeps the dense-line rule.
// The renderer's own piece: it reads the lattice from buffer textures.
uniform samplerBuffer u_grid_points;  // the columns' x, the rows' z, then the heights row by row
uniform usamplerBuffer u_grid_edges;  // per line of the mesh: 2 point + (1 toward the next row)
uniform int u_grid_rows;
uniform int u_grid_cols;
uniform int u_grid_first;  // the mesh's first line, counted from the draw's first
uniform float u_grid_coarse;  // grid_mesh_coarseness of appearance.h
vec3 grid_point(ivec2 p) {
  float x = texelFetch(u_grid_points, p.y).r;
  float z = texelFetch(u_grid_points, u_grid_cols + p.x).r;
  float y = texelFetch(u_grid_points, u_grid_cols + u_grid_rows + p.x * u_grid_cols + p.y).r;
  return vec3(x, y, z);
}
float line_fade(int line, vec4 a, vec4 b) {
  uint e = texelFetch(u_grid_edges, line - u_grid_first).r;
  int p = int(e >> 1u);
  ivec2 at = ivec2(p / u_grid_cols, p - (p / u_grid_cols) * u_grid_cols);
  bool down = (e & 1u) != 0u;
  ivec2 step = down ? ivec2(1, 0) : ivec2(0, 1);
  ivec2 across = down ? ivec2(0, 1) : ivec2(1, 0);
  float by_length = dense_line_opacity(screen_pixels(a, b));
  if (u_grid_coarse >= 1.0) return by_length;
  ivec2 side = at + across;
  bool inside = down ? side.y < u_grid_cols : side.x < u_grid_rows;
  if (!inside || isnan(grid_point(side).y)) {
    side = at - across;
    if (side.x < 0 || side.y < 0 || isnan(grid_point(side).y)) return by_length;
  }
  mat4 m = u_view_proj * u_model;
  vec4 cp = m * vec4(grid_point(at), 1.0), cq = m * vec4(grid_point(at + step), 1.0);
  vec4 cs = m * vec4(grid_point(side), 1.0);
  return grid_spacing_fade(cp, cq, cs, by_length, u_grid_coarse);
}
