// Instances expanded into draw batches (object_types.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"

namespace scenevu {

// Ranges of records of one type, drawn with one model matrix.
struct Batch {
  int layer;
  float model[3][4];
  Range records[kRecordKinds];
};

// Every placed solid of one mesh (a box, or a cylinder of nslices) in a layer.
struct SolidGroup {
  int layer;
  int nslices;  // 0 for boxes
  PagedArray<SolidRecord> solids;
};

struct DrawList {
  std::vector<Batch> batches;
  std::vector<SolidGroup> solid_groups;
};

// Most placed instances a scene may expand to (a guard against exponential
// nesting, which would otherwise exhaust memory).
inline constexpr std::uint64_t kMaxExpandedInstances = 20000000;

// Checks that no type contains itself and expands every instance from the
// two roots, refusing more than max_placed placed objects. Counts instances
// of undefined types in scene.skipped.
bool resolve_scene(Scene& scene, DrawList& draw, LoadError& error,
                   std::uint64_t max_placed = kMaxExpandedInstances);

}  // namespace scenevu
