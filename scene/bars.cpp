#include <algorithm>
#include <array>
#include <cmath>

#include "scene/scene.h"

namespace surfgram {

namespace {

// Pillars get fewer slices as the grid grows: few large pillars need a
// round outline, many small ones would only cost the viewer time.
int pillar_slices(const Grid& grid) {
  if (grid.nrows <= 3 && grid.ncols <= 3) return 32;
  if (grid.nrows <= 5 && grid.ncols <= 5) return 12;
  return 6;
}

void put_cell_name(SceneOutput& out, int i, int j) {
  out.num(i);
  out.put('_');
  out.num(j);
}

}  // namespace

void write_bars(SceneOutput& out, const Grid& grid, const PlotSpace& space,
                const PlotSettings& settings, std::FILE* console) {
  const int kind = settings.bar_graph;
  if (kind != 1 && kind != 2) return;
  const bool pillars = kind == 2;
  const char* solid = pillars ? "cyl" : "box";

  // A box is half as wide and long as the cell spacing, a pillar's
  // diameter half the smaller spacing; the absolute values keep the sizes
  // positive on a reversed axis.
  const double length = 0.5 * std::fabs(static_cast<double>(space.yscale));
  const double width = 0.5 * std::fabs(static_cast<double>(space.xscale));
  const float radius = static_cast<float>(
      0.25 * std::min(std::fabs(static_cast<double>(space.xscale)),
                      std::fabs(static_cast<double>(space.yscale))));
  const int slices = pillar_slices(grid);

  // Each solid spans from the floor of the plot cube (scene y -50) up to
  // the scene height of its value.
  float red = 0.3f, green = 0.5f, blue = 0.3f;
  for (int i = 0; i < grid.nrows; ++i) {
    for (int j = 0; j < grid.ncols; ++j) {
      const float v = grid.matrix[i][j];
      const float h = space.Y(v);
      if (settings.rainbow != 0) color_rainbow(v, grid.zmin, grid.zmax, red, green, blue, console);
      if (pillars) {
        out.put("\n<def_cylinder kind=\"cyl");
        put_cell_name(out, i, j);
        out.put("\" radius=\"");
        out.num(radius);
        out.put("\" nslices=\"");
        out.num(slices);
      } else {
        out.put("\n<def_box kind=\"box");
        put_cell_name(out, i, j);
        out.put("\" length=\"");
        out.num(length);
        out.put("\" width=\"");
        out.num(width);
      }
      out.put("\" height=\"");
      out.num(static_cast<double>(h) + 50);
      out.put("\" r=\"");
      out.num(red);
      out.put("\" g=\"");
      out.num(green);
      out.put("\" b=\"");
      out.num(blue);
      out.put("\" transp=\"1\"/>\n");
    }
  }

  // Every solid stands on the centre of its cell's unit square.
  std::array<float, MAX_POINTS> xs;
  for (int j = 0; j < grid.ncols; ++j) {
    xs[j] = static_cast<float>(((static_cast<double>(space.xshift) + j) + 0.5) * space.xscale);
  }
  out.put("<def_obj kind=\"plot3d\">\n");
  for (int i = 0; i < grid.nrows; ++i) {
    const float z = static_cast<float>(((static_cast<double>(space.yshift) + i) + 0.5) * space.yscale);
    for (int j = 0; j < grid.ncols; ++j) {
      // The middle of the span from -50 to the value's height, in double.
      const double y =
          0.5 * ((static_cast<double>(space.zshift) + grid.matrix[i][j]) * space.zscale) - 25;
      out.put("<inst_obj name=\"bar");
      put_cell_name(out, i, j);
      out.put("\" kind=\"");
      out.put(solid);
      put_cell_name(out, i, j);
      out.put("\"  x=\"");
      out.num(xs[j]);
      out.put("\" y=\"");
      out.num(y);
      out.put("\" z=\"");
      out.num(z);
      out.put("\" xang=\"0\" yang=\"0\" zang=\"0\" />\n");
    }
  }
  out.put("</def_obj>\n\n");
  out.put("<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n");
}

}  // namespace surfgram
