#include <algorithm>
#include <array>
#include <cmath>

#include "surfgram/scene/bars.h"

namespace surfgram {

namespace {

// Pillars get fewer slices as the grid grows: few large pillars need a
// round outline, many small ones would only cost the viewer time.
int pillar_slices(const Grid& grid) {
  if (grid.nrows <= 3 && grid.ncols <= 3) return 32;
  if (grid.nrows <= 5 && grid.ncols <= 5) return 12;
  return 6;
}

// "i_j", the cell's part of the solid's and the instance's names.
constexpr char kNameJoin[] = "_";
constexpr std::size_t kCellNameBytes = room({kNameJoin}, 2);

char* append_cell_name(char* p, const NumberText& row, const NumberText& column) {
  p = append(p, row);
  p = append(p, kNameJoin);
  return append(p, column);
}

// A definition line: a pillar's or a box's start and its two sizes, then
// the height and colour that both share.
constexpr char kPillarStart[] = "\n<def_cylinder kind=\"cyl";
constexpr char kPillarRadius[] = "\" radius=\"";
constexpr char kPillarSlices[] = "\" nslices=\"";
constexpr char kBoxStart[] = "\n<def_box kind=\"box";
constexpr char kBoxLength[] = "\" length=\"";
constexpr char kBoxWidth[] = "\" width=\"";
constexpr char kSolidHeight[] = "\" height=\"";
constexpr char kSolidR[] = "\" r=\"";
constexpr char kSolidG[] = "\" g=\"";
constexpr char kSolidB[] = "\" b=\"";
constexpr char kSolidEnd[] = "\" transp=\"1\"/>\n";
constexpr std::size_t kSolidTailBytes = room({kSolidHeight, kSolidR, kSolidG, kSolidB, kSolidEnd}, 4);
constexpr std::size_t kPillarBytes = room({kPillarStart, kPillarRadius, kPillarSlices}, 2) + kCellNameBytes +
                                     kSolidTailBytes;
constexpr std::size_t kBoxBytes = room({kBoxStart, kBoxLength, kBoxWidth}, 2) + kCellNameBytes + kSolidTailBytes;

// An instance line: the bar's name, its solid's kind and name, its place.
constexpr char kInstanceStart[] = "<inst_obj name=\"bar";
constexpr char kInstancePillar[] = "\" kind=\"cyl";
constexpr char kInstanceBox[] = "\" kind=\"box";
constexpr char kInstanceX[] = "\"  x=\"";
constexpr char kInstanceY[] = "\" y=\"";
constexpr char kInstanceZ[] = "\" z=\"";
constexpr char kInstanceEnd[] = "\" xang=\"0\" yang=\"0\" zang=\"0\" />\n";
static_assert(sizeof kInstancePillar == sizeof kInstanceBox);
constexpr std::size_t kInstanceBytes =
    room({kInstanceStart, kInstanceBox, kInstanceX, kInstanceY, kInstanceZ, kInstanceEnd}, 3) + 2 * kCellNameBytes;

// Room for any definition or instance line.
constexpr std::size_t kSolidBytes = std::max({kPillarBytes, kBoxBytes, kInstanceBytes});
static_assert(kSolidBytes <= SceneBuffer::kMaxReserve);

}  // namespace

void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space, const PlotSettings& settings,
                std::vector<ColorNote>& notes) {
  const BarKind kind = settings.bar_graph;
  if (kind != BarKind::kBoxes && kind != BarKind::kPillars) return;
  const bool pillars = kind == BarKind::kPillars;

  // A box is half as wide and long as the cell spacing, a pillar's
  // diameter half the smaller spacing; the absolute values keep the sizes
  // positive on a reversed axis.
  const double length = 0.5 * std::fabs(static_cast<double>(space.row_scale));
  const double width = 0.5 * std::fabs(static_cast<double>(space.column_scale));
  const float radius = static_cast<float>(0.25 * std::min(std::fabs(static_cast<double>(space.column_scale)),
                                                          std::fabs(static_cast<double>(space.row_scale))));
  const int slices = pillar_slices(grid);

  // Numbers that repeat: the sizes, the cell names' row and column parts,
  // and the instances' x of every column and z of every row.
  const NumberText length_text(length), width_text(width), radius_text(radius), slices_text(slices);
  std::array<NumberText, MAX_POINTS> column_names, xs;
  for (int j = 0; j < grid.ncols; ++j) {
    column_names[j] = NumberText(j);
    xs[j] = NumberText(static_cast<float>(((space.column_shift + space.column_at(j)) + 0.5) * space.column_scale));
  }

  // Each solid spans from the floor of the plot cube (scene y -50) up to
  // the scene height of its value. The rows are written in ranges (see
  // SceneOutput::write_parts), the notes of each range kept apart until all
  // are written, then added in row order.
  const std::size_t row_bytes = static_cast<std::size_t>(grid.ncols) * kSolidBytes;
  std::vector<std::vector<ColorNote>> range_notes(settings.rainbow ? grid.nrows : 0);
  out.write_parts(grid.nrows, row_bytes, [&](int first, int end, SceneBuffer& part) {
    float red = 0.3f, green = 0.5f, blue = 0.3f;
    for (int i = first; i < end; ++i) {
      const NumberText row_name(i);
      for (int j = 0; j < grid.ncols; ++j) {
        const float v = grid.matrix[i][j];
        const float h = space.value_y(v);
        if (settings.rainbow) {
          if (auto note = height_color(settings.colormap, v, grid.zmin, grid.zmax, red, green, blue)) {
            range_notes[first].push_back(*note);
          }
        }
        char* p = part.reserve(kSolidBytes);
        if (pillars) {
          p = append(p, kPillarStart);
          p = append_cell_name(p, row_name, column_names[j]);
          p = append(p, kPillarRadius);
          p = append(p, radius_text);
          p = append(p, kPillarSlices);
          p = append(p, slices_text);
        } else {
          p = append(p, kBoxStart);
          p = append_cell_name(p, row_name, column_names[j]);
          p = append(p, kBoxLength);
          p = append(p, length_text);
          p = append(p, kBoxWidth);
          p = append(p, width_text);
        }
        p = append(p, kSolidHeight);
        p = format_g(p, static_cast<double>(h) + 50);
        p = append(p, kSolidR);
        p = format_g(p, red);
        p = append(p, kSolidG);
        p = format_g(p, green);
        p = append(p, kSolidB);
        p = format_g(p, blue);
        part.advance(append(p, kSolidEnd));
      }
    }
  });
  for (const std::vector<ColorNote>& range : range_notes) notes.insert(notes.end(), range.begin(), range.end());

  // Every solid stands on the centre of its cell's unit square.
  out.put("<def_obj kind=\"plot3d\">\n");
  out.write_parts(grid.nrows, row_bytes, [&](int first, int end, SceneBuffer& part) {
    for (int i = first; i < end; ++i) {
      const NumberText row_name(i);
      const NumberText z(static_cast<float>(((space.row_shift + space.row_at(i)) + 0.5) * space.row_scale));
      for (int j = 0; j < grid.ncols; ++j) {
        // The middle of the span from -50 to the value's height, in double.
        const double y = 0.5 * ((static_cast<double>(space.value_shift) + grid.matrix[i][j]) * space.value_scale) -
                         25;
        char* p = part.reserve(kSolidBytes);
        p = append(p, kInstanceStart);
        p = append_cell_name(p, row_name, column_names[j]);
        p = append(p, pillars ? kInstancePillar : kInstanceBox);
        p = append_cell_name(p, row_name, column_names[j]);
        p = append(p, kInstanceX);
        p = append(p, xs[j]);
        p = append(p, kInstanceY);
        p = format_g(p, y);
        p = append(p, kInstanceZ);
        p = append(p, z);
        part.advance(append(p, kInstanceEnd));
      }
    }
  });
  out.put("</def_obj>\n\n");
  out.put(
      "<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n");
}

}  // namespace surfgram
