// Shared by every vertex shader. The records lie in an integer texture of
// 16-byte texels; the version line and the prelude of each side (the
// renderer, the web page) declare how they are read:
//   uvec4 texel(int i)  texel i of the record array drawn;
//   int corner_id()     the number of this vertex among the corners of the
//                       record array, four to a record, for draws of
//                       indexed corners (quads, wide lines, strokes).
uniform mat4 u_view_proj;
uniform mat4 u_model;
vec4 unpack_color(uint c) {
  return vec4(float(c & 255u), float((c >> 8) & 255u), float((c >> 16) & 255u), float(c >> 24)) / 255.0;
}
