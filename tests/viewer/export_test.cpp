// The exports: the glTF model read back with tinygltf and compared with the
// scene; the SVG and PDF pictures turned back into pixels (rsvg-convert,
// pdftoppm) and compared with the PNG of the same scene; the fading and
// merging of primitives smaller than a pixel; failures of the output.

#include <tiny_gltf.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "scenevu/draw_list.h"
#include "scenevu/gltf_export.h"
#include "scenevu/image.h"
#include "scenevu/model/solid_mesh.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/surface_grid.h"
#include "scenevu/vec.h"
#include "scenevu/vector_export.h"
#include "scenevu/view.h"
#include "scenevu/view/appearance.h"
#include "tests/run_binary.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using surfgram::testing::list_files;
using surfgram::testing::read_file_bytes;
using surfgram::testing::run_binary;
using surfgram::testing::RunOptions;
using surfgram::testing::TempDir;
using surfgram::testing::write_file_bytes;

std::string scene_path(const char* name) { return testing::scene_dir() + "/" + name; }

// ---------------------------------------------------------------------------
// glTF round trip.

struct Model {
  tinygltf::Model m;
  // Element i of an accessor as floats (normalized integers as fractions).
  std::vector<float> element(int accessor, std::size_t i) const {
    const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(accessor)];
    const tinygltf::BufferView& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    const int n = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const std::size_t stride = v.byteStride ? v.byteStride : static_cast<std::size_t>(n * size);
    const unsigned char* p = m.buffers[static_cast<std::size_t>(v.buffer)].data.data() + v.byteOffset +
                             a.byteOffset + i * stride;
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
      if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        std::memcpy(&out[k], p + 4 * k, 4);
      } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        std::uint16_t u;
        std::memcpy(&u, p + 2 * k, 2);
        out[k] = a.normalized ? u / 65535.0f : u;
      } else {
        std::uint32_t u;
        std::memcpy(&u, p + 4 * k, 4);
        out[k] = static_cast<float>(u);
      }
    }
    return out;
  }
};

float to_srgb(float linear) {
  return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

struct Expected {
  std::size_t triangles = 0, lines = 0, solids = 0, mesh_nodes = 0, legend = 0;
};

// What the model must hold: the scene layer, then the foreground (the
// title, a colour bar) as one legend.
Expected expected_of(const Scene& scene, const DrawList& draw) {
  Expected e;
  bool legend = false;
  for (const Batch& b : draw.batches) {
    auto n = [&](RecordKind k) { return std::size_t(b.records[k].end - b.records[k].begin); };
    e.triangles += 2 * n(kQuadRecords);
    e.lines += n(kLineRecords) + n(kThinLineRecords) + n(kStrokeRecords);
    if (b.layer != kBackLayer) {
      legend = legend || n(kQuadRecords) + n(kLineRecords) + n(kThinLineRecords) + n(kStrokeRecords) > 0;
      continue;
    }
    e.mesh_nodes += (n(kQuadRecords) + n(kLineRecords) + n(kThinLineRecords) > 0) + (n(kStrokeRecords) > 0);
  }
  e.legend = legend;
  e.mesh_nodes += e.legend;
  for (const SolidGroup& g : draw.solid_groups) {
    if (g.layer != kBackLayer) continue;
    SolidMesh mesh = solid_mesh(g.nslices);
    std::size_t per_solid = 0;
    for (std::size_t f = 0; f + 1 < mesh.face_begin.size(); ++f)
      per_solid += mesh.face_begin[f + 1] - mesh.face_begin[f] - 2;
    e.triangles += per_solid * g.solids.size();
    e.solids += g.solids.size();
  }
  e.mesh_nodes += e.solids;
  (void)scene;
  return e;
}

TEST(Gltf, RoundTripKeepsCountsPositionsAndColors) {
  for (const char* name : {"surface.scn", "wireframe.scn", "bars.scn", "pillars.scn", "colorbar.scn"}) {
    SCOPED_TRACE(name);
    auto r = testing::load(testing::read_text(scene_path(name)));
    ASSERT_TRUE(r->ok) << r->error.message;
    TempDir dir;
    std::string error;
    const View view = view_from_camera(r->scene.camera);
    ASSERT_TRUE(write_gltf(dir.file("m.glb"), r->scene, r->draw, view, 240, 192, error)) << error;

    Model model;
    tinygltf::TinyGLTF loader;
    std::string warning;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model.m, &error, &warning, dir.file("m.glb"))) << error;
    EXPECT_EQ(warning, "");
    const tinygltf::Model& m = model.m;

    // Counts over the placed meshes.
    Expected want = expected_of(r->scene, r->draw);
    Expected got;
    for (const tinygltf::Node& node : m.nodes) {
      if (node.mesh < 0) continue;
      ++got.mesh_nodes;
      for (const tinygltf::Primitive& p : m.meshes[static_cast<std::size_t>(node.mesh)].primitives) {
        const std::size_t vertices = m.accessors[static_cast<std::size_t>(p.attributes.at("POSITION"))].count;
        if (p.mode == TINYGLTF_MODE_TRIANGLES)
          got.triangles += m.accessors[static_cast<std::size_t>(p.indices)].count / 3;
        else if (p.mode == TINYGLTF_MODE_LINE)
          got.lines += vertices / 2;
        else
          ADD_FAILURE() << "mode " << p.mode;
        ASSERT_EQ(m.materials[static_cast<std::size_t>(p.material)].extensions.count("KHR_materials_unlit"), 1u);
      }
    }
    EXPECT_EQ(got.triangles, want.triangles);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_EQ(got.mesh_nodes, want.mesh_nodes);

    // The camera: the file's, placed at its eye.
    ASSERT_EQ(m.cameras.size(), 1u);
    EXPECT_NEAR(m.cameras[0].perspective.yfov, 45 * M_PI / 180, 1e-6);
    EXPECT_NEAR(m.cameras[0].perspective.aspectRatio, 1.25, 1e-6);
    const tinygltf::Node& eye = m.nodes[0];
    ASSERT_EQ(eye.camera, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye.translation[k], r->scene.camera.position[k], 1e-3);

    // The first quad: its corners, and its colour back in sRGB.
    if (!r->scene.quads.empty()) {
      const tinygltf::Primitive* quads = nullptr;
      for (const tinygltf::Mesh& mesh : m.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives)
          if (p.mode == TINYGLTF_MODE_TRIANGLES && !quads) quads = &p;
      ASSERT_NE(quads, nullptr);
      const QuadRecord& q = r->scene.quads[0];
      for (int k = 0; k < 4; ++k) {
        std::vector<float> p = model.element(quads->attributes.at("POSITION"), static_cast<std::size_t>(k));
        EXPECT_EQ(p, (std::vector<float>{q.corner[k].x, q.corner[k].y, q.corner[k].z}));
      }
      std::vector<float> c = model.element(quads->attributes.at("COLOR_0"), 0);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(to_srgb(c[k]) * 255, (q.corner[0].extra >> (8 * k)) & 255, 0.5) << "channel " << k;
    }

    // The first solid: placed by its node, its top face lit as the renderer
    // lights it.
    for (const SolidGroup& g : r->draw.solid_groups) {
      if (g.layer != kBackLayer || g.solids.empty()) continue;
      const SolidRecord& s = g.solids[0];
      const tinygltf::Node& node = m.nodes[1 + want.mesh_nodes - want.solids - want.legend];
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(node.translation[k], s.row[k][3], 1e-4);
        EXPECT_NEAR(node.scale[k], std::hypot(s.row[0][k], s.row[1][k], s.row[2][k]), 1e-4);
      }
      const tinygltf::Primitive& p = m.meshes[static_cast<std::size_t>(node.mesh)].primitives[0];
      SolidMesh mesh = solid_mesh(g.nslices);
      // The top: the face of a box whose normal is +y; a cylinder's top is
      // its face after the sides.
      const std::size_t top = g.nslices == 0 ? 2 : static_cast<std::size_t>(g.nslices);
      std::vector<float> c = model.element(p.attributes.at("COLOR_0"), mesh.face_begin[top]);
      const float shade = solid_face_shade(Vec3{0, 1, 0});
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(to_srgb(c[k]) * 255, ((s.color >> (8 * k)) & 255) * shade, 0.6) << "channel " << k;
      break;
    }
  }
}

// A grid of 40 x 40 points from surfgram as the model carries it at a
// size where its cells are a pixel or two (its lattice: shared points with
// normals, one strip for its faces and its underside, the mesh left out)
// and at one where they are large (quads and the mesh, as any scene).
TEST(Gltf, AFineGridIsItsLatticeACoarseOneItsQuads) {
  TempDir dir;
  std::string matrix;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) matrix += std::to_string(std::sin(i * 0.2) * std::cos(j * 0.15) * 10) + " ";
    matrix += "\n";
  }
  write_file_bytes(dir.file("grid.txt"), matrix);
  RunOptions run;
  run.cwd = dir.path();
  ASSERT_EQ(run_binary(SURFGRAM_EXE, {"-ni", "-grid", "grid.txt"}, run).status, 0);
  auto r = testing::load(testing::read_text(dir.file("grid.scn")));
  ASSERT_TRUE(r->ok) << r->error.message;
  ASSERT_EQ(r->scene.grids.size(), 1u);
  const SurfaceGrid& grid = r->scene.grids[0];
  ASSERT_TRUE(grid.has_mesh);
  const std::size_t points = grid.lattice.points(),
                    cells = std::size_t{grid.lattice.rows - 1} * (grid.lattice.cols - 1);
  const std::size_t mesh_lines = grid.mesh.records.end - grid.mesh.records.begin;
  struct Case {
    int width, height;
    bool lattice;
  };
  for (const Case& c : {Case{120, 96, true}, Case{4000, 3200, false}}) {
    SCOPED_TRACE(c.width);
    std::string error;
    ASSERT_TRUE(write_gltf(dir.file("m.glb"), r->scene, r->draw, view_from_camera(r->scene.camera), c.width,
                           c.height, error))
        << error;
    Model model;
    tinygltf::TinyGLTF loader;
    std::string warning;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model.m, &error, &warning, dir.file("m.glb"))) << error;
    const tinygltf::Model& m = model.m;
    std::vector<const tinygltf::Primitive*> strips;
    std::size_t lines = 0;
    for (const tinygltf::Mesh& mesh : m.meshes)
      for (const tinygltf::Primitive& p : mesh.primitives) {
        if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP) strips.push_back(&p);
        if (p.mode == TINYGLTF_MODE_LINE)
          lines += m.accessors[static_cast<std::size_t>(p.attributes.at("POSITION"))].count / 2;
      }
    if (!c.lattice) {
      EXPECT_TRUE(strips.empty());
      EXPECT_GE(lines, mesh_lines);
      continue;
    }
    EXPECT_LT(lines, mesh_lines);
    ASSERT_EQ(strips.size(), 2u);  // the faces, then the underside
    const tinygltf::Primitive& top = *strips[0];
    const tinygltf::Primitive& under = *strips[1];
    EXPECT_EQ(top.attributes.at("POSITION"), under.attributes.at("POSITION"));
    EXPECT_EQ(m.accessors[static_cast<std::size_t>(top.attributes.at("POSITION"))].count, points);
    ASSERT_EQ(top.attributes.count("NORMAL"), 1u);
    // The strip's triangles that are not degenerate are the cells' two,
    // each turned up on the faces (their normal and the points' normals
    // upward, as the surface is seen from above) and down on the underside.
    const int position = top.attributes.at("POSITION"), normal = top.attributes.at("NORMAL");
    for (const tinygltf::Primitive* p : strips) {
      const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(p->indices)];
      std::size_t triangles = 0, up = 0;
      for (std::size_t k = 0; k + 2 < a.count; ++k) {
        std::uint32_t v[3];
        for (int t = 0; t < 3; ++t) v[t] = static_cast<std::uint32_t>(model.element(p->indices, k + t)[0]);
        if (k % 2 == 1) std::swap(v[0], v[1]);
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        ++triangles;
        Vec3 q[3];
        for (int t = 0; t < 3; ++t) {
          std::vector<float> e = model.element(position, v[t]);
          q[t] = Vec3{e[0], e[1], e[2]};
        }
        const Vec3 n = cross(q[1] - q[0], q[2] - q[0]);
        up += n.y > 0;
        if (p == &top) {
          std::vector<float> pn = model.element(normal, v[0]);
          EXPECT_NEAR(std::hypot(pn[0], pn[1], pn[2]), 1, 1e-5);
          EXPECT_GT(pn[1], 0);
        }
      }
      EXPECT_EQ(triangles, 2 * cells);
      EXPECT_EQ(up, p == &top ? 2 * cells : 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Vector pictures against the PNG.

// Renders the scene as PNG, SVG and PDF and the two vector files back into
// pixels at their own size: out.png, svg.png, pdf.png in dir.
void render_three_ways(const TempDir& dir, const std::string& scene, std::vector<std::string> options) {
  RunOptions run;
  run.cwd = dir.path();
  options.insert(options.end(), {"--png", "out.png", "--svg", "out.svg", "--pdf", "out.pdf", scene});
  auto r = run_binary(SCENEVU_EXE, options, run);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote out.svg\nWrote out.pdf\nWrote out.png\n");
  ASSERT_EQ(run_binary("/usr/bin/rsvg-convert", {"out.svg", "-o", "svg.png"}, run).status, 0);
  ASSERT_EQ(run_binary("/usr/bin/pdftoppm", {"-r", "72", "-png", "-singlefile", "out.pdf", "pdf"}, run).status, 0);
}

// At most 4% of the pixels may differ by more than 48: the edges of faces and
// the one-pixel lines, which cairo smooths over two pixels where the renderer
// draws one (measured: up to 2.5%).
TEST(VectorPictures, MatchThePngOfTheSameScene) {
  const std::tuple<const char*, std::vector<std::string>> cases[] = {
      {"surface.scn", {"--size", "240x192"}},
      {"surface.scn", {"--size", "240x192", "--view", "30,-25"}},  // the underside
      {"surface.scn", {"--size", "240x192", "--flat"}},
      {"wireframe.scn", {"--size", "240x192"}},
      {"bars.scn", {"--size", "240x192"}},
      {"pillars.scn", {"--size", "300x200"}},
      {"colorbar.scn", {"--size", "480x384"}},  // faces in the foreground: the colour bar
  };
  for (const auto& [name, options] : cases) {
    SCOPED_TRACE(std::string(name) + (options.size() > 2 ? " " + options[2] + " " + options.back() : ""));
    TempDir dir;
    render_three_ways(dir, scene_path(name), options);
    Image png = testing::picture(dir.file("out.png"));
    for (const char* vector : {"svg.png", "pdf.png"}) {
      SCOPED_TRACE(vector);
      Image p = testing::picture(dir.file(vector));
      if (png.rgb.empty() || p.rgb.empty()) continue;
      ASSERT_EQ(p.width, png.width);
      ASSERT_EQ(p.height, png.height);
      EXPECT_LE(testing::differing(png, p), 0.04);
    }
  }
}

// Over the pixels where the pictures a and b differ by more than 40 levels
// (faces the light darkens), the share where v is nearer to a than to b.
double nearer_share(const Image& v, const Image& a, const Image& b) {
  std::size_t probes = 0, nearer = 0;
  if (v.rgb.size() != a.rgb.size() || a.rgb.size() != b.rgb.size()) return 0;
  for (std::size_t k = 0; k < a.rgb.size(); k += 3) {
    int ab = 0, va = 0, vb = 0;
    for (std::size_t c = k; c < k + 3; ++c) {
      ab += std::abs(int{a.rgb[c]} - int{b.rgb[c]});
      va += std::abs(int{v.rgb[c]} - int{a.rgb[c]});
      vb += std::abs(int{v.rgb[c]} - int{b.rgb[c]});
    }
    if (ab <= 40) continue;
    ++probes;
    nearer += va < vb;
  }
  return probes < 100 ? 0 : static_cast<double>(nearer) / static_cast<double>(probes);
}

// The light: lit by default and flat with --flat, each picture far closer
// to the PNG of its own kind than to the other where the two differ.
TEST(VectorPictures, CarryTheLightOfThePngAndFlatTheFlatPicture) {
  TempDir dir;
  write_file_bytes(dir.file("heat.txt"), read_file_bytes(std::string(SURFGRAM_SOURCE_DIR) + "/examples/heat.txt"));
  RunOptions run;
  run.cwd = dir.path();
  ASSERT_EQ(run_binary(SURFGRAM_EXE, {"-ni", "heat.txt"}, run).status, 0);
  for (std::string kind : {"lit", "flat"}) {
    std::vector<std::string> args = {"--size",      "400x320", "--png",       kind + ".png", "--svg",
                                     kind + ".svg", "--pdf",   kind + ".pdf", "heat.scn"};
    if (kind == "flat") args.insert(args.begin(), "--flat");
    ASSERT_EQ(run_binary(SCENEVU_EXE, args, run).status, 0);
    ASSERT_EQ(run_binary("/usr/bin/rsvg-convert", {kind + ".svg", "-o", kind + "-svg.png"}, run).status, 0);
    ASSERT_EQ(run_binary("/usr/bin/pdftoppm", {"-r", "72", "-png", "-singlefile", kind + ".pdf", kind + "-pdf"},
                         run)
                  .status,
              0);
  }
  const Image lit = testing::picture(dir.file("lit.png")), flat = testing::picture(dir.file("flat.png"));
  for (const char* format : {"svg", "pdf"}) {
    SCOPED_TRACE(format);
    const Image lit_vector = testing::picture(dir.file(std::string("lit-") + format + ".png"));
    const Image flat_vector = testing::picture(dir.file(std::string("flat-") + format + ".png"));
    EXPECT_GT(nearer_share(lit_vector, lit, flat), 0.8);
    EXPECT_GT(nearer_share(flat_vector, flat, lit), 0.8);
  }
}

// Surfaces over grids from 10 to 300 cells a side (1000 in
// bench/export_bench.sh), with their wire-frame and axis box, from the
// file's view and from two others: the lines behind the surface hidden,
// those in front shown, fine meshes a tint as in the PNG.
TEST(VectorPictures, GridsOfEverySizeMatchThePng) {
  for (int n : {10, 30, 100, 300}) {
    TempDir dir;
    std::string grid;
    for (int i = 0; i < n; ++i) {
      if (i) grid += "next\n";
      for (int j = 0; j < n; ++j)
        grid += std::to_string(10 * std::sin(i * 10.0 / n) * std::cos(j * 13.0 / n) + (i + j) * 1.0 / n) + "\n";
    }
    write_file_bytes(dir.file("g.txt"), grid);
    RunOptions run;
    run.cwd = dir.path();
    ASSERT_EQ(run_binary(SURFGRAM_EXE, {"-ni", "g.txt"}, run).status, 0);
    for (const char* view : {"", "135,20", "300,60"}) {
      SCOPED_TRACE(std::to_string(n) + " cells, view " + view);
      std::vector<std::string> options = {"--size", "400x320"};
      if (*view) options.insert(options.end(), {"--view", view});
      render_three_ways(dir, dir.file("g.scn"), options);
      Image png = testing::picture(dir.file("out.png"));
      for (const char* vector : {"svg.png", "pdf.png"}) {
        SCOPED_TRACE(vector);
        EXPECT_LE(testing::differing(png, testing::picture(dir.file(vector))), 0.04);
      }
    }
  }
}

// Tick labels, axis labels and the title are text: pdftotext reads them
// from the PDF, the SVG holds them as text elements; the file stays small.
TEST(VectorPictures, TextsAreTextAndStylesAreShared) {
  TempDir dir;
  write_file_bytes(dir.file("heat.txt"), read_file_bytes(std::string(SURFGRAM_SOURCE_DIR) + "/examples/heat.txt"));
  RunOptions run;
  run.cwd = dir.path();
  ASSERT_EQ(run_binary(SURFGRAM_EXE, {"-ni", "-title", "Heated plate", "heat.txt"}, run).status, 0);
  ASSERT_EQ(run_binary(SCENEVU_EXE, {"--svg", "heat.svg", "--pdf", "heat.pdf", "heat.scn"}, run).status, 0);
  auto text = run_binary("/usr/bin/pdftotext", {"heat.pdf", "-"}, run);
  ASSERT_EQ(text.status, 0);
  const std::string svg = read_file_bytes(dir.file("heat.svg"));
  for (const char* word : {"Heated plate", "70", "28", "X", "Y", "Z"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(text.out.find(word), std::string::npos) << text.out;
    EXPECT_NE(svg.find(std::string(">") + word + "</text>"), std::string::npos);
  }
  EXPECT_EQ(svg.find("style=\""), std::string::npos);  // every style a class
  EXPECT_LE(svg.size(), 300000u);
}

// 768 pillars (a bar graph of circular pillars on 24 x 32 values).
TEST(VectorPictures, PillarsStayCompact) {
  TempDir dir;
  std::string grid;
  for (int i = 0; i < 24; ++i) {
    if (i) grid += "next\n";
    for (int j = 0; j < 32; ++j) grid += std::to_string(10 + 5 * std::sin(i / 4.0) * std::cos(j / 5.0)) + "\n";
  }
  write_file_bytes(dir.file("p.txt"), grid);
  RunOptions run;
  run.cwd = dir.path();
  ASSERT_EQ(run_binary(SURFGRAM_EXE, {"-ni", "-bar_graph", "2", "p.txt"}, run).status, 0);
  render_three_ways(dir, dir.file("p.scn"), {});
  EXPECT_LE(read_file_bytes(dir.file("out.svg")).size(), 1500000u);
  Image png = testing::picture(dir.file("out.png"));
  for (const char* vector : {"svg.png", "pdf.png"}) {
    SCOPED_TRACE(vector);
    EXPECT_LE(testing::differing(png, testing::picture(dir.file(vector))), 0.04);
  }
}

// A scene of n x n quads, each a fraction of a pixel, with a wire line on
// every quad edge, seen from the front.
std::string dense_scene(int n, bool quads, bool lines) {
  std::string s =
      "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n <position x=\"0\" y=\"0\" z=\"100\" />\n"
      " <pointat x=\"0\" y=\"0\" z=\"0\" />\n</set_camera>\n<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n";
  auto f = [&](double v) { return std::to_string(-20 + 40 * v / n); };
  if (quads) s += "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (quads)
        s += testing::quad((f(j) + " " + f(i) + " 0").c_str(), (f(j + 1) + " " + f(i) + " 0").c_str(),
                           (f(j + 1) + " " + f(i + 1) + " 0").c_str(), (f(j) + " " + f(i + 1) + " 0").c_str());
      if (lines)
        s += "<drawline x1=\"" + f(j) + "\" y1=\"" + f(i) + "\" z1=\"0.01\" x2=\"" + f(j + 1) + "\" y2=\"" + f(i) +
             "\" z2=\"0.01\" t1=\"0\" t2=\"1e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>\n";
    }
  return s;
}

// The middle pixel's colour and the number of drawing elements of the SVG.
std::tuple<int, int, int, std::size_t> dense_result(const std::string& scene) {
  TempDir dir;
  write_file_bytes(dir.file("d.scn"), scene);
  RunOptions run;
  run.cwd = dir.path();
  auto r = run_binary(SCENEVU_EXE, {"--flat", "--size", "200x200", "--svg", "d.svg", "d.scn"}, run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_binary("/usr/bin/rsvg-convert", {"d.svg", "-o", "d.png"}, run).status, 0);
  Image image;
  std::string error;
  EXPECT_TRUE(read_png(dir.file("d.png"), image, error)) << error;
  const std::string svg = read_file_bytes(dir.file("d.svg"));
  std::size_t elements = 0;
  for (std::size_t k = svg.find("<path"); k != std::string::npos; k = svg.find("<path", k + 1)) ++elements;
  const std::uint8_t* p = &image.rgb[(100 * 200 + 100) * 3];
  return {p[0], p[1], p[2], elements};
}

// 400 x 400 quads and lines over some 80 x 80 pixels.
TEST(VectorPictures, PrimitivesSmallerThanAPixelAreMergedAndDenseLinesFade) {
  const int n = 400;
  {
    SCOPED_TRACE("quads alone: one red area of merged cells");
    auto [r, g, b, elements] = dense_result(dense_scene(n, true, false));
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(255, 0, 0));
    EXPECT_LT(elements, 200u);  // one run per pixel row, not 160000 quads
  }
  {
    SCOPED_TRACE("lines alone: a faint grey tint, not a black blob");
    auto [r, g, b, elements] = dense_result(dense_scene(n, false, true));
    EXPECT_GT(r, 150);
    EXPECT_LT(r, 250);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_LT(elements, 10000u);  // fewer than the pixels, against 160000 lines
  }
  {
    SCOPED_TRACE("lines on quads: the red tinted, not covered");
    auto [r, g, b, elements] = dense_result(dense_scene(n, true, true));
    EXPECT_GT(r, 150);
    EXPECT_LT(r, 250);
    EXPECT_LT(g, 40);
    EXPECT_EQ(g, b);
  }
}

// A small blue text in its own plane among the dense lines: its strokes lie
// among the lines but, as in the renderer, never fade.
TEST(VectorPictures, TextStrokesAmongDenseLinesKeepFullOpacity) {
  TempDir dir;
  write_file_bytes(dir.file("d.scn"), dense_scene(400, false, true) +
                                          "<text x=\"-3\" y=\"-1\" z=\"0.02\" xang=\"0\" yang=\"0\" zang=\"0\" "
                                          "r=\"0\" g=\"0\" b=\"1\" scale=\"0.3\" thickness=\"1\">AB</text>\n");
  RunOptions run;
  run.cwd = dir.path();
  auto r = run_binary(SCENEVU_EXE, {"--size", "200x200", "--svg", "d.svg", "d.scn"}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file_bytes(dir.file("d.svg"));
  // The class of the text's colour: fully opaque (no stroke-opacity), and
  // used by paths of strokes.
  const std::size_t rule = svg.find("stroke:#0000ff}");
  ASSERT_NE(rule, std::string::npos) << svg.substr(svg.find("<style>"), 400);
  const std::size_t dot = svg.rfind('.', rule);
  const std::string name = svg.substr(dot + 1, svg.find('{', dot) - dot - 1);
  EXPECT_NE(svg.find("class=\"" + name + "\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// The command: what is written, and failures of the output.

struct OutputCase {
  const char* what;
  std::vector<std::string> args;
  long file_size_limit;
  int status;
  const char* err;
};

TEST(ExportCommand, FailuresAreOneLineAndLeaveNoFile) {
  const OutputCase cases[] = {
      {"a missing folder",
       {"--gltf", "no/such/x.glb"},
       -1,
       1,
       "scenevu: no/such/x.glb: cannot write the model: No such file or directory\n"},
      {"a folder in the way",
       {"--svg", "folder"},
       -1,
       1,
       "scenevu: folder: cannot write the SVG picture: Is a directory\n"},
      {"a full disk (model)",
       {"--gltf", "old.out"},
       100,
       1,
       "scenevu: old.out: cannot write the model: File too large\n"},
      {"a full disk (PDF)",
       {"--pdf", "old.out"},
       100,
       1,
       "scenevu: old.out: cannot write the PDF picture: File too large\n"},
      {"a full disk (SVG)",
       {"--svg", "old.out"},
       100,
       1,
       "scenevu: old.out: cannot write the SVG picture: File too large\n"},
      {"the scene file itself",
       {"--svg", "./data.scn"},
       -1,
       1,
       "scenevu: ./data.scn: is the scene file itself; name another file for the SVG picture\n"},
      {"an empty name", {"--pdf", ""}, -1, 1, "scenevu: option --pdf needs a file name (see scenevu --help)\n"},
      {"no name", {"--gltf"}, -1, 1, "scenevu: option --gltf needs a value (see scenevu --help)\n"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file_bytes(dir.file("data.scn"), testing::kLineScene);
    write_file_bytes(dir.file("old.out"), "old");
    std::filesystem::create_directory(dir.file("folder"));
    RunOptions run;
    run.cwd = dir.path();
    run.file_size_limit = c.file_size_limit;
    std::vector<std::string> args = c.args;
    if (args.size() > 1) args.push_back("data.scn");
    auto r = run_binary(SCENEVU_EXE, args, run);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // Nothing new beside the scene, and the old file untouched.
    EXPECT_EQ(list_files(dir.path()), (std::vector<std::string>{"data.scn", "folder", "old.out"}));
    EXPECT_EQ(read_file_bytes(dir.file("old.out")), "old");
    EXPECT_EQ(read_file_bytes(dir.file("data.scn")), testing::kLineScene);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
  }
}

TEST(ExportCommand, WritesEachExportAndReplacesAnOldFile) {
  TempDir dir;
  write_file_bytes(dir.file("data.scn"), testing::kLineScene);
  write_file_bytes(dir.file("m.glb"), "old");
  RunOptions run;
  run.cwd = dir.path();
  auto r = run_binary(SCENEVU_EXE,
                      {"--size", "64x48", "--pdf", "p.pdf", "--gltf", "m.glb", "--svg", "s.svg", "data.scn"}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote m.glb\nWrote s.svg\nWrote p.pdf\n");  // no picture, no window
  EXPECT_EQ(list_files(dir.path()), (std::vector<std::string>{"data.scn", "m.glb", "p.pdf", "s.svg"}));
  EXPECT_EQ(read_file_bytes(dir.file("m.glb")).substr(0, 4), "glTF");
  EXPECT_EQ(read_file_bytes(dir.file("p.pdf")).substr(0, 5), "%PDF-");
  const std::string svg = read_file_bytes(dir.file("s.svg"));
  EXPECT_NE(svg.find("width=\"64px\" height=\"48px\""), std::string::npos) << svg.substr(0, 300);
}

// Pictures are compressed in bands of rows on several threads: every size
// round a band, and a picture of one row or one column, reads back exactly.
TEST(PngFile, PicturesOfEverySizeReadBackExactly) {
  surfgram::testing::TempDir dir;
  const std::pair<int, int> sizes[] = {{1, 1},  {1, 200}, {300, 1},  {5, 63},
                                       {7, 64}, {9, 65},  {33, 129}, {640, 480}};
  for (const auto& [width, height] : sizes) {
    Image picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    // Noise on flat runs, as plots have both.
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(width * 7 + height);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      picture.rgb[i] = (i / 97) % 3 == 0 ? static_cast<std::uint8_t>(state >> 24)
                                         : static_cast<std::uint8_t>(i / 500);
    }
    const std::string path = dir.file("p.png");
    std::string error;
    ASSERT_TRUE(write_png(path, picture, error)) << error;
    Image back;
    ASSERT_TRUE(read_png(path, back, error)) << width << " x " << height << ": " << error;
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_TRUE(back.rgb == picture.rgb) << width << " x " << height;
  }
}

}  // namespace
}  // namespace scenevu
