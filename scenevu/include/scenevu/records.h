// The records of a scene. Their layouts are the GPU layouts (16-byte texels
// read by the shaders), so uploading is a plain copy. Colours are packed
// RGBA8, red in the lowest byte.
#pragma once

#include <cstdint>

namespace scenevu {

inline constexpr std::uint32_t kNone = 0xffffffffu;

// The record arrays of a scene, for index ranges into them.
enum RecordKind { kQuadRecords, kLineRecords, kThinLineRecords, kStrokeRecords, kRecordKinds };

// Records [begin, end) of one array.
struct Range {
  std::uint32_t begin = 0, end = 0;
  bool empty() const { return begin == end; }
};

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

}  // namespace scenevu
