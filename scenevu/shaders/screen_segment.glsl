// The part of the segment a to b (clip space) in front of the near plane,
// since the screen projection of a point behind the eye is meaningless; false
// when nothing is left.
uniform vec2 u_viewport;
bool clip_near(inout vec4 a, inout vec4 b) {
  float da = a.z + a.w, db = b.z + b.w;
  if (da < 0.0 && db < 0.0) return false;
  if (da < 0.0) a = mix(a, b, da / (da - db));
  else if (db < 0.0) b = mix(b, a, db / (db - da));
  return true;
}
// The segment's length on the picture in pixels, for the dense-line rule.
float screen_pixels(vec4 a, vec4 b) {
  if (!clip_near(a, b)) return 0.0;
  return length((b.xy / b.w - a.xy / a.w) * 0.5 * u_viewport);
}
