// The stages between the parse of a scene and its first drawing, as a
// picture drawn once at WIDTH x HEIGHT makes them (scenevu --png): the
// grids' recognition and each grid's finest level of detail (normals from
// the lattice) on one thread and on the usable cores (at most 8), with the
// ratio; the plot's box (one of the load's last passes over every record)
// and the whole upload of the picture of the file's view (renderer_create),
// as they run. Medians of REPS, the load's time beside them.
//   load_stages SCENE.scn [WIDTHxHEIGHT] [REPS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/model/grid_pyramid.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/offscreen.h"
#include "scenevu/renderer.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/surface_grid.h"
#include "scenevu/text_layout.h"
#include "scenevu/view.h"

using namespace scenevu;
using bench::median;
using bench::now;

namespace {

// Times of a stage on one thread and on the usable cores.
struct Timed {
  std::vector<double> one, all;
  void print(const char* what, int reps) const {
    const double a = median(one), b = median(all);
    std::printf("%-34s %7.1f ms on 1 thread, %7.1f ms on %u (%.1f x), median of %d\n", what, 1e3 * a, 1e3 * b,
                std::min(8u, usable_cores()), a / b, reps);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: load_stages SCENE.scn [WIDTHxHEIGHT] [REPS]\n");
    return 2;
  }
  int width = 1024, height = 768;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "load_stages: size as WIDTHxHEIGHT, not %s\n", argv[2]);
    return 2;
  }
  const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const unsigned cores = std::min(8u, usable_cores());
  OffscreenContext context;
  std::string error;
  if (!offscreen_create(context, error)) {
    std::fprintf(stderr, "load_stages: %s\n", error.c_str());
    return 1;
  }
  Timed recognition, levels;
  std::vector<double> parse, box, upload;
  std::size_t quads = 0, lines = 0, grids = 0;
  for (int k = 0; k < reps; ++k) {
    Scene scene;
    DrawList draw;
    LoadError load_error;
    double begin = now();
    if (!load_scene_file(argv[1], scene, load_error)) {
      std::fprintf(stderr, "load_stages: cannot load %s\n", argv[1]);
      return 1;
    }
    parse.push_back(now() - begin);
    quads = scene.quads.size();
    lines = scene.lines.size() + scene.thin_lines.size();
    grids = scene.grids.size();
    // The recognition again (the load made it once), on one thread and on all.
    for (unsigned threads : {1u, cores}) {
      begin = now();
      recognize_grids(scene, {threads, 65536});
      (threads == 1 ? recognition.one : recognition.all).push_back(now() - begin);
    }
    layout_texts(scene);
    if (!resolve_scene(scene, draw, load_error)) {
      std::fprintf(stderr, "load_stages: %s\n", load_error.message.c_str());
      return 1;
    }
    // The levels a picture of the file's view draws: those of its frame, from
    // the level of step 2 (the finest), normals from the lattice.
    for (unsigned threads : {1u, cores}) {
      double seconds = 0;
      for (const SurfaceGrid& g : scene.grids) {
        if (!grid_has_pyramid(g, scene.quads)) continue;
        GridPyramidOptions options;
        options.normals_from_heights = true;
        options.last_step = 2;
        options.coarser_above = SIZE_MAX;
        begin = now();
        build_grid_pyramid(g, scene.quads, threads, options);
        seconds += now() - begin;
      }
      (threads == 1 ? levels.one : levels.all).push_back(seconds);
    }
    begin = now();
    const Bounds plot = scene_bounds(scene, draw);
    box.push_back(now() - begin);
    if (plot.empty()) std::printf("(the scene draws nothing in the world)\n");
    const View view = view_from_camera(scene.camera);
    RenderSettings settings;
    settings.reduced_frames = false;
    settings.frame = &view;
    settings.frame_width = width;
    settings.frame_height = height;
    Renderer renderer;
    begin = now();
    const bool ok = renderer_create(renderer, scene, draw, error, settings);
    upload.push_back(now() - begin);
    renderer_destroy(renderer);
    if (!ok) {
      std::fprintf(stderr, "load_stages: %s\n", error.c_str());
      return 1;
    }
  }
  offscreen_destroy(context);
  std::printf("%s: %zu quads, %zu lines, %zu grids; picture %d x %d\n", argv[1], quads, lines, grids, width,
              height);
  std::printf("%-34s %7.1f ms on %u cores\n", "load (parse and recognition)", 1e3 * median(parse), usable_cores());
  recognition.print("recognition of the grids", reps);
  levels.print("levels of detail (step 2 only)", reps);
  std::printf("%-34s %7.1f ms\n", "plot's box", 1e3 * median(box));
  std::printf("%-34s %7.1f ms (%.2f x the load)\n", "upload of a picture drawn once", 1e3 * median(upload),
              median(upload) / median(parse));
  return 0;
}
