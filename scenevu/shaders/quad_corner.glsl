// A corner of the scene's quads (quad_corner, for quad.vert and the grids'
// faces). Quads are lit (u_shade 1) by the light rule of appearance.h with
// the corners' normals, which the scene carries packed in the spare
// words of corners 1 to 3 (see QuadRecord); the light is computed per corner
// and interpolated. u_toward_eye is the unit direction from the point of
// interest toward the eye.
uniform int u_shade;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec3 u_toward_eye;
flat out vec4 v_color;
out float v_shade;
vec3 octahedron_decode(uint bits) {
  vec2 p = vec2(float(bits & 4095u), float((bits >> 12) & 4095u)) * (2.0 / 4095.0) - 1.0;
  vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
  float t = max(-n.z, 0.0);
  n.x += n.x >= 0.0 ? -t : t;
  n.y += n.y >= 0.0 ? -t : t;
  return normalize(n);
}
// Corner k's 24 bits start at bit 24 k of the words in corners 1 to 3: in
// the word of corner 1 + (24 k) / 32, running into the next for k 1 and 2.
uint corner_normal(int quad, int k) {
  int bit = 24 * k, word = bit / 32, shift = bit - 32 * word;
  uint lo = texel(quad * 4 + 1 + word).w >> shift;
  if (shift > 8) lo |= texel(quad * 4 + 2 + word).w << (32 - shift);
  return lo & 0xffffffu;
}
// Corner v of the quads drawn: its colour, its light and its place; its
// normal where the quads are lit.
vec3 quad_corner(int v) {
  int quad = v / 4;
  uvec4 t = texel(v);
  v_color = unpack_color(texel(quad * 4).w);
  v_shade = 1.0;
  vec3 n = vec3(0.0);
  if (u_shade != 0) {
    // The model matrix of an instance only turns and moves: n stays unit.
    n = mat3(u_model) * octahedron_decode(corner_normal(quad, v - quad * 4));
    v_shade = face_shade(n, light_direction(u_right, u_up, u_toward_eye));
  }
  gl_Position = u_view_proj * (u_model * vec4(uintBitsToFloat(t.xyz), 1.0));
  return n;
}
