#include <array>
#include <string_view>
#include <utility>

#include "scene/scene.h"

namespace surfgram {

namespace {

struct Point {
  float x, y, z;
};

// x, y and z of a point, with the attribute text between them.
void put_point(SceneOutput& out, Point p, std::string_view before_y, std::string_view before_z) {
  out.num(p.x);
  out.put(before_y);
  out.num(p.y);
  out.put(before_z);
  out.num(p.z);
}

void put_segment(SceneOutput& out, Point from, Point to) {
  out.put("<drawline x1=\"");
  put_point(out, from, "\" y1=\"", "\" z1=\"");
  out.put("\" x2=\"");
  put_point(out, to, "\" y2=\"", "\" z2=\"");
  out.put("\" t1=\"0.0\" t2=\"1e9\"   r=\"0\" g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n");
}

// The line ends sit a tenth of a unit off the grid point so that the lines
// are not hidden inside the surface; the offset is added in double and the
// sum rounded to float once.
float nudged(float v) { return static_cast<float>(static_cast<double>(v) + 0.1); }

}  // namespace

void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                      const PlotSettings& settings) {
  if (settings.wireframe == 0) return;
  std::array<float, MAX_POINTS> xs, xs_nudged;
  for (int j = 0; j < grid.ncols; ++j) {
    xs[j] = space.X(j);
    xs_nudged[j] = nudged(xs[j]);
  }
  // Scene heights of the rows i and i+1; row i+1 becomes the next row i.
  std::array<float, MAX_POINTS> heights_a, heights_b;
  float* y0 = heights_a.data();
  float* y1 = heights_b.data();
  for (int j = 0; j < grid.ncols; ++j) y0[j] = space.Y(grid.matrix[0][j]);

  // Each cell walks its outline (i, j), (i+1, j), (i+1, j+1), (i, j+1),
  // (i, j) and leaves out the edge on column j (written by the cell to its
  // left) unless j is 0 and the edge on row i (written by the cell above)
  // unless i is 0, so every grid edge is written once. The end of the first
  // segment and the start of the second are nudged on x, every other end on
  // z.
  for (int i = 0; i + 1 < grid.nrows; ++i) {
    for (int j = 0; j < grid.ncols; ++j) y1[j] = space.Y(grid.matrix[i + 1][j]);
    const float z0 = space.Z(i);
    const float z1 = space.Z(i + 1);
    const float z0_nudged = nudged(z0);
    const float z1_nudged = nudged(z1);
    for (int j = 0; j + 1 < grid.ncols; ++j) {
      const Point corner_x{xs_nudged[j], y1[j], z1};  // (i+1, j) nudged on x
      const Point next{xs[j + 1], y1[j + 1], z1_nudged};
      const Point above{xs[j + 1], y0[j + 1], z0_nudged};
      if (j == 0) put_segment(out, Point{xs[j], y0[j], z0_nudged}, corner_x);
      put_segment(out, corner_x, next);
      put_segment(out, next, above);
      if (i == 0) put_segment(out, above, Point{xs[j], y0[j], z0_nudged});
    }
    std::swap(y0, y1);
  }
}

}  // namespace surfgram
