// Quads: each corner as quad_corner makes it.
void main() { quad_corner(corner_id()); }
