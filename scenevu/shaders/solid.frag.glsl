// Faces of solids are told apart by the fixed light of appearance.h
// (solid_face_shade); the face normal comes from the screen derivatives of
// the world position, so the meshes carry no normals. Passes as in
// flat.frag.
uniform int u_pass;
uniform vec3 u_eye;
in vec3 v_world;
flat in vec4 v_color;
out vec4 o_color;
void main() {
  if ((u_pass == 0) != (v_color.a > 0.998)) discard;
  vec3 n = normalize(cross(dFdx(v_world), dFdy(v_world)));
  if (dot(n, u_eye - v_world) < 0.0) n = -n;
  o_color = vec4(v_color.rgb * solid_face_shade(n), v_color.a);
}
