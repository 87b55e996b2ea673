// The scene model of scenevu: what a scene file holds, read into plain
// records in paged arrays, and the object types with their instances
// expanded into draw batches. Data flows
//   scene file -> tokenizer + elements (records in paged arrays, texts,
//                 object types)
//              -> layout_texts in viewer/text (texts into strokes and lines)
//              -> object_types (instances expanded into draw batches).
// Nothing here knows GL, fonts or the view, so tests, the fuzzer and every
// export link it alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scenevu {

inline constexpr std::uint32_t kNone = 0xffffffffu;

// ---------------------------------------------------------------------------
// Paged storage (header only).

// A copy of bytes to be done.
struct CopyRun {
  void* to;
  const void* from;
  std::size_t bytes;
};
inline void run_copies(const std::vector<CopyRun>& runs) {
  for (const CopyRun& r : runs) std::memcpy(r.to, r.from, r.bytes);
}

// An append-only array kept in fixed pages: appending never moves what is
// stored, so a large scene is loaded without reallocation copies and the
// peak memory stays near the size of the data. Pages can be released one by
// one after they were uploaded.
template <class T>
class PagedArray {
 public:
  static constexpr std::size_t kPageItems = 16384;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& push_back() {
    if (size_ % kPageItems == 0) next_page();
    T& item = pages_[size_ / kPageItems][size_ % kPageItems];
    ++size_;
    return item;
  }
  void push_back(const T& value) { push_back() = value; }
  // Makes room for every item of other at the end and lists the copies that
  // fill it (the pages stay where they are, so the copies may run later and
  // on other threads).
  void append_later(const PagedArray& other, std::vector<CopyRun>& runs) {
    for (std::size_t k = 0; k < other.page_count(); ++k) {
      const T* from = other.page(k);
      std::size_t n = other.page_size(k);
      while (n > 0) {
        if (size_ % kPageItems == 0) next_page();
        std::size_t room = kPageItems - size_ % kPageItems, m = n < room ? n : room;
        runs.push_back({pages_[size_ / kPageItems].get() + size_ % kPageItems, from, m * sizeof(T)});
        size_ += m;
        from += m;
        n -= m;
      }
    }
  }
  T& operator[](std::size_t i) { return pages_[i / kPageItems][i % kPageItems]; }
  const T& operator[](std::size_t i) const { return pages_[i / kPageItems][i % kPageItems]; }
  std::size_t page_count() const { return (size_ + kPageItems - 1) / kPageItems; }
  // The items of page k (the last page may be partly filled).
  const T* page(std::size_t k) const { return pages_[k].get(); }
  std::size_t page_size(std::size_t k) const { return k + 1 < page_count() ? kPageItems : size_ - k * kPageItems; }
  // Frees the memory of page k; the size stays, the items must not be read.
  void release_page(std::size_t k) { pages_[k].reset(); }
  void clear() {
    pages_.clear();
    size_ = 0;
  }
  // Empties the array but keeps its pages for the items appended next.
  void reuse() { size_ = 0; }
  std::size_t bytes() const { return size_ * sizeof(T); }

 private:
  // At a page boundary: the page kept from before reuse(), or a new one.
  void next_page() {
    if (size_ / kPageItems == pages_.size()) pages_.push_back(std::make_unique_for_overwrite<T[]>(kPageItems));
  }

  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Records. Their layouts are the GPU layouts (16-byte texels read by the
// shaders), so uploading is a plain copy. Colours are packed RGBA8, red in the
// lowest byte.

struct Corner {
  float x, y, z;
  std::uint32_t extra;  // the quad's colour in corner 0; see QuadRecord
};
// The extras of corners 1 to 3 are 0 as parsed; compute_quad_normals packs
// the four corners' normals into them as 96 bits, little end first: corner
// k's normal in bits 24k to 24k + 23, two 12-bit octahedron coordinates (u in
// the low bits), each c standing for 2 c / 4095 - 1.
struct QuadRecord {
  Corner corner[4];
};

// A line segment: a drawn line (drawline), or a stroke of a text that lies
// in its own plane (Scene::text_lines says which).
struct LineRecord {
  float ax, ay, az;
  std::uint32_t color;
  float bx, by, bz;
  float thick;  // pixels at the default window width
};

// A stroke of a text that faces the camera: its ends are offsets in the
// screen-aligned plane through the anchor.
struct StrokeRecord {
  float ax, ay, az;
  std::uint32_t color;
  float x1, y1, x2, y2;
  float thick, pad0, pad1, pad2;
};

// One placed solid: three rows of an affine 3x4 matrix that maps the unit
// solid into the world, then its colour.
struct SolidRecord {
  float row[3][4];
  std::uint32_t color, pad0, pad1, pad2;
};

static_assert(sizeof(QuadRecord) == 64 && sizeof(LineRecord) == 32 && sizeof(StrokeRecord) == 48 &&
              sizeof(SolidRecord) == 64);

std::uint32_t pack_color(float r, float g, float b, float a);

// ---------------------------------------------------------------------------
// The parsed scene (scene_model.cpp; parsed by tokenizer.cpp and elements.cpp).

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

// The record arrays of a scene, for index ranges into them.
enum RecordKind { kQuadRecords, kLineRecords, kThinLineRecords, kStrokeRecords, kRecordKinds };

// True when a line of this thick goes to Scene::thin_lines (kThinLineRecords)
// rather than Scene::lines. Every place that files lines or a text's strokes
// asks this, so that TextRecord::line_slot and Scene::text_lines point into
// the array the lines are in.
inline bool is_thin(float thick) { return thick <= 1; }

struct Range {
  std::uint32_t begin = 0, end = 0;
  bool empty() const { return begin == end; }
};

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
  std::uint64_t bad_elements = 0;         // a number missing, not finite or out of its range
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
  // fade when dense (viewer/render/appearance.h); text strokes never do.
  std::vector<Range> text_lines[2];
  bool quad_normals = false;  // compute_quad_normals has run
  std::vector<ObjectType> types;
  std::vector<Segment> segments;
  std::string names;                      // the type names, back to back
  std::vector<std::uint32_t> name_index;  // open-addressing hash: type + 1, 0 empty
  bool translucent = false;               // some quad or solid is not opaque
  bool font_missing = false;              // texts were read but the font could not be loaded (layout_texts)
  SkipCounts skipped;
  std::uint64_t bytes = 0;
  std::uint32_t line_count = 0;
};

struct LoadError {
  std::uint32_t line = 0;  // 0: the error concerns the file as a whole
  std::string message;
};

// How far a load has come, for a progress bar drawn by another thread:
// total is set before parsing starts (0 when unknown: a pipe), parsed grows
// to it.
struct LoadProgress {
  std::atomic<std::uint64_t> parsed{0};  // bytes
  std::atomic<std::uint64_t> total{0};   // bytes
};

// The cores this process may run on (its CPU affinity; scene_model.cpp).
unsigned usable_cores();

struct LoadOptions {
  unsigned threads = 0;         // parsing threads; 0: one per core this process may use
  std::size_t chunk_bytes = 0;  // the pieces the file is split into; 0: chosen from its size
  LoadProgress* progress = nullptr;
};

// Loads a scene file. False with error set when the file cannot be read or
// is malformed. Unknown elements and attributes and elements with bad
// numbers are skipped and counted instead. A large file is split into pieces
// at element boundaries that are parsed in parallel, each read into a buffer
// of its own, so the memory beyond the scene stays a few buffers per thread;
// the result (records, their order, counts, errors and their lines) is that
// of parse_scene_buffer on the whole text.
bool load_scene_file(const std::string& path, Scene& scene, LoadError& error, const LoadOptions& options = {});

// The parallel parse of load_scene_file on a scene held in memory, whatever
// its size (the tests force tiny pieces and few threads).
bool parse_scene_parallel(std::string_view text, Scene& scene, LoadError& error, const LoadOptions& options);

// The same parser on a scene held in memory. chunk_bytes > 0 feeds it in
// pieces of that size, as the file reader does with its buffer (tests of the
// streaming use tiny pieces).
bool parse_scene_buffer(std::string_view text, Scene& scene, LoadError& error, std::size_t chunk_bytes = 0);

std::string_view type_name(const Scene& scene, std::uint32_t type);
std::string_view text_content(const Scene& scene, const TextRecord& text);
std::size_t record_count(const Scene& scene, RecordKind kind);

// "skipped 2 unknown elements, 1 element with a bad number", or empty.
std::string describe_skips(const SkipCounts& skipped);

// ---------------------------------------------------------------------------
// Instances expanded (object_types.cpp).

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

// ---------------------------------------------------------------------------
// Normals of the quads (quad_normals.cpp).

// Gives every quad corner a unit normal on the quad's front side, packed into
// the record (see QuadRecord): where quads share a corner position exactly,
// the mean of their unit face normals, so that a grid surface is lit
// smoothly; a quad that shares nothing gets its face normal. The two sides
// of a surface drawn twice (the writer's dark underside has the same corners
// in the opposite order) are kept apart: face normals are summed turned into
// the upper half (y >= 0) and turned back for each quad. A corner whose mean
// is more than 40 degrees from its face normal (an edge of a box, a sharp
// fold) keeps the face normal. Runs on up to `threads` threads (0: the machine's
// cores); its extra memory is about 24 bytes per distinct corner position.
void compute_quad_normals(Scene& scene, unsigned threads = 0);

// The octahedron packing of a unit vector into 24 bits, and back.
std::uint32_t pack_normal(float x, float y, float z);
void unpack_normal(std::uint32_t bits, float& x, float& y, float& z);
// The four corners' packed normals into a record's spare words, and out.
void set_corner_normals(QuadRecord& quad, const std::uint32_t bits[4]);
void get_corner_normals(const QuadRecord& quad, std::uint32_t bits[4]);

// ---------------------------------------------------------------------------
// Vectors and the placement of instances (transform.cpp).

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalize(Vec3 a);

// A quad's face normal, not unit: the cross product of its diagonals, whose
// length is twice the quad's area (quad_normals.cpp).
Vec3 face_normal(const QuadRecord& quad);

// The affine 3x4 rotation Rz(zang) * Ry(yang) * Rx(xang), angles in degrees,
// right-handed, followed by a translation.
void rotation_translation(const float angles[3], const float position[3], float out[3][4]);
// out = a * b for affine 3x4 matrices (out may alias neither).
void affine_multiply(const float a[3][4], const float b[3][4], float out[3][4]);
Vec3 affine_apply(const float m[3][4], Vec3 p);

// ---------------------------------------------------------------------------
// Where the scene is (bounds.cpp).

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
