// The load of the scene to show: the file is parsed (on every core), its
// texts laid out and its instances expanded; then the start view and the
// plot's box are taken. For a window all of it runs on a thread of its own,
// so that the window can open at once. Every failure is printed here, as
// one line on standard error.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "scenevu/bounds.h"
#include "scenevu/clock.h"
#include "scenevu/draw_list.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/stroke_font.h"
#include "scenevu/text_layout.h"
#include "scenevu/view.h"
#include "scenevu/window.h"
#include "viewer/not_a_scene.h"
#include "viewer/options.h"
#include "viewer/run.h"
#include "viewer/scene_load.h"

namespace scenevu {

namespace {

void warn(const ViewerSettings& s, const Scene& scene) {
  std::string skipped = describe_skips(scene.skipped);
  if (!skipped.empty()) {
    if (scene.skipped.undefined_instances > 0)
      skipped += " (first: \"" + std::string(type_name(scene, scene.skipped.first_undefined_type)) +
                 "\" at line " + std::to_string(scene.skipped.first_undefined_line) + ")";
    std::fprintf(stderr, "scenevu: %s: warning: %s\n", s.scene_path.c_str(), skipped.c_str());
  }
  if (scene.font_missing)
    std::fprintf(stderr,
                 "scenevu: warning: cannot read the Hershey font %s (install the package "
                 "hershey-fonts-data, or set SCENEVU_FONT_DIR to the folder that holds it); "
                 "texts are not drawn\n",
                 text_font_path().c_str());
}

}  // namespace

int parse_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  auto begin = std::chrono::steady_clock::now();
  Scene& scene = load.scene;
  LoadError error;
  LoadOptions options;
  options.progress = &load.progress;
  if (!load_scene_file(s.scene_path, scene, error, options)) {
    if (starts_as_numpy_file(s.scene_path)) return fail(s.scene_path, 0, not_a_scene_message(s.scene_path));
    return fail(s.scene_path, error.line, error.message);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (s.timing)
    std::fprintf(stderr, "scenevu: parsed %.1f MB in %.3f s (%.0f MB/s on %u cores)\n",
                 static_cast<double>(scene.bytes) / 1e6, seconds, static_cast<double>(scene.bytes) / 1e6 / seconds,
                 usable_cores());
  return 0;
}

int prepare_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  Scene& scene = load.scene;
  // Elements with bad numbers are scene elements found, though skipped.
  if (scene_is_empty(scene) && scene.skipped.bad_elements == 0)
    return fail(s.scene_path, 0, not_a_scene_message(s.scene_path));
  LoadError error;
  layout_texts(scene);
  if (!resolve_scene(scene, load.draw, error)) return fail(s.scene_path, error.line, error.message);
  // The instances and types are expanded now; only the records are drawn.
  scene.instances.clear();
  warn(s, scene);
  View view = view_from_camera(scene.camera);
  if (s.view_given) {
    view.azimuth = s.azimuth;
    view.elevation = std::max(-kMaxElevation, std::min(kMaxElevation, s.elevation));
  }
  load.start = view;
  if (!s.bench_load) load.plot = scene_bounds(scene, load.draw);
  if (s.timing) std::fprintf(stderr, "scenevu: loaded %.3f s after start\n", seconds_since_start());
  return 0;
}

void load_for_viewing(const ViewerSettings& s, SceneLoad& load) {
  try {
    load.status = parse_for_viewing(s, load);
    if (load.status == 0) load.status = prepare_for_viewing(s, load);
  } catch (const std::bad_alloc&) {
    load.status = fail(s.scene_path, 0, "out of memory while loading the scene");
  }
  load.done.store(true, std::memory_order_release);
}

}  // namespace scenevu
