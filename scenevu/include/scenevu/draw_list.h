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

// Most records a scene may expand to once its instances are placed: every
// placement of a type counts its quads, lines and text strokes, eight for
// each of its draw batches and one for each solid it places. The largest plot of
// surfgram (1000 x 999 values) comes to about 4 million; drawing and exports
// take memory and time in proportion to this count, so a few kilobytes of
// nested instances cannot ask for more than a few gigabytes.
inline constexpr std::uint64_t kMaxExpandedRecords = std::uint64_t{1} << 25;

struct ExpansionLimits {
  std::uint64_t placed = kMaxExpandedInstances;
  std::uint64_t records = kMaxExpandedRecords;
};

// Checks, before anything is expanded, that no type contains itself and that
// the instances place at most limits.placed objects and limits.records
// records. text_records gives, per text of the scene, the records its layout
// will add; it is left empty once the texts are laid out (their strokes are
// then among the records). All counts saturate, so no count overflows.
bool check_expansion(const Scene& scene, LoadError& error, const std::vector<std::uint64_t>& text_records = {},
                     const ExpansionLimits& limits = {});

// Checks as check_expansion does (texts laid out) and expands every instance
// from the two roots, refusing more than max_placed placed objects. Counts
// instances of undefined types in scene.skipped.
bool resolve_scene(Scene& scene, DrawList& draw, LoadError& error,
                   std::uint64_t max_placed = kMaxExpandedInstances);

}  // namespace scenevu
