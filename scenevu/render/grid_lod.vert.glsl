// A level of a grid's pyramid (scenevu/model/grid_pyramid.h): per point two
// texels, (x, y, z, colour) and its mean normal, lit by the light rule of
// appearance.h with that normal as it is (shorter than unit where the
// surface is rough, and so as dark as its cells are on average). v_fine is
// the point's place on the lattice (column, row), for the mesh's tint.
uniform int u_shade;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_toward_eye;
uniform int u_lod_cols;  // points on a row of the level
uniform int u_lod_step;  // the lattice's cells per cell of the level, on a side
uniform int u_grid_rows;
uniform int u_grid_cols;
flat out vec4 v_color;
out float v_shade;
out float v_shade_back;  // seen from the other side (where one draw shows both)
out vec2 v_fine;
void main() {
  int v = corner_id();
  uvec4 p = texel(2 * v), n = texel(2 * v + 1);
  v_color = unpack_color(p.w);
  v_shade = 1.0;
  v_shade_back = 1.0;
  if (u_shade != 0) {
    vec3 normal = mat3(u_model) * normalize(uintBitsToFloat(n.xyz));
    vec3 light = light_direction(u_right, u_up, u_toward_eye);
    v_shade = face_shade(normal, light);
    v_shade_back = face_shade(-normal, light);
  }
  int i = v / u_lod_cols, j = v - i * u_lod_cols;
  v_fine = vec2(min(j * u_lod_step, u_grid_cols - 1), min(i * u_lod_step, u_grid_rows - 1));
  gl_Position = u_view_proj * (u_model * vec4(uintBitsToFloat(p.xyz), 1.0));
}
