// The scene as a binary glTF 2.0 model (gltf_export.cpp), a function of the
// scene model, its expanded draw list and a view; it needs no GL. The file
// is written to a temporary beside its name and renamed onto it only when
// complete.
#pragma once

#include <string>

#include "scenevu/draw_list.h"
#include "scenevu/scene.h"
#include "scenevu/view.h"

namespace scenevu {

// width x height is the picture the view is meant for (the camera's aspect
// ratio).
bool write_gltf(const std::string& path, const Scene& scene, const DrawList& draw, const View& view, int width,
                int height, std::string& error);

}  // namespace scenevu
