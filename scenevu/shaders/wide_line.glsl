// The segment a to b (clip space) widened to thick pixels on screen, with
// square caps so that strokes join; the part behind the near plane is cut off
// first.
uniform float u_width_scale;
const vec2 kCorner[4] = vec2[4](vec2(0, -1), vec2(1, -1), vec2(1, 1), vec2(0, 1));
vec4 wide_line(vec4 a, vec4 b, float thick) {
  vec2 corner = kCorner[gl_VertexID % 4];
  if (!clip_near(a, b)) return vec4(2.0, 2.0, 2.0, 1.0);
  vec2 half_vp = 0.5 * u_viewport;
  vec2 sa = a.xy / a.w * half_vp, sb = b.xy / b.w * half_vp;
  vec2 d = sb - sa;
  float len = length(d);
  vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float hw = 0.5 * max(1.0, thick * u_width_scale);
  vec4 c = corner.x < 0.5 ? a : b;
  vec2 off = nrm * (corner.y * hw) + dir * (corner.x < 0.5 ? -hw : hw);
  return c + vec4(off / half_vp * c.w, 0.0, 0.0);
}
