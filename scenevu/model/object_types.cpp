// Object types and their instances: the check that no type contains itself,
// and the expansion of every instance from the two layer roots into draw
// batches (a record range with a model matrix) and placed solids.
//
// Both walks keep their own stack, so a deep chain of nested types cannot
// overflow the call stack.

#include <algorithm>
#include <cstring>

#include "scenevu/draw_list.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/vec.h"

namespace scenevu {

namespace {

const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// A position in a group type's content: its segment and the next instance.
struct Cursor {
  std::uint32_t type;
  std::uint32_t segment;
  std::uint32_t instance;
};

Cursor first_cursor(const Scene& scene, std::uint32_t type) {
  std::uint32_t s = scene.types[type].first_segment;
  return {type, s, s == kNone ? 0 : scene.segments[s].instances.begin};
}

// The next instance of the cursor's type, or false when there is none.
bool next_instance(const Scene& scene, Cursor& c, std::uint32_t& instance) {
  while (c.segment != kNone) {
    const Segment& s = scene.segments[c.segment];
    if (c.instance < s.instances.end) {
      instance = c.instance++;
      return true;
    }
    c.segment = s.next;
    if (c.segment != kNone) c.instance = scene.segments[c.segment].instances.begin;
  }
  return false;
}

bool is_group(const Scene& scene, std::uint32_t type) { return scene.types[type].kind == TypeKind::kGroup; }

// a + b, or cap when that reaches it (a at most cap).
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b, std::uint64_t cap) {
  return b >= cap - a ? cap : a + b;
}

// The cap of the counts for a limit: just above it.
std::uint64_t cap_of(std::uint64_t limit) { return limit == UINT64_MAX ? limit : limit + 1; }

// What a type expands to: the objects it places and the records they draw,
// each counted up to a cap just above its limit.
struct Expansion {
  std::uint64_t placed = 0, records = 0;
};

// A draw batch counts as this many records: its model matrix takes more
// memory than a record, and each is a draw call of its own.
constexpr std::uint64_t kBatchRecords = 8;

// The records of a group type's own content: its records, kBatchRecords for
// each run that becomes a draw batch, and the records of its texts once laid
// out.
std::uint64_t own_records(const Scene& scene, std::uint32_t type, const std::vector<std::uint64_t>& text_records,
                          std::uint64_t cap) {
  std::uint64_t n = 0;
  for (std::uint32_t s = scene.types[type].first_segment; s != kNone; s = scene.segments[s].next) {
    const Segment& g = scene.segments[s];
    bool batch = !g.texts.empty();
    for (const Range& r : g.records) {
      n = add_capped(n, r.end - r.begin, cap);
      batch = batch || !r.empty();
    }
    n = add_capped(n, batch ? kBatchRecords : 0, cap);
    if (!text_records.empty())
      for (std::uint32_t t = g.texts.begin; t < g.texts.end; ++t) n = add_capped(n, text_records[t], cap);
  }
  return n;
}

// What a type expands to, its children's expansions known.
Expansion count_expansion(const Scene& scene, std::uint32_t type, const std::vector<Expansion>& expansion,
                          const std::vector<std::uint64_t>& text_records, const ExpansionLimits& limits) {
  const std::uint64_t placed_cap = cap_of(limits.placed), records_cap = cap_of(limits.records);
  Expansion n{0, own_records(scene, type, text_records, records_cap)};
  Cursor c = first_cursor(scene, type);
  std::uint32_t inst;
  while (next_instance(scene, c, inst) && (n.placed < placed_cap || n.records < records_cap)) {
    std::uint32_t child = scene.instances[inst].type;
    if (scene.types[child].kind == TypeKind::kUndefined) continue;
    const bool group = is_group(scene, child);
    n.placed = add_capped(n.placed, add_capped(1, group ? expansion[child].placed : 0, placed_cap), placed_cap);
    n.records = add_capped(n.records, group ? expansion[child].records : 1, records_cap);
  }
  return n;
}

// Depth-first search over the "places an instance of" relation, with the
// usual three marks; an edge to a type on the current path is a cycle. On
// the way back it counts what each type expands to, so that an exploding
// nesting is refused before anything is expanded.
bool check_types(const Scene& scene, LoadError& error, const std::vector<std::uint64_t>& text_records,
                 const ExpansionLimits& limits) {
  enum : std::uint8_t { kWhite, kGrey, kBlack };
  std::vector<std::uint8_t> mark(scene.types.size(), kWhite);
  std::vector<Expansion> expansion(scene.types.size());
  std::vector<Cursor> stack;
  for (std::uint32_t root = 0; root < scene.types.size(); ++root) {
    if (!is_group(scene, root) || mark[root] != kWhite) continue;
    mark[root] = kGrey;
    stack.push_back(first_cursor(scene, root));
    while (!stack.empty()) {
      std::uint32_t inst;
      if (!next_instance(scene, stack.back(), inst)) {
        std::uint32_t done = stack.back().type;
        mark[done] = kBlack;
        expansion[done] = count_expansion(scene, done, expansion, text_records, limits);
        stack.pop_back();
        continue;
      }
      std::uint32_t child = scene.instances[inst].type;
      if (!is_group(scene, child) || mark[child] == kBlack) continue;
      if (mark[child] == kGrey) {
        const ObjectType& t = scene.types[child];
        error.line = t.line;
        error.message = "object type \"" + std::string(type_name(scene, child)) + "\" contains itself";
        std::uint32_t via = stack.back().type;
        if (via != child) error.message += " (through \"" + std::string(type_name(scene, via)) + "\")";
        return false;
      }
      mark[child] = kGrey;
      stack.push_back(first_cursor(scene, child));
    }
  }
  const Expansion& back = expansion[kBackLayer];
  const Expansion& front = expansion[kFrontLayer];
  if (add_capped(back.placed, front.placed, cap_of(limits.placed)) > limits.placed) {
    error.line = 0;
    error.message = "the instances expand to more than " + std::to_string(limits.placed) + " placed objects";
    return false;
  }
  if (add_capped(back.records, front.records, cap_of(limits.records)) > limits.records) {
    error.line = 0;
    error.message = "the scene expands to more than " + std::to_string(limits.records) +
                    " records once its instances are placed (quads, lines, text strokes, solids and draw batches)";
    return false;
  }
  return true;
}

SolidGroup& solid_group(DrawList& draw, int layer, int nslices) {
  for (SolidGroup& g : draw.solid_groups)
    if (g.layer == layer && g.nslices == nslices) return g;
  draw.solid_groups.push_back(SolidGroup{layer, nslices, {}});
  return draw.solid_groups.back();
}

void add_batches(const Scene& scene, std::uint32_t type, int layer, const float (&model)[3][4], DrawList& draw) {
  for (std::uint32_t s = scene.types[type].first_segment; s != kNone; s = scene.segments[s].next) {
    const Segment& g = scene.segments[s];
    bool empty = true;
    for (const Range& r : g.records) empty = empty && r.empty();
    if (empty) continue;
    Batch b{};
    b.layer = layer;
    std::memcpy(b.model, model, sizeof b.model);
    std::copy(g.records, g.records + kRecordKinds, b.records);
    draw.batches.push_back(b);
  }
}

struct Frame {
  Cursor cursor;
  float model[3][4];
};

void expand(Scene& scene, DrawList& draw) {
  std::vector<Frame> stack;
  for (int layer : {kBackLayer, kFrontLayer}) {
    auto root = static_cast<std::uint32_t>(layer);
    Frame f{first_cursor(scene, root), {}};
    std::memcpy(f.model, kIdentity, sizeof f.model);
    add_batches(scene, root, layer, f.model, draw);
    stack.push_back(f);
    while (!stack.empty()) {
      std::uint32_t inst;
      if (!next_instance(scene, stack.back().cursor, inst)) {
        stack.pop_back();
        continue;
      }
      const InstanceRecord& r = scene.instances[inst];
      const ObjectType& t = scene.types[r.type];
      if (t.kind == TypeKind::kUndefined) {
        if (scene.skipped.undefined_instances++ == 0) {
          scene.skipped.first_undefined_line = r.line;
          scene.skipped.first_undefined_type = r.type;
        }
        continue;
      }
      float local[3][4], model[3][4];
      rotation_translation(r.angles, r.position, local);
      affine_multiply(stack.back().model, local, model);
      if (t.kind == TypeKind::kGroup) {
        Frame child{first_cursor(scene, r.type), {}};
        std::memcpy(child.model, model, sizeof model);
        add_batches(scene, r.type, layer, child.model, draw);
        stack.push_back(child);
        continue;
      }
      // A solid: the unit mesh scaled to its size, then placed.
      SolidRecord& s = solid_group(draw, layer, t.kind == TypeKind::kBox ? 0 : t.nslices).solids.push_back();
      for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) s.row[row][c] = model[row][c] * t.size[c];
        s.row[row][3] = model[row][3];
      }
      s.color = t.color;
      s.pad0 = s.pad1 = s.pad2 = 0;
    }
  }
}

}  // namespace

bool check_expansion(const Scene& scene, LoadError& error, const std::vector<std::uint64_t>& text_records,
                     const ExpansionLimits& limits) {
  return check_types(scene, error, text_records, limits);
}

bool resolve_scene(Scene& scene, DrawList& draw, LoadError& error, std::uint64_t max_placed) {
  draw = DrawList{};
  if (!check_types(scene, error, {}, ExpansionLimits{max_placed, kMaxExpandedRecords})) return false;
  expand(scene, draw);
  return true;
}

}  // namespace scenevu
