#include <utility>

#include "surfgram/scene/grid_text.h"
#include "surfgram/scene/wire_frame.h"

namespace surfgram {

namespace {

using Point = PointText;

// A segment line: <drawline x1="X" y1="Y" z1="Z" x2="X" y2="Y" z2="Z" and
// the fixed rest.
constexpr char kFromX[] = "<drawline x1=\"";
constexpr char kFromY[] = "\" y1=\"";
constexpr char kFromZ[] = "\" z1=\"";
constexpr char kToX[] = "\" x2=\"";
constexpr char kToY[] = "\" y2=\"";
constexpr char kToZ[] = "\" z2=\"";
constexpr char kSegmentEnd[] = "\" t1=\"0.0\" t2=\"1e9\"   r=\"0\" g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n";
constexpr std::size_t kSegmentBytes = room({kFromX, kFromY, kFromZ, kToX, kToY, kToZ, kSegmentEnd}, 6);
static_assert(kSegmentBytes <= SceneBuffer::kMaxReserve);

void put_segment(SceneBuffer& out, const Point& from, const Point& to) {
  char* p = out.reserve(kSegmentBytes);
  p = append_point(p, from, kFromX, kFromY, kFromZ);
  p = append_point(p, to, kToX, kToY, kToZ);
  out.advance(append(p, kSegmentEnd));
}

// The line ends sit a tenth of a unit off the grid point so that the lines
// are not hidden inside the surface; the offset is added in double and the
// sum rounded to float once.
constexpr double kNudge = 0.1;

NumberText nudged(float v) { return NumberText(static_cast<float>(static_cast<double>(v) + kNudge)); }

}  // namespace

void write_wire_frame(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings) {
  if (!settings.wireframe) return;
  RowText xs, xs_nudged;
  format_columns(space, grid.ncols, xs);
  for (int j = 0; j < grid.ncols; ++j) xs_nudged[j] = nudged(space.column_x(space.column_at(j)));

  // Each cell walks its outline (i, j), (i+1, j), (i+1, j+1), (i, j+1),
  // (i, j) and leaves out the edge on column j (written by the cell to its
  // left) unless j is 0 and the edge on row i (written by the cell above)
  // unless i is 0, so every grid edge is written once. The end of the first
  // segment and the start of the second are nudged on x, every other end on
  // z. The rows of cells are written in ranges (see
  // SceneOutput::write_parts).
  const std::size_t row_bytes = static_cast<std::size_t>(grid.ncols) * 4 * kSegmentBytes;
  out.write_parts(grid.nrows - 1, row_bytes, [&](int first, int end, SceneBuffer& part) {
    // Heights of the rows i and i+1; row i+1 becomes the next row i.
    RowText heights_a, heights_b;
    RowText* y0 = &heights_a;
    RowText* y1 = &heights_b;
    format_heights(space, grid.matrix[first], grid.ncols, *y0);
    for (int i = first; i < end; ++i) {
      format_heights(space, grid.matrix[i + 1], grid.ncols, *y1);
      const NumberText z1(space.row_z(space.row_at(i + 1)));
      const NumberText z0_nudged = nudged(space.row_z(space.row_at(i)));
      const NumberText z1_nudged = nudged(space.row_z(space.row_at(i + 1)));
      for (int j = 0; j + 1 < grid.ncols; ++j) {
        const Point corner_x{xs_nudged[j], (*y1)[j], z1};  // (i+1, j) nudged on x
        const Point next{xs[j + 1], (*y1)[j + 1], z1_nudged};
        const Point above{xs[j + 1], (*y0)[j + 1], z0_nudged};
        if (j == 0) put_segment(part, Point{xs[j], (*y0)[j], z0_nudged}, corner_x);
        put_segment(part, corner_x, next);
        put_segment(part, next, above);
        if (i == 0) put_segment(part, above, Point{xs[j], (*y0)[j], z0_nudged});
      }
      std::swap(y0, y1);
    }
  });
}

}  // namespace surfgram
