// The strokes of texts: segments in the plane of the picture (u_right,
// u_up) at an anchor point of the scene.
uniform vec3 u_right;
uniform vec3 u_up;
flat out vec4 v_color;
void main() {
  int s = corner_id() / 4;
  uvec4 t0 = texel(s * 3), t1 = texel(s * 3 + 1), t2 = texel(s * 3 + 2);
  vec3 anchor = (u_model * vec4(uintBitsToFloat(t0.xyz), 1.0)).xyz;
  vec4 ends = uintBitsToFloat(t1);
  vec4 a = u_view_proj * vec4(anchor + u_right * ends.x + u_up * ends.y, 1.0);
  vec4 b = u_view_proj * vec4(anchor + u_right * ends.z + u_up * ends.w, 1.0);
  gl_Position = wide_line(a, b, uintBitsToFloat(t2.x));
  v_color = unpack_color(t0.w);
}
