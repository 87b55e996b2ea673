// Lines as screen-space rectangles of their width.
void main() {
  vec4 a, b;
  float thick = line_ends(corner_id() / 4, a, b);
  gl_Position = wide_line(a, b, thick);
}
