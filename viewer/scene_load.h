// The load of the scene a run shows or exports (scene_load.cpp).
#pragma once

#include "scenevu/window.h"
#include "viewer/options.h"

namespace scenevu {

// The load of the scene of the settings into load (scene_load.cpp). Each
// returns 0, or the exit status of a failure with its message printed.
// The parse of the file, with load.progress following it; any thread.
int parse_for_viewing(const ViewerSettings& settings, SceneLoad& load);
// Then the rest: refuses a file without scene elements, lays out the texts,
// expands the instances, takes the start view (--view) and, unless only the
// load is measured, the plot's box.
int prepare_for_viewing(const ViewerSettings& settings, SceneLoad& load);
// Both on the calling thread, the status into load.status, then load.done.
void load_for_viewing(const ViewerSettings& settings, SceneLoad& load);

}  // namespace scenevu
