// The box the scene's world takes, for the limits of the view, and whether a
// file gave anything to show at all.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "scenevu/bounds.h"
#include "scenevu/draw_list.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

void Bounds::add(Vec3 p) {
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

namespace {

void add_box(Bounds& b, const Bounds& box, const float m[3][4]) {
  if (box.empty()) return;
  for (int k = 0; k < 8; ++k)
    b.add(affine_apply(m, Vec3{k & 1 ? box.hi.x : box.lo.x, k & 2 ? box.hi.y : box.lo.y,
                               k & 4 ? box.hi.z : box.lo.z}));
}

// The box of records [range) of one kind, in the coordinates of their type.
Bounds serial_bounds(const Scene& scene, RecordKind kind, Range range) {
  Bounds b;
  for (std::uint32_t i = range.begin; i < range.end; ++i) {
    switch (kind) {
      case kQuadRecords:
        for (const Corner& c : scene.quads[i].corner) b.add({c.x, c.y, c.z});
        break;
      case kLineRecords:
      case kThinLineRecords: {
        const LineRecord& l = (kind == kLineRecords ? scene.lines : scene.thin_lines)[i];
        b.add({l.ax, l.ay, l.az});
        b.add({l.bx, l.by, l.bz});
        break;
      }
      case kStrokeRecords: {
        // The strokes turn with the camera around their anchor: a ball of
        // their reach.
        const StrokeRecord& s = scene.strokes[i];
        float r = std::max(std::hypot(s.x1, s.y1), std::hypot(s.x2, s.y2));
        b.add({s.ax - r, s.ay - r, s.az - r});
        b.add({s.ax + r, s.ay + r, s.az + r});
        break;
      }
      case kRecordKinds:
        break;
    }
  }
  return b;
}

// The same in stretches on several cores, their boxes joined in order,
// each bound as Bounds::add takes it: of equal values (0 and -0) the first
// stays, so that the box is the one a single pass makes.
Bounds local_bounds(const Scene& scene, RecordKind kind, Range range) {
  const unsigned parts = parts_for(range.end - range.begin, 65536);
  std::vector<Bounds> boxes(parts);
  run_stretches(range.end - range.begin, parts, [&](unsigned part, std::size_t b, std::size_t e) {
    boxes[part] = serial_bounds(scene, kind,
                                Range{range.begin + static_cast<std::uint32_t>(b),
                                      range.begin + static_cast<std::uint32_t>(e)});
  });
  Bounds joined = boxes[0];
  for (unsigned part = 1; part < parts; ++part) {
    const Bounds& b = boxes[part];
    joined.lo = {std::min(joined.lo.x, b.lo.x), std::min(joined.lo.y, b.lo.y), std::min(joined.lo.z, b.lo.z)};
    joined.hi = {std::max(joined.hi.x, b.hi.x), std::max(joined.hi.y, b.hi.y), std::max(joined.hi.z, b.hi.z)};
  }
  return joined;
}

}  // namespace

Bounds scene_bounds(const Scene& scene, const DrawList& draw) {
  Bounds b;
  // A type placed many times has the same ranges in every batch: each range
  // is measured once.
  std::map<std::tuple<int, std::uint32_t, std::uint32_t>, Bounds> measured;
  for (const Batch& batch : draw.batches) {
    if (batch.layer != kBackLayer) continue;
    for (int k = 0; k < kRecordKinds; ++k) {
      Range r = batch.records[k];
      if (r.empty()) continue;
      auto key = std::make_tuple(k, r.begin, r.end);
      auto it = measured.find(key);
      if (it == measured.end())
        it = measured.emplace(key, local_bounds(scene, static_cast<RecordKind>(k), r)).first;
      add_box(b, it->second, batch.model);
    }
  }
  // Solids are unit meshes in [-0.5, 0.5] placed by their matrix.
  Bounds unit;
  unit.add({-0.5f, -0.5f, -0.5f});
  unit.add({0.5f, 0.5f, 0.5f});
  for (const SolidGroup& g : draw.solid_groups) {
    if (g.layer != kBackLayer) continue;
    for (std::size_t i = 0; i < g.solids.size(); ++i) add_box(b, unit, g.solids[i].row);
  }
  return b;
}

bool scene_is_empty(const Scene& scene) {
  const Camera none;
  const Camera& c = scene.camera;
  bool camera_untouched = c.fov == none.fov && c.near_plane == none.near_plane && c.far_plane == none.far_plane &&
                          std::memcmp(c.position, none.position, sizeof c.position) == 0 &&
                          std::memcmp(c.pointat, none.pointat, sizeof c.pointat) == 0;
  bool background_untouched = scene.background[0] == 0 && scene.background[1] == 0 && scene.background[2] == 0;
  return scene.quads.empty() && scene.lines.empty() && scene.thin_lines.empty() && scene.strokes.empty() &&
         scene.instances.empty() && scene.texts.empty() && scene.types.size() <= 2 && camera_untouched &&
         background_untouched;
}

}  // namespace scenevu
