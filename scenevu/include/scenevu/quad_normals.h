// Normals of the quads (quad_normals.cpp).
#pragma once

#include <cstdint>

#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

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

// A quad's face normal, not unit: the cross product of its diagonals, whose
// length is twice the quad's area (quad_normals.cpp).
Vec3 face_normal(const QuadRecord& quad);

}  // namespace scenevu
