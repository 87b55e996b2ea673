// The reduced frame of a scene against its full frame: the time of each
// coarse copy (reduce_quads on every long run of quads, as the upload makes
// them), the median time of drawing and reading back each kind of frame, and
// how far the reduced picture is from the full one (the mean difference in a
// channel, the worst pixel's largest difference, the share of pixels more
// than 64 apart). With a third argument, the two pictures are written as
// PREFIX-full.png and PREFIX-reduced.png. With --quads-only, both frames are
// drawn without the scene's lines, so that the difference is the coarse
// copy's alone.
//   reduced_frame [--quads-only] SCENE.scn [REPS] [PREFIX]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "scenevu/draw_list.h"
#include "scenevu/image.h"
#include "scenevu/model/reduced_mesh.h"
#include "scenevu/offscreen.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/text_layout.h"
#include "scenevu/view.h"
#include "viewer/options.h"

using namespace scenevu;
using bench::median;
using bench::now;

int main(int argc, char** argv) {
  const bool quads_only = argc > 1 && std::string(argv[1]) == "--quads-only";
  if (quads_only) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: reduced_frame [--quads-only] SCENE.scn [REPS] [PREFIX]\n");
    return 2;
  }
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Scene scene;
  DrawList draw;
  LoadError load_error;
  if (!load_scene_file(argv[1], scene, load_error) ||
      (layout_texts(scene), !resolve_scene(scene, draw, load_error))) {
    std::fprintf(stderr, "reduced_frame: cannot load %s\n", argv[1]);
    return 1;
  }
  if (quads_only)
    for (Batch& b : draw.batches) b.records[kLineRecords] = b.records[kThinLineRecords] = Range{0, 0};
  for (const Batch& b : draw.batches) {
    const Range r = b.records[kQuadRecords];
    if (b.layer != kBackLayer || r.end - r.begin < kReducedQuadRun) continue;
    std::vector<double> times;
    std::size_t size = 0;
    for (int k = 0; k < reps; ++k) {
      const double begin = now();
      size = reduce_quads(scene.quads, r, kReducedCells, kReducedQuadBudget, kReducedMinCells).size();
      times.push_back(now() - begin);
    }
    std::printf("coarse copy of %u quads: %zu triangles in %.1f ms\n", r.end - r.begin, size, 1e3 * median(times));
  }
  OffscreenContext context;
  std::string error;
  if (!offscreen_create(context, error)) {
    std::fprintf(stderr, "reduced_frame: %s\n", error.c_str());
    return 1;
  }
  const ViewerSettings settings = default_settings();
  const View view = view_from_camera(scene.camera);
  Renderer renderer;
  Image full, reduced;
  std::vector<double> full_times, reduced_times;
  bool ok = renderer_create(renderer, scene, draw, error);
  for (int k = 0; ok && k < reps; ++k) {
    double begin = now();
    ok = renderer_capture(renderer, view, settings.width, settings.height, settings.samples, full, error);
    full_times.push_back(now() - begin);
    begin = now();
    ok = ok && renderer_capture(renderer, view, settings.width, settings.height, settings.samples, reduced, error,
                                FrameKind::kReduced);
    reduced_times.push_back(now() - begin);
  }
  renderer_destroy(renderer);
  offscreen_destroy(context);
  if (!ok) {
    std::fprintf(stderr, "reduced_frame: %s\n", error.c_str());
    return 1;
  }
  double sum = 0;
  int worst = 0;
  std::size_t far = 0;
  const std::size_t pixels = full.rgb.size() / 3;
  for (std::size_t i = 0; i < full.rgb.size(); i += 3) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
      const int e = std::abs(int(full.rgb[i + c]) - int(reduced.rgb[i + c]));
      sum += e;
      d = std::max(d, e);
    }
    worst = std::max(worst, d);
    far += d > 64;
  }
  std::printf("frames drawn and read back: full %.1f ms, reduced %.1f ms (median of %d)\n",
              1e3 * median(full_times), 1e3 * median(reduced_times), reps);
  std::printf("reduced against full: mean %.2f, worst %d, %.2f%% of pixels over 64\n", sum / (3.0 * pixels), worst,
              100.0 * static_cast<double>(far) / static_cast<double>(pixels));
  if (argc > 3) {
    const std::string prefix = argv[3];
    if (!write_png(prefix + "-full.png", full, error) || !write_png(prefix + "-reduced.png", reduced, error)) {
      std::fprintf(stderr, "reduced_frame: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
