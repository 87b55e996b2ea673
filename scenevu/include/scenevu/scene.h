// The scene model of scenevu: what a scene file holds, read into plain
// records in paged arrays, with its object types and texts. Nothing here
// knows GL, fonts or the view, so tests, the fuzzer and every export use it
// alike (scene_model.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/surface_grid.h"

namespace scenevu {

struct Camera {
  float fov = 45;  // vertical field of view, degrees
  float near_plane = 10;
  float far_plane = 1000;
  float position[3] = {120, 130, 140};
  float pointat[3] = {0, -5, 0};
};

enum class TypeKind : std::uint8_t { kUndefined, kGroup, kBox, kCylinder };

// Layers: the scene, and the foreground frame drawn over it.
inline constexpr int kBackLayer = 0;
inline constexpr int kFrontLayer = 1;

// A named object type. Types 0 and 1 are the unnamed roots of the two layers:
// what the file holds outside def_obj blocks.
struct ObjectType {
  std::uint32_t name_begin = 0, name_size = 0;  // in Scene::names
  std::uint32_t line = 0;                       // of its definition, or of its first use while undefined
  TypeKind kind = TypeKind::kUndefined;
  std::uint16_t nslices = 0;  // cylinder
  float size[3] = {0, 0, 0};  // box: width (x), height (y), length (z); cylinder: radius, height, radius
  std::uint32_t color = 0;
  std::uint32_t first_segment = kNone, last_segment = kNone;  // group content, linked by Segment::next
};

// True when a line of this thick goes to Scene::thin_lines (kThinLineRecords)
// rather than Scene::lines. Every place that files lines or a text's strokes
// asks this, so that TextRecord::line_slot and Scene::text_lines point into
// the array the lines are in.
inline bool is_thin(float thick) { return thick <= 1; }

// A run of a group type's content: index ranges into the scene's arrays.
struct Segment {
  std::uint32_t type;
  std::uint32_t next;
  Range records[kRecordKinds];
  Range instances;
  Range texts;  // into Scene::texts; their strokes join records once laid out
};

struct InstanceRecord {
  std::uint32_t type;
  std::uint32_t line;
  float position[3];
  float angles[3];  // degrees about x, y, z
};

// A text as the file gives it. The parser records texts; layout_texts
// (viewer/text) turns them into strokes and lines before drawing or export.
struct TextRecord {
  float position[3];  // the left end of the baseline
  float angles[3];    // degrees about x, y, z; facing the camera only z turns it
  std::uint32_t color;
  float scale;
  float thickness;  // of the strokes, as a line's thick
  bool face_camera;
  std::uint32_t content_begin, content_size;  // in Scene::text_chars, blanks trimmed
  // Where its lines go, in the order of the file: the size of lines (or of
  // thin_lines for thickness at most 1) when the text was read.
  std::uint32_t line_slot;
};

// What the parser skipped; reported in one warning line.
struct SkipCounts {
  std::uint64_t unknown_elements = 0;
  std::uint64_t unknown_attributes = 0;
  std::uint64_t bad_elements = 0;         // a number missing, not finite or out of its range (not nan)
  std::uint64_t first_bad_line = 0;       // the line of the first of them
  std::uint64_t stray_text = 0;           // text outside any element
  std::uint64_t undefined_instances = 0;  // counted by resolve_scene
  std::uint32_t first_undefined_line = 0;
  std::uint32_t first_undefined_type = kNone;
};

struct Scene {
  Camera camera;
  float background[3] = {0, 0, 0};
  PagedArray<QuadRecord> quads;
  PagedArray<LineRecord> lines;
  // Lines of thick at most 1: one pixel wide up to the default width, which
  // the renderer draws as plain GL lines.
  PagedArray<LineRecord> thin_lines;
  PagedArray<StrokeRecord> strokes;
  PagedArray<InstanceRecord> instances;
  std::vector<TextRecord> texts;
  std::string text_chars;       // the texts' contents, back to back
  bool texts_laid_out = false;  // layout_texts has run
  // Where layout_texts put the strokes of texts in lines (0) and thin_lines
  // (1): ascending, disjoint ranges. The other lines are drawn lines, which
  // fade when dense (scenevu/view/appearance.h); text strokes never do.
  std::vector<Range> text_lines[2];
  bool quad_normals = false;  // compute_quad_normals has run
  std::vector<ObjectType> types;
  std::vector<Segment> segments;
  std::string names;                      // the type names, back to back
  std::vector<std::uint32_t> name_index;  // open-addressing hash: type + 1, 0 empty
  bool translucent = false;               // some quad or solid is not opaque
  bool font_missing = false;              // texts were read but the font could not be loaded (layout_texts)
  // The surfaces that are grids (recognize_grids), beside their records.
  std::vector<SurfaceGrid> grids;
  SkipCounts skipped;
  std::uint64_t bytes = 0;
  std::uint32_t line_count = 0;
};

std::string_view type_name(const Scene& scene, std::uint32_t type);
std::string_view text_content(const Scene& scene, const TextRecord& text);
std::size_t record_count(const Scene& scene, RecordKind kind);

// "skipped 2 unknown elements, 1 element with a bad number", or empty.
std::string describe_skips(const SkipCounts& skipped);

}  // namespace scenevu
