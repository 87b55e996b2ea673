// Lines one pixel wide, as GL lines: two vertices instead of four corners,
// drawn without indices.
void main() {
  vec4 a, b;
  line_ends(gl_VertexID / 2, a, b);
  gl_Position = gl_VertexID % 2 == 0 ? a : b;
}
