// Where the scene is (bounds.cpp).
#pragma once

#include "scenevu/draw_list.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

// An axis-aligned box; empty until a point is added.
struct Bounds {
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  bool empty() const { return lo.x > hi.x; }
  void add(Vec3 p);
};

// The box around everything the back layer draws, instances placed (the
// foreground frame is not in the world). Needs the records, so it is taken
// before they are uploaded.
Bounds scene_bounds(const Scene& scene, const DrawList& draw);

// True when the file gave nothing to show: no records, texts, instances or
// types, and the camera and background as they are without a file.
bool scene_is_empty(const Scene& scene);

}  // namespace scenevu
