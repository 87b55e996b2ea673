// The plain reference writer: the same scene file as surfgram, printed the
// straightforward way, with one fprintf call per element through stdio.
// The benchmark times it against surfgram and checks that both files are
// byte for byte the same. Its scene code shares nothing with surfgram's
// writers (only the matrix reader), so the comparison also cross-checks them.
//
//   surfgram_reference OUTPUT MATRIX [-wireframe] [-surfaceplot] [-bar_graph N]
//
// Writes the scene for MATRIX with the default options otherwise (colour
// map on, default directions, no ranges, no title, labels X, Y and Z) to
// OUTPUT. Exit status 0 on success.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "surfgram/grid.h"
#include "surfgram/input/matrix_reader.h"

namespace {

// What to draw: main() starts from surface plus wire frame, and its flags can only switch these
// two off. A bar graph replaces both; bar_graph stays 0 when there are no bars.
struct Options {
  bool surface = true;
  bool wireframe = true;
  int bar_graph = 0;
};

// The plot space: extents and the six factors of the mapping into the
// cube, each computed in double and stored as float.
struct Space {
  // The x fields belong to the grid's columns, the y fields to its rows and the z fields to its
  // values.
  float xmin, xmax, ymin, ymax, zmin, zmax;
  float xscale, yscale, zscale, xshift, yshift, zshift;

  // Takes a grid column. The argument is a double, so sum and product are done in double and only
  // the result is rounded to float; rounding earlier could change a printed digit.
  float X(double c) const { return static_cast<float>((c + xshift) * xscale); }
  // The scene's y axis points up, so data values go there through the z factors, and Z() below
  // takes grid rows through the y factors.
  float Y(double v) const { return static_cast<float>((v + zshift) * zscale); }
  float Z(double r) const { return static_cast<float>((r + yshift) * yscale); }
};

// Directions of the columns, rows and values. The negative kYdir makes yscale negative, so row 0
// lands near z = 50 and the last row near z = -50.
constexpr float kXdir = 1, kYdir = -1, kZdir = 1;

// Maps the extents onto a cube of about -50 to 50 around the origin. With 3 columns, dx is 2,
// xshift -1 and xscale 100 / 2.001 = 49.975, so columns 0 and 2 land at -49.975 and 49.975.
Space make_space(const surfgram::Grid& g, const Options& o) {
  Space s{};
  s.xmin = 0;
  s.ymin = 0;
  s.xmax = static_cast<float>(g.ncols - 1);
  s.ymax = static_cast<float>(g.nrows - 1);
  s.zmin = g.zmin;
  s.zmax = g.zmax;
  // A bar fills a whole cell, so n columns need n cells, one more than the n - 1 gaps between grid
  // points. write_bars() then centres bars with + 0.5.
  if (o.bar_graph != 0) {
    s.xmax += 1;
    s.ymax += 1;
  }
  const double dx = static_cast<double>(s.xmax) - s.xmin;
  const double dy = static_cast<double>(s.ymax) - s.ymin;
  const double dz = static_cast<double>(s.zmax) - s.zmin;
  // The 0.001 keeps the divisor from being zero on a flat grid: with dz = 0, zscale is 100000 and
  // zshift is -zmin, so the one value maps to 0, the middle of the cube.
  s.xscale = static_cast<float>(kXdir * 100 / (dx + 0.001));
  s.yscale = static_cast<float>(kYdir * 100 / (dy + 0.001));
  s.zscale = static_cast<float>(kZdir * 100 / (dz + 0.001));
  s.xshift = static_cast<float>(dx * -0.5);
  s.yshift = static_cast<float>(dy * -0.5);
  s.zshift = static_cast<float>(-static_cast<double>(s.zmin) - dz * 0.5);
  return s;
}

// Blue at the bottom of the range through green and red to white.
void color_rainbow(float value, float lo, float hi, float& r, float& g, float& b) {
  // About 1 / 0.45, so a ramp over 0.45 of the range runs from 0 to 1. At f = 0.225, green and
  // blue are both 0.5.
  constexpr float k = 2.2222223f;
  // A flat range would give 0 / 0; 0.5 puts its single value in the green part instead.
  const double f = hi == lo ? 0.5 : (static_cast<double>(value) - lo) / (static_cast<double>(hi) - lo);
  if (f < 0.45) {
    r = 0;
    g = static_cast<float>(f * k);
    b = static_cast<float>((0.45 - f) * k);
  } else if (f < 0.9) {
    r = static_cast<float>((f - 0.45) * k);
    g = static_cast<float>((0.9 - f) * k);
    b = 0;
  } else {
    // Holds the last ramp at white should rounding or a value above hi push f past 1.
    const double top = f > 1 ? 1 : f;
    r = 1;
    g = b = static_cast<float>((top - 0.9) / 0.1);
  }
}

// Besides feeding %g, this forces a sum of floats to be evaluated in double, as in the mean of a
// cell or the height of a bar.
double d(float v) { return static_cast<double>(v); }

// A point already mapped into the cube and rounded to float, so %g prints the rounded value.
struct Vertex {
  float x, y, z;
};

// The corner order sets which side the quad faces. The fourth parameter is e because one named d
// would hide the d() used in the call.
void write_quad(std::FILE* f, Vertex a, Vertex b, Vertex c, Vertex e) {
  std::fprintf(f,
               "<quad> <vrt x=\"%g\" y=\"%g\" z=\"%g\"/> <vrt x=\"%g\" y=\"%g\" z=\"%g\"/> <vrt x=\"%g\" "
               "y=\"%g\" z=\"%g\"/> <vrt x=\"%g\" y=\"%g\" z=\"%g\"/> </quad>\n",
               d(a.x), d(a.y), d(a.z), d(b.x), d(b.y), d(b.z), d(c.x), d(c.y), d(c.z), d(e.x), d(e.y), d(e.z));
}

// Writes the cells twice with opposite corner order: first coloured by value, then in one dark
// colour for the other side. This only defines the object; main() writes its instance later.
void write_surface(std::FILE* f, const surfgram::Grid& g, const Space& s) {
  const bool up = kXdir * kYdir > 0;
  std::fprintf(f, "<def_obj kind=\"plot3d\">\n");
  std::fprintf(f, "<col r=\"0.3\" g=\"0.5\" b=\"0.3\" t=\"1\"/>\n");
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) std::fprintf(f, "<col r=\"0.0\" g=\"0.0\" b=\"0.1\" t=\"1.0\"/>\n");
    // With kXdir 1 and kYdir -1, up is false, so pass 0 goes v00, v01, v11, v10. That runs along
    // +x and then towards -z, which faces up; pass 1 faces down.
    const bool row_step = pass == 0 ? up : !up;
    for (int i = 0; i < g.nrows - 1; ++i) {
      for (int j = 0; j < g.ncols - 1; ++j) {
        const auto& m = g.matrix;
        if (pass == 0) {
          // The order of the additions matters: a sum in double can still round, and another order
          // may change the last printed digit of a colour.
          const float mean =
              static_cast<float>((((d(m[i + 1][j + 1]) + m[i][j]) + m[i + 1][j]) + m[i][j + 1]) * 0.25);
          float r, gr, b;
          color_rainbow(mean, s.zmin, s.zmax, r, gr, b);
          std::fprintf(f, "<col r=\"%g\" g=\"%g\" b=\"%g\" t=\"1\"/>\n", d(r), d(gr), d(b));
        }
        const Vertex v00{s.X(j), s.Y(m[i][j]), s.Z(i)};
        const Vertex v01{s.X(j + 1), s.Y(m[i][j + 1]), s.Z(i)};
        const Vertex v10{s.X(j), s.Y(m[i + 1][j]), s.Z(i + 1)};
        const Vertex v11{s.X(j + 1), s.Y(m[i + 1][j + 1]), s.Z(i + 1)};
        if (row_step) {
          write_quad(f, v00, v10, v11, v01);
        } else {
          write_quad(f, v00, v01, v11, v10);
        }
      }
    }
  }
  std::fprintf(f, "</def_obj>\n\n");
}

void write_segment(std::FILE* f, Vertex a, Vertex b) {
  std::fprintf(f,
               "<drawline x1=\"%g\" y1=\"%g\" z1=\"%g\" x2=\"%g\" y2=\"%g\" z2=\"%g\" t1=\"0.0\" t2=\"1e9\"   "
               "r=\"0\" g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n",
               d(a.x), d(a.y), d(a.z), d(b.x), d(b.y), d(b.z));
}

// Neighbouring cells share edges, so a cell writes only its far row edge and far column edge; the
// first column and first row add the edges no neighbour supplies. A 3 x 3 grid gives 4 * 2 + 2 + 2
// = 12 segments, its exact number of edges.
void write_wire_frame(std::FILE* f, const surfgram::Grid& g, const Space& s) {
  // The grid point (r, c) nudged by 0.1 on z or on x.
  auto pz = [&](int r, int c) { return Vertex{s.X(c), s.Y(g.matrix[r][c]), static_cast<float>(d(s.Z(r)) + 0.1)}; };
  auto px = [&](int r, int c) { return Vertex{static_cast<float>(d(s.X(c)) + 0.1), s.Y(g.matrix[r][c]), s.Z(r)}; };
  for (int i = 0; i < g.nrows - 1; ++i) {
    for (int j = 0; j < g.ncols - 1; ++j) {
      if (j == 0) write_segment(f, pz(i, j), px(i + 1, j));
      write_segment(f, px(i + 1, j), pz(i + 1, j + 1));
      write_segment(f, pz(i + 1, j + 1), pz(i, j + 1));
      if (i == 0) write_segment(f, pz(i, j + 1), pz(i, j));
    }
  }
}

// Writes one solid per grid value, then an object that places them by name, then the instance of
// that object. The names built from i and j must agree between the two loops.
void write_bars(std::FILE* f, const surfgram::Grid& g, const Space& s, int kind) {
  if (kind != 1 && kind != 2) return;
  float r = 0.3f, gr = 0.5f, b = 0.3f;
  // A quarter of the smaller spacing, so a cylinder is at most half a cell wide in both
  // directions. The scales are taken as absolute values because yscale is negative.
  const float radius = static_cast<float>(0.25 * std::fmin(std::fabs(d(s.xscale)), std::fabs(d(s.yscale))));
  // Fewer bars get rounder cylinders: a 3 x 3 grid uses 32 slices, 4 x 3 uses 12, and anything
  // beyond 5 in either direction uses 6.
  int slices = 6;
  if (g.nrows <= 3 && g.ncols <= 3) {
    slices = 32;
  } else if (g.nrows <= 5 && g.ncols <= 5) {
    slices = 12;
  }
  for (int i = 0; i < g.nrows; ++i) {
    for (int j = 0; j < g.ncols; ++j) {
      const float v = g.matrix[i][j];
      // The top of the bar in cube coordinates. Bars stand on the floor at -50, so the height
      // written is h + 50: a top at -20 gives a height of 30.
      const float h = static_cast<float>((d(s.zshift) + v) * s.zscale);
      color_rainbow(v, s.zmin, s.zmax, r, gr, b);
      if (kind == 1) {
        std::fprintf(f,
                     "\n<def_box kind=\"box%d_%d\" length=\"%g\" width=\"%g\" height=\"%g\" r=\"%g\" g=\"%g\" "
                     "b=\"%g\" transp=\"1\"/>\n",
                     i, j, 0.5 * std::fabs(d(s.yscale)), 0.5 * std::fabs(d(s.xscale)), d(h) + 50, d(r), d(gr),
                     d(b));
      } else {
        std::fprintf(f,
                     "\n<def_cylinder kind=\"cyl%d_%d\" radius=\"%g\" nslices=\"%d\" height=\"%g\" r=\"%g\" "
                     "g=\"%g\" b=\"%g\" transp=\"1\"/>\n",
                     i, j, d(radius), slices, d(h) + 50, d(r), d(gr), d(b));
      }
    }
  }
  std::fprintf(f, "<def_obj kind=\"plot3d\">\n");
  const char* solid = kind == 1 ? "box" : "cyl";
  for (int i = 0; i < g.nrows; ++i) {
    for (int j = 0; j < g.ncols; ++j) {
      const float x = static_cast<float>(((d(s.xshift) + j) + 0.5) * s.xscale);
      const float z = static_cast<float>(((d(s.yshift) + i) + 0.5) * s.yscale);
      // The centre of the solid, halfway between the floor and its top: for a top at -20 it is -10
      // - 25 = -35. Unlike x and z, it is not rounded to float before printing.
      const double y = 0.5 * ((d(s.zshift) + g.matrix[i][j]) * s.zscale) - 25;
      std::fprintf(f,
                   "<inst_obj name=\"bar%d_%d\" kind=\"%s%d_%d\"  x=\"%g\" y=\"%g\" z=\"%g\" xang=\"0\" "
                   "yang=\"0\" zang=\"0\" />\n",
                   i, j, solid, i, j, d(x), y, d(z));
    }
  }
  std::fprintf(f, "</def_obj>\n\n");
  std::fprintf(
      f,
      "<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n");
}

// The step nearest (hi - lo) / n among 1, 2 and 5 times powers of ten, and
// the first whole multiple of it not below lo.
float find_best_axis_increment(float lo, float hi, int n, float* first_tick) {
  const double target = (d(hi) - lo) / n;
  double best[3], dist[3];
  // Each series is followed by factors of ten while it gets closer to the target. For a target of
  // 0.3 the series end at 0.1, 0.2 and 0.5, and 0.2 wins with a distance of 0.1.
  const double seeds[3] = {1, 2, 5};
  for (int series = 0; series < 3; ++series) {
    double x = seeds[series];
    best[series] = x;
    dist[series] = std::fabs(target - x);
    if (std::isnan(dist[series])) continue;
    // The cap ends the search for a target of 0: x shrinks until it underflows to 0, after which
    // the distance stays equal and the break below is not reached.
    for (int round = 0; round < 1000; ++round) {
      x = target - x < 0 ? x * 0.1 : x * 10;
      const double dx = std::fabs(target - x);
      if (dx < dist[series]) {
        best[series] = x;
        dist[series] = dx;
      }
      if (dx != dist[series]) break;
    }
  }
  double step = best[0], step_dist = dist[0];
  // Comparisons are negated so that a tie, or a NaN distance, takes the later series. Four columns
  // give 3 / 4 = 0.75, equally far from 1 and 0.5, and the step becomes 0.5.
  if (!(dist[0] < dist[1])) {
    step = best[1];
    step_dist = dist[1];
  }
  if (!(step_dist < dist[2])) step = best[2];
  // A flat range ends with step 0, which has no multiples to look for; the first tick is then lo
  // itself.
  if (step != 0 && std::isfinite(lo / step)) {
    // The cast truncates towards zero. For lo = -0.25 and step 0.1, k is -2 and -0.2 is already
    // inside the range; for lo = 0.25, k is 2 and 0.2 lies below, so the next line moves on to
    // 0.3.
    const int k = static_cast<int>(lo / step);
    float first = static_cast<float>(k * step);
    if (first < lo) first = static_cast<float>((k + 1) * step);
    *first_tick = first;
  } else {
    *first_tick = lo;
  }
  return static_cast<float>(step);
}

void write_axes(std::FILE* f, const Space& s) {
  // Nine of the cube's twelve edges. The three left out meet at (50, 50, 50), the corner nearest
  // the camera that main() sets. The uneven line breaks are part of the output being compared.
  const char* box[9] = {
      "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n\n",
      "\n<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "\n<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n",
      "<drawline x1=\"-50\" y1=\"50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n",
      "<drawline x1=\"-50\" y1=\"50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n",
  };
  for (const char* line : box) std::fprintf(f, "%s", line);

  // x, y, z in turn: the numbers shown and the interval count.
  for (int axis = 0; axis < 3; ++axis) {
    float lo = s.zmin, hi = s.zmax;
    int n = 10;
    if (axis == 0) {
      lo = s.xmin;
      hi = s.xmax;
      // Short axes ask for no more intervals than they have grid positions: 5 columns give xmax 4
      // and n 5, a target of 0.8 and so a step of 1.
      if (s.xmax < 10) n = static_cast<int>(s.xmax + 1);
    } else if (axis == 1) {
      lo = s.ymin;
      hi = s.ymax;
      if (s.ymax < 10) n = static_cast<int>(s.ymax + 1);
    }
    float t = 0;
    const float step = find_best_axis_increment(lo, hi, n, &t);
    for (int k = 0; t <= hi; ++k) {
      char label[64];
      const int length = std::snprintf(label, sizeof label, "%g", d(t));
      const double L = length;
      if (axis == 0) {
        const float x = s.X(t);
        std::fprintf(
            f,
            "<drawline x1=\"%g\" y1=\"-50\" z1=\"50\"  x2=\"%g\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />\n",
            d(x), d(x));
        std::fprintf(
            f,
            "<drawline x1=\"%g\" y1=\"-50\" z1=\"-50\"  x2=\"%g\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />\n",
            d(x), d(x));
        // Grid lines are drawn at each tick but labels only at every second one, counted from the
        // first tick, so the names run x0, x2, x4.
        if (k % 2 == 0) {
          // Shifts the text left by 1.3 per character, and by up to 3 more towards the far end.
          // "100" starts at x - 2.4 at xmin and at x - 5.4 at xmax.
          const double px = x - 1.3 * L + 1.5 - 3 * (d(t) - s.xmin) / (d(s.xmax) - s.xmin);
          std::fprintf(
              f,
              "\n<text name=\"x%d\" x=\"%g\" y=\"-52\" z=\"53\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>\n",
              k, px, label);
        }
      } else if (axis == 1) {
        const float z = s.Z(t);
        std::fprintf(
            f,
            "<drawline x1=\"50\" y1=\"-50\" z1=\"%g\"  x2=\"-50\" y2=\"-50\" z2=\"%g\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />\n",
            d(z), d(z));
        std::fprintf(
            f,
            "<drawline x1=\"-50\" y1=\"-50\" z1=\"%g\"  x2=\"-50\" y2=\"50\" z2=\"%g\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />\n",
            d(z), d(z));
        if (k % 2 == 0) {
          // The same shift with the signs reversed, since this text is turned by 90 degrees and
          // runs along z.
          const double pz = z + 1.3 * L - 1.5 + 3 * (d(t) - s.ymin) / (d(s.ymax) - s.ymin);
          std::fprintf(
              f,
              "\n<text name=\"y%d\" x=\"52\" y=\"-52\" z=\"%g\" xang=\"0\" yang=\"90\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>\n",
              k, pz, label);
        }
      } else {
        const float y = s.Y(t);
        std::fprintf(
            f,
            "<drawline x1=\"50\" y1=\"%g\" z1=\"-50\"  x2=\"-50\" y2=\"%g\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>\n",
            d(y), d(y));
        std::fprintf(
            f,
            "<drawline x1=\"-50\" y1=\"%g\" z1=\"50\"  x2=\"-50\" y2=\"%g\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>\n",
            d(y), d(y));
        if (k % 2 == 0) {
          // Height only; the label's length moves it outwards in x and z instead. Three characters
          // put it at x = -55.4 and z = 55.4, clear of the cube's edge.
          const double py = y + 1.5 - 3 * (d(t) - s.zmin) / (d(s.zmax) - s.zmin);
          std::fprintf(
              f,
              "\n<text name=\"z%d\" x=\"%g\" y=\"%g\" z=\"%g\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>\n",
              k, -51.5 - 1.3 * L, py, 51.5 + 1.3 * L, label);
        }
      }
      // Ticks come from repeated float addition, so rounding builds up along the axis. Computing
      // them as first + k * step could change labels, positions or whether the last tick is drawn.
      const float next = t + step;
      if (next == t) break;  // a step too small to move on
      t = next;
    }
  }
}

// Scale and offset both depend on the label's length: with L = 1 the x label has scale 25 / 71 =
// 0.352 and starts at -1.5 * 0.352 / 0.4 = -1.32.
void write_labels(std::FILE* f) {
  const double L = 1;  // "X", "Y" and "Z"
  const float xy_scale = static_cast<float>(25 / (L + 70));
  const float z_scale = static_cast<float>(23 / (L + 70));
  // The string passed for the first %s closes the thickness attribute and opens face, whose
  // closing quote comes from the format.
  std::fprintf(
      f,
      "<text name=\"xlabel\" x=\"%g\" y=\"-58.5\" z=\"54.5\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"%g\" thickness=\"1%s\"> %s </text>\n",
      (-1.5 * L) * xy_scale / 0.4, d(xy_scale), "\" face=\"camera", "X");
  std::fprintf(
      f,
      "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"%g\" xang=\"0\" yang=\"90\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"%g\" thickness=\"1%s\"> %s </text>\n",
      (1.5 * L) * xy_scale / 0.4, d(xy_scale), "\" face=\"camera", "Y");
  std::fprintf(
      f,
      "<text name=\"zlabel\" x=\"-60\" y=\"%g\" z=\"60\" xang=\"0\" yang=\"0\" zang=\"%s\" r=\"0\" g=\"0\" b=\"0\" scale=\"%g\" thickness=\"1\" face=\"camera\"> %s </text>\n",
      (-1.5 * L) * z_scale / 0.4, "0", d(z_scale), "Z");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: surfgram_reference OUTPUT MATRIX [-wireframe] [-surfaceplot] [-bar_graph N]\n");
    return 2;
  }
  Options o;
  for (int a = 3; a < argc; ++a) {
    // Only the start of a flag is compared. Unknown arguments are skipped, and so is a bar flag
    // with no number after it.
    if (std::strncmp(argv[a], "-wire", 5) == 0) {
      o.surface = false;
    } else if (std::strncmp(argv[a], "-surface", 8) == 0) {
      o.wireframe = false;
    } else if (std::strncmp(argv[a], "-bar", 4) == 0 && a + 1 < argc) {
      o.bar_graph = std::atoi(argv[++a]);
      o.surface = o.wireframe = false;
    }
  }
  const auto grid = std::make_unique<surfgram::Grid>();  // 4 MB, zeroed
  surfgram::Grid& g = *grid;
  const std::string error = surfgram::read_file(argv[2], g);
  // A cell needs two rows and two columns, and with a single one the label positions would divide
  // by an extent of 0.
  if (!error.empty() || g.nrows < 2 || g.ncols < 2) {
    std::fprintf(stderr, "surfgram_reference: cannot use %s: %s", argv[2], error.c_str());
    return 1;
  }
  // Opened only once the matrix has been read, so unusable input does not truncate an existing
  // output.
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const Space s = make_space(g, o);
  std::fprintf(f,
               "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n <position x=\"120\" y=\"130\" "
               "z=\"140\" />\n <pointat x=\"0\" y=\"-5\" z=\"0\" />\n</set_camera>\n");
  std::fprintf(f, "<bgcolor r=\"%g\" g=\"%g\" b=\"%g\"/>\n", d(0.5f), d(0.5f), d(0.6f));
  if (o.surface) write_surface(f, g, s);
  if (o.wireframe) write_wire_frame(f, g, s);
  // Written after the wire frame, though the object was defined before it; moving it would change
  // the file. Bars write their own instance, and they clear o.surface, so there is only one.
  if (o.surface) {
    std::fprintf(
        f,
        "\n<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n");
  }
  write_bars(f, g, s, o.bar_graph);
  write_axes(f, s);
  write_labels(f);
  // The error flag must be read before fclose() ends the stream. fclose() writes what is still
  // buffered, so its result counts too, for example when the disk is full.
  const bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
