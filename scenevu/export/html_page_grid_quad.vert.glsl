// The page's quads of a grid (html_page_grid.h): indexed triangles over the
// lattice's shared points, each point with its position, the mean of its
// cells' unit face normals (turned up) and the colours of the cell it ends
// (the last corner of both its triangles, whose values flat outputs take).
// A face and the underside over the same cells are drawn at once: the
// front of the triangles is the face (colour a_color, normal times u_flip),
// their back the underside (a_back_color, normal times u_back_flip). Lit
// as the scene's quads.
uniform int u_shade;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_toward_eye;
uniform float u_flip;
uniform float u_back_flip;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec4 a_back_color;
flat out vec4 v_color;
flat out vec4 v_back_color;
out float v_shade;
out float v_back_shade;
void main() {
  v_color = a_color;
  v_back_color = a_back_color;
  v_shade = 1.0;
  v_back_shade = 1.0;
  if (u_shade != 0) {
    vec3 light = light_direction(u_right, u_up, u_toward_eye);
    vec3 n = mat3(u_model) * normalize(a_normal);
    v_shade = face_shade(n * u_flip, light);
    v_back_shade = face_shade(n * u_back_flip, light);
  }
  gl_Position = u_view_proj * (u_model * vec4(a_position, 1.0));
}
