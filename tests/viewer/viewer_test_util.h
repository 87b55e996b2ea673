// Helpers of the viewer's tests: parsing a scene text in one call, the paths
// of the test scenes and goldens, a small scene that loads, comparing
// records and pictures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scenevu/draw_list.h"
#include "scenevu/image.h"
#include "scenevu/paged_array.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/text_layout.h"
#include "tests/run_binary.h"

namespace scenevu::testing {

struct Loaded {
  bool ok = false;
  Scene scene;
  DrawList draw;
  LoadError error;
};

// Parses text (in pieces of chunk bytes when chunk > 0), lays out its texts
// and, when that succeeds and resolve is set, expands the instances.
inline std::unique_ptr<Loaded> load(std::string_view text, std::size_t chunk = 0, bool resolve = true) {
  auto r = std::make_unique<Loaded>();
  r->ok = parse_scene_buffer(text, r->scene, r->error, chunk);
  if (r->ok) layout_texts(r->scene);
  if (r->ok && resolve) r->ok = resolve_scene(r->scene, r->draw, r->error);
  return r;
}

// A scene of a few kilobytes that places leaf (the elements of the type t0)
// fanout^levels times: type tk places fanout instances of type tk-1, and the
// top level one of the last, after `<bgfgstate state="F"/>` when front.
inline std::string nested_scene(const std::string& leaf, int levels, int fanout = 10, bool front = false) {
  std::string s = "<def_obj kind=\"t0\">\n" + leaf + "</def_obj>\n";
  auto inst = [](int type, int x) {
    return "<inst_obj kind=\"t" + std::to_string(type) + "\" x=\"" + std::to_string(x) +
           "\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  };
  for (int k = 1; k <= levels; ++k) {
    s += "<def_obj kind=\"t" + std::to_string(k) + "\">\n";
    for (int i = 0; i < fanout; ++i) s += inst(k - 1, front ? 0 : i);
    s += "</def_obj>\n";
  }
  if (front) s += "<bgfgstate state=\"F\"/>\n";
  return s + inst(levels, 0);
}

// A quad in the plane z = 0 from (x0, y0) to (x1, y1), facing +z.
inline std::string square(const std::string& x0, const std::string& y0, const std::string& x1,
                          const std::string& y1) {
  auto vrt = [](const std::string& x, const std::string& y) {
    return "<vrt x=\"" + x + "\" y=\"" + y + "\" z=\"0\"/>";
  };
  return "<quad>" + vrt(x0, y0) + vrt(x1, y0) + vrt(x1, y1) + vrt(x0, y1) + "</quad>\n";
}

// A text element at the origin with this content.
inline std::string text_element(const std::string& content, const char* extra = "") {
  return "<text x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"1\" g=\"1\" b=\"1\" "
         "scale=\"0.25\" thickness=\"1\"" +
         std::string(extra) + ">" + content + "</text>\n";
}

// A scene that loads: one black line on a grey background.
inline constexpr const char* kLineScene =
    "<bgcolor r=\"0.5\" g=\"0.5\" b=\"0.6\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" "
    "g=\"0\" b=\"0\" thick=\"3\"/>\n";

// Whether two record arrays hold the same records, byte for byte; when not,
// the sizes or the first record that differs.
template <class T>
::testing::AssertionResult same_records(const PagedArray<T>& a, const PagedArray<T>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
      return ::testing::AssertionFailure() << "record " << i << " differs";
  return ::testing::AssertionSuccess();
}

inline std::string scene_dir() { return SCENEVU_TEST_SCENES; }
inline std::string golden_dir() { return SCENEVU_TEST_GOLDEN; }

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Attributes from two lists of words: attrs("x y z", "1 2 3") is
// x="1" y="2" z="3".
inline std::string attrs(const char* names, const char* values) {
  std::istringstream n(names), v(values);
  std::string name, value, out;
  while (n >> name && v >> value) {
    if (!out.empty()) out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
  }
  return out;
}

// A quad with corners a, b, c, d ("x y z" each) as the writer prints it.
inline std::string quad(const char* a, const char* b, const char* c, const char* d) {
  std::string s = "<quad> ";
  for (const char* corner : {a, b, c, d}) {
    s += "<vrt ";
    s += attrs("x y z", corner);
    s += "/> ";
  }
  return s + "</quad>\n";
}

// A surface plot of cells x cells as the writer makes it: coloured quads
// facing up, the same quads facing down in the dark colour, a wire-frame over
// them (unless wire is false), an axis line, on a white background. noise:
// the amplitude of a fixed pseudo-random bump added to every height, as in
// measured data.
inline std::string large_plot(int cells, double noise = 0, bool with_wire = true) {
  std::string top, bottom, wire;
  auto at = [&](int i, int j) {
    double x = -50 + 100.0 * i / cells, z = 50 - 100.0 * j / cells;
    double y = 20 * std::sin(x / 12) * std::cos(z / 15);
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u ^ static_cast<std::uint32_t>(j) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    y += noise * (static_cast<double>(h % 2001) / 1000.0 - 1.0);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g %g %g", x, y, z);
    return std::string(buf);
  };
  auto line = [](const std::string& a, const std::string& b, const char* rgb, const char* thick) {
    return "<drawline " + attrs("x1 y1 z1", a.c_str()) + " " + attrs("x2 y2 z2", b.c_str()) +
           " t1=\"0\" t2=\"9e9\" " + attrs("r g b", rgb) + " thick=\"" + thick + "\"/>\n";
  };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      std::string a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      double t = (std::sin(-50 + 100.0 * i / cells) + 1) / 2;
      char col[96];
      std::snprintf(col, sizeof col, "<col r=\"%g\" g=\"%g\" b=\"0.2\" t=\"1\"/>\n", t, 1 - t);
      top += col + quad(a.c_str(), b.c_str(), c.c_str(), d.c_str());
      bottom += quad(a.c_str(), d.c_str(), c.c_str(), b.c_str());
      if (with_wire) wire += line(a, b, "0 0 0.3", "1") + line(a, d, "0 0 0.3", "1");
    }
  return "<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n" + top + "<col r=\"0\" g=\"0\" b=\"0.1\" t=\"1\"/>\n" + bottom +
         wire + line("-50 -50 50", "50 -50 50", "0 0 0", "2");
}

// The scene surfgram writes for a matrix file's text (m.txt) under the
// options flags.
inline std::string surfgram_scene(const std::string& values, const std::vector<std::string>& flags) {
  surfgram::testing::TempDir dir;
  surfgram::testing::write_file_bytes(dir.file("m.txt"), values);
  std::vector<std::string> args = {"-ni"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("m.txt");
  surfgram::testing::RunOptions options;
  options.cwd = dir.path();
  auto r = surfgram::testing::run_binary(SURFGRAM_EXE, args, options);
  EXPECT_EQ(r.status, 0) << r.err;
  return surfgram::testing::read_file_bytes(dir.file("m.scn"));
}

// The picture in a PNG file; a failure to read it fails the test and gives
// an empty picture.
inline Image picture(const std::string& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(read_png(path, image, error)) << path << ": " << error;
  return image;
}

// The share of pixels that differ by more than 48 in some channel; 1 when
// the sizes differ or a picture is empty.
inline double differing(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
    if (d > 48) ++n;
  }
  return static_cast<double>(n) / static_cast<double>(a.rgb.size() / 3);
}

}  // namespace scenevu::testing
