// Corner normals of quads: the packing into the records, smooth normals where
// quads share corners, face normals where they do not or where they fold, and
// the two sides of a surface drawn twice kept apart.

#include <cmath>

#include "scenevu/paged_array.h"
#include "scenevu/quad_normals.h"
#include "scenevu/records.h"
#include "scenevu/vec.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

Vec3 corner_normal(const QuadRecord& q, int k) {
  std::uint32_t bits[4];
  get_corner_normals(q, bits);
  Vec3 n;
  unpack_normal(bits[k], n.x, n.y, n.z);
  return n;
}

double degrees_between(Vec3 a, Vec3 b) {
  return std::acos(std::clamp(static_cast<double>(dot(normalize(a), normalize(b))), -1.0, 1.0)) * 180 / M_PI;
}

TEST(QuadNormals, PackingKeepsDirectionsWithinATenthOfADegree) {
  for (Vec3 v : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{1, 2, 3},
                 Vec3{-0.3f, 0.2f, -0.9f}, Vec3{0.5f, -0.5f, -0.01f}, Vec3{-1, -1, -1}}) {
    Vec3 u = normalize(v), back;
    unpack_normal(pack_normal(u.x, u.y, u.z), back.x, back.y, back.z);
    EXPECT_LT(degrees_between(u, back), 0.1) << v.x << " " << v.y << " " << v.z;
  }
}

// The scene of a height field y = h(x, z) on a grid as the writer prints it:
// every cell facing up, then every cell again in the opposite order facing
// down.
std::string height_field(int cells, double (*h)(double, double)) {
  std::string top, bottom;
  auto corner = [&](int i, int j) {
    double x = 10.0 * i, z = -10.0 * j;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g %g %g", x, h(x, z), z);
    return std::string(buf);
  };
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      std::string a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
      top += testing::quad(a.c_str(), b.c_str(), c.c_str(), d.c_str());
      bottom += testing::quad(a.c_str(), d.c_str(), c.c_str(), b.c_str());
    }
  return top + bottom;
}

double bowl(double x, double z) { return 0.01 * ((x - 20) * (x - 20) + (z + 20) * (z + 20)); }

TEST(QuadNormals, ASharedGridIsSmoothAndItsUndersideFacesDown) {
  auto r = testing::load(height_field(4, bowl));
  ASSERT_TRUE(r->ok);
  compute_quad_normals(r->scene, 3);
  const PagedArray<QuadRecord>& quads = r->scene.quads;
  ASSERT_EQ(quads.size(), 32u);
  // The bowl's lowest point (20, 0, -20) is corner 2 of cell (1, 1) and
  // corner 0 of cell (2, 2): its normal is straight up on top, straight down
  // underneath, whichever quad it is read from.
  for (auto [quad, corner, up] : {std::tuple{5, 2, 1.0f}, {10, 0, 1.0f}, {16 + 5, 2, -1.0f}, {16 + 10, 0, -1.0f}})
    EXPECT_LT(degrees_between(corner_normal(quads[quad], corner), Vec3{0, up, 0}), 0.1) << quad;
  // Elsewhere a shared corner has one normal whichever quad holds it (cells
  // (0, 0) and (1, 0) share the corner (10, h, 0)), between the faces'.
  Vec3 a = corner_normal(quads[0], 1), b = corner_normal(quads[1], 0);
  EXPECT_LT(degrees_between(a, b), 0.1);
  EXPECT_GT(degrees_between(a, Vec3{0, 1, 0}), 5.0) << "on the slope";
  for (std::size_t q = 0; q < 16; ++q)
    for (int k = 0; k < 4; ++k) {
      EXPECT_GT(corner_normal(quads[q], k).y, 0.5f) << q;
      EXPECT_LT(corner_normal(quads[q + 16], k).y, -0.5f) << q;
    }
}

TEST(QuadNormals, ALoneQuadAndAFoldKeepTheirFaceNormals) {
  // A lone tilted quad; then two quads meeting at a right angle along x = 0
  // (a box's edge).
  std::string scene = testing::quad("0 0 0", "10 0 -10", "10 10 -10", "0 10 0") +
                      testing::quad("-50 0 0", "-40 0 0", "-40 10 0", "-50 10 0") +
                      testing::quad("-40 0 0", "-40 0 -10", "-40 10 -10", "-40 10 0");
  auto r = testing::load(scene);
  ASSERT_TRUE(r->ok);
  compute_quad_normals(r->scene);
  const PagedArray<QuadRecord>& quads = r->scene.quads;
  const Vec3 faces[3] = {normalize(Vec3{1, 0, 1}), Vec3{0, 0, 1}, Vec3{1, 0, 0}};
  for (int q = 0; q < 3; ++q)
    for (int k = 0; k < 4; ++k) EXPECT_LT(degrees_between(corner_normal(quads[q], k), faces[q]), 0.1) << q << k;
}

TEST(QuadNormals, ThreadsGiveTheSameNormals) {
  double (*ridge)(double, double) = [](double x, double) { return 20 - std::fabs(x - 40); };
  std::string scene = height_field(120, ridge);  // 28800 quads: several threads
  auto one = testing::load(scene), many = testing::load(scene);
  compute_quad_normals(one->scene, 1);
  compute_quad_normals(many->scene, 7);
  ASSERT_EQ(one->scene.quads.size(), many->scene.quads.size());
  for (std::size_t q = 0; q < one->scene.quads.size(); ++q)
    for (int k = 1; k < 4; ++k)
      ASSERT_EQ(one->scene.quads[q].corner[k].extra, many->scene.quads[q].corner[k].extra) << q;
}

}  // namespace
}  // namespace scenevu
