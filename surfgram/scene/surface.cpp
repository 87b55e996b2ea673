#include <array>
#include <utility>

#include "surfgram/scene/color_line.h"
#include "surfgram/scene/grid_text.h"
#include "surfgram/scene/surface.h"

namespace surfgram {

namespace {

using Corner = PointText;

// A quad line: <quad> and four vertices <vrt x="X" y="Y" z="Z"/>, each
// after a space, then a space and </quad>.
constexpr char kQuadStart[] = "<quad>";
constexpr char kVertexX[] = " <vrt x=\"";
constexpr char kVertexY[] = "\" y=\"";
constexpr char kVertexZ[] = "\" z=\"";
constexpr char kVertexEnd[] = "\"/>";
constexpr char kQuadEnd[] = " </quad>\n";
constexpr std::size_t kVertexBytes = room({kVertexX, kVertexY, kVertexZ, kVertexEnd}, 3);
constexpr std::size_t kQuadBytes = room({kQuadStart, kQuadEnd}, 0) + 4 * kVertexBytes;
static_assert(kQuadBytes <= SceneBuffer::kMaxReserve);

char* put_vertex(char* p, const Corner& c) {
  return append(append_point(p, c, kVertexX, kVertexY, kVertexZ), kVertexEnd);
}

void put_quad(SceneBuffer& out, const Corner& a, const Corner& b, const Corner& c, const Corner& d) {
  char* p = out.reserve(kQuadBytes);
  p = append(p, kQuadStart);
  p = put_vertex(p, a);
  p = put_vertex(p, b);
  p = put_vertex(p, c);
  p = put_vertex(p, d);
  out.advance(append(p, kQuadEnd));
}

// One quad per cell, rows outer and columns inner. row_step picks the
// vertex order (i, j), (i+1, j), (i+1, j+1), (i, j+1); otherwise the order
// is (i, j), (i, j+1), (i+1, j+1), (i+1, j). With height colours, every
// quad is preceded by the colour of its mean value in the map. The rows of
// cells are written in ranges (see SceneOutput::write_parts), the notes of
// each range kept apart until all are written, then added in row order.
void write_pass(SceneOutput& out, const Grid& grid, const PlotSpace& space, const RowText& xs, bool row_step,
                bool rainbow, ColorMap map, std::vector<ColorNote>& notes) {
  const int cell_rows = grid.nrows - 1;
  const std::size_t row_bytes = static_cast<std::size_t>(grid.ncols - 1) *
                                (kQuadBytes + (rainbow ? kColorBytes : 0));
  std::vector<std::vector<ColorNote>> range_notes(rainbow ? cell_rows : 0);

  out.write_parts(cell_rows, row_bytes, [&](int first, int end, SceneBuffer& part) {
    // Heights of the rows i and i+1; row i+1 becomes the next row i.
    RowText heights_a, heights_b;
    RowText* y0 = &heights_a;
    RowText* y1 = &heights_b;
    format_heights(space, grid.matrix[first], grid.ncols, *y0);

    for (int i = first; i < end; ++i) {
      const float* m0 = grid.matrix[i];
      const float* m1 = grid.matrix[i + 1];
      format_heights(space, m1, grid.ncols, *y1);
      const NumberText z0(space.row_z(space.row_at(i)));
      const NumberText z1(space.row_z(space.row_at(i + 1)));
      for (int j = 0; j + 1 < grid.ncols; ++j) {
        if (rainbow) {
          const float mean =
              static_cast<float>(((static_cast<double>(m1[j + 1]) + m0[j]) + m1[j] + m0[j + 1]) * 0.25);
          float red, green, blue;
          if (auto note = height_color(map, mean, grid.zmin, grid.zmax, red, green, blue)) {
            range_notes[first].push_back(*note);
          }
          write_color_line(part, red, green, blue);
        }
        const Corner c00{xs[j], (*y0)[j], z0};
        const Corner c01{xs[j + 1], (*y0)[j + 1], z0};
        const Corner c10{xs[j], (*y1)[j], z1};
        const Corner c11{xs[j + 1], (*y1)[j + 1], z1};
        if (row_step) {
          put_quad(part, c00, c10, c11, c01);
        } else {
          put_quad(part, c00, c01, c11, c10);
        }
      }
      std::swap(y0, y1);
    }
  });
  for (const std::vector<ColorNote>& range : range_notes) notes.insert(notes.end(), range.begin(), range.end());
}

}  // namespace

void write_surface_definition(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                              const PlotSettings& settings, std::vector<ColorNote>& notes) {
  if (!settings.surface) return;
  RowText xs;
  format_columns(space, grid.ncols, xs);

  // Row-step quads face up the scene's y axis exactly when the column and
  // row directions have the same sign (-revx, -revy, falling coordinates);
  // the first pass faces up, the second (dark) pass down, so the surface
  // shows from both sides.
  const bool row_step_up = (space.column_scale > 0) == (space.row_scale > 0);
  out.put(
      "<def_obj kind=\"plot3d\">\n"
      "<col r=\"0.3\" g=\"0.5\" b=\"0.3\" t=\"1\"/>\n");
  write_pass(out, grid, space, xs, row_step_up, settings.rainbow, settings.colormap, notes);
  out.put("<col r=\"0.0\" g=\"0.0\" b=\"0.1\" t=\"1.0\"/>\n");
  write_pass(out, grid, space, xs, !row_step_up, false, settings.colormap, notes);
  out.put("</def_obj>\n\n");
}

void write_surface_instance(SceneOutput& out, const PlotSettings& settings) {
  if (!settings.surface) return;
  out.put(
      "\n<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n");
}

}  // namespace surfgram
