// The quads of a grid drawn in full with its mesh drawn on them (instead
// of as lines): each corner as quad_corner makes it, and its place on the
// lattice (column, row) in v_fine for the mesh. u_grid_cells holds the cell
// of each quad of the pass (row by row over the lattice's cells, holes left
// out), from the quad u_cells_first records before the draw's first.
// v_shade_back is the light of the corner seen from the other side (the
// grid's underside, where one draw shows both sides).
uniform usamplerBuffer u_grid_cells;
uniform int u_cells_first;
uniform int u_grid_cols;
uniform int u_row_step;  // corners in the order (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1); else by columns first
out vec2 v_fine;
out float v_shade_back;
void main() {
  int v = corner_id();
  vec3 n = quad_corner(v);
  v_shade_back = u_shade != 0 ? face_shade(-n, light_direction(u_right, u_up, u_toward_eye)) : 1.0;
  int quad = v / 4, k = v - 4 * quad;
  int cell = int(texelFetch(u_grid_cells, quad + u_cells_first).r);
  int i = cell / (u_grid_cols - 1), j = cell - i * (u_grid_cols - 1);
  // Corners 1 and 2 lie one row on in the row-step order, 2 and 3 one column
  // on; the other order swaps the two.
  int down = k == 1 || k == 2 ? 1 : 0, right = k >= 2 ? 1 : 0;
  if (u_row_step == 0) {
    int t = down;
    down = right;
    right = t;
  }
  v_fine = vec2(j + right, i + down);
}
