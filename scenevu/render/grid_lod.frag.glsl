// A level of a grid's pyramid (coloured by grid_face_color of
// render/grid_face.glsl), with the tint its mesh makes where the mesh is
// left out (u_tint_width > 0): each family of the mesh's parallel lines as
// family_tint (render/grid_tint.glsl) makes it.
uniform vec4 u_tint_color;
uniform float u_tint_width;  // the lines' width in pixels; 0: no tint
in vec2 v_fine;
out vec4 o_color;
void main() {
  vec4 face = grid_face_color();
  vec3 c = face.rgb;
  if (u_tint_width > 0.0) {
    float t = 1.0 - (1.0 - family_tint(v_fine.x, u_tint_width)) * (1.0 - family_tint(v_fine.y, u_tint_width));
    c = mix(c, u_tint_color.rgb, t * u_tint_color.a);
  }
  o_color = vec4(c, face.a);
}
