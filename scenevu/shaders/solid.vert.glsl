// Solids: the unit box (kBox, 36 corners, each face two counter-clockwise
// triangles seen from outside) or a cylinder of u_slices (side, top and
// bottom), placed by the record's matrix; drawn without indices.
uniform int u_slices;
out vec3 v_world;
flat out vec4 v_color;
const float kTwoPi = 6.28318530717958647692;
const int kSideAngle[6] = int[6](0, 1, 1, 0, 1, 0);
const float kSideY[6] = float[6](-0.5, -0.5, 0.5, -0.5, 0.5, 0.5);
vec3 on_circle(int slice, float y) {
  float a = kTwoPi * float(slice) / float(u_slices);
  return vec3(sin(a), y, cos(a));
}
vec3 cylinder_vertex(int v) {
  int slice = v / 12, k = v % 12;
  if (k < 6) return on_circle(slice + kSideAngle[k], kSideY[k]);
  if (k == 6) return vec3(0.0, 0.5, 0.0);
  if (k == 7) return on_circle(slice, 0.5);
  if (k == 8) return on_circle(slice + 1, 0.5);
  if (k == 9) return vec3(0.0, -0.5, 0.0);
  if (k == 10) return on_circle(slice + 1, -0.5);
  return on_circle(slice, -0.5);
}
void main() {
  int verts = u_slices == 0 ? 36 : 12 * u_slices;
  int solid = gl_VertexID / verts;
  int v = gl_VertexID - solid * verts;
  vec4 p = vec4(u_slices == 0 ? kBox[v] : cylinder_vertex(v), 1.0);
  vec4 r0 = uintBitsToFloat(texel(solid * 4));
  vec4 r1 = uintBitsToFloat(texel(solid * 4 + 1));
  vec4 r2 = uintBitsToFloat(texel(solid * 4 + 2));
  v_world = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
  v_color = unpack_color(texel(solid * 4 + 3).x);
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
