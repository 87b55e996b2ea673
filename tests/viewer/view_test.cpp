// The orbit view: from the file's camera, its moves and their limits, and as
// a command-line argument.

#include <cmath>

#include "scenevu/bounds.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

TEST(View, FromTheFileCamera) {
  Camera c;  // position (120, 130, 140), point of interest (0, -5, 0)
  View v = view_from_camera(c);
  EXPECT_NEAR(v.azimuth, std::atan2(120.0, 140.0) * 180 / M_PI, 1e-5);
  EXPECT_NEAR(v.distance, std::sqrt(120.0 * 120 + 135.0 * 135 + 140.0 * 140), 1e-4);
  Vec3 eye = view_eye(v);
  EXPECT_NEAR(eye.x, 120, 1e-3);
  EXPECT_NEAR(eye.y, 130, 1e-3);
  EXPECT_NEAR(eye.z, 140, 1e-3);
  // The point of interest projects to the centre; near and far to -1 and 1.
  Mat4 m = view_projection(v, 1000, 800);
  auto project = [&](Vec3 p) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
    return Vec3{out[0] / out[3], out[1] / out[3], out[2] / out[3]};
  };
  Vec3 centre = project(v.target);
  EXPECT_NEAR(centre.x, 0, 1e-5);
  EXPECT_NEAR(centre.y, 0, 1e-5);
  Vec3 towards = normalize(v.target - eye);
  EXPECT_NEAR(project(eye + towards * c.near_plane).z, -1, 1e-4);
  EXPECT_NEAR(project(eye + towards * c.far_plane).z, 1, 1e-3);
  // Up in the world is up on the screen.
  EXPECT_GT(project(v.target + Vec3{0, 10, 0}).y, 0.0f);
}

TEST(View, DegenerateCameraStillLooksSomewhere) {
  Camera c;
  for (int i = 0; i < 3; ++i) c.position[i] = c.pointat[i];
  View v = view_from_camera(c);
  EXPECT_GT(v.distance, 0);
  c.position[0] = 0, c.position[1] = 100, c.position[2] = 0;  // straight above
  for (int i = 0; i < 3; ++i) c.pointat[i] = 0;
  v = view_from_camera(c);
  EXPECT_LE(v.elevation, kMaxElevation);
  Vec3 right, up;
  view_axes(v, right, up);
  EXPECT_NEAR(dot(right, right), 1, 1e-5);
}

TEST(View, OrbitZoomAndPan) {
  View v = view_from_camera(Camera{});
  View o = v;
  orbit(o, 10, 100);
  EXPECT_NEAR(o.azimuth, v.azimuth + 10, 1e-9);
  EXPECT_EQ(o.elevation, kMaxElevation);
  View z = v;
  zoom(z, 0.5);
  EXPECT_NEAR(z.distance, v.distance / 2, 1e-9);
  EXPECT_NEAR(z.near_plane, v.near_plane / 2, 1e-5);
  View p = v;
  pan(p, 100, 0, 800);
  Vec3 right, up;
  view_axes(v, right, up);
  EXPECT_LT(dot(p.target - v.target, right), 0.0f) << "dragging right moves the scene right";
}

TEST(View, ForegroundFrameSpansTheWidth) {
  Mat4 m = frame_projection(1000, 800);
  auto x = [&](float fx, float fy) { return m.m[0] * fx + m.m[4] * fy + m.m[12]; };
  auto y = [&](float fx, float fy) { return m.m[1] * fx + m.m[5] * fy + m.m[13]; };
  EXPECT_NEAR(x(0, 0), -1, 1e-6);
  EXPECT_NEAR(x(100, 0), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop), 1, 1e-6);
  EXPECT_NEAR(y(0, kFrameTop - 80), -1, 1e-5) << "same units across and down";
}

bool inside(const Bounds& b, Vec3 p) {
  return p.x > b.lo.x && p.x < b.hi.x && p.y > b.lo.y && p.y < b.hi.y && p.z > b.lo.z && p.z < b.hi.z;
}

TEST(View, ZoomKeepsTheEyeOutOfThePlotAndThePlotInSight) {
  Bounds plot;
  plot.add({-50, -50, -50});
  plot.add({50, 50, 50});
  struct Row {
    const char* what;
    Vec3 target;
    double azimuth, elevation;
  };
  const Row rows[] = {
      {"the file camera's target", {0, -5, 0}, 40, 35},
      {"along an axis", {0, 0, 0}, 0, 0},
      {"from above", {0, 0, 0}, 10, 89.5},
      {"the target panned off the plot", {0, 200, 0}, 40, 35},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    View v = view_from_camera(Camera{});
    v.target = row.target;
    v.azimuth = row.azimuth;
    v.elevation = row.elevation;
    for (int i = 0; i < 200; ++i) zoom_within(v, 0.9, plot);
    EXPECT_FALSE(inside(plot, view_eye(v))) << v.distance;
    EXPECT_GT(v.near_plane, 0.0f);
    for (int i = 0; i < 400; ++i) zoom_within(v, 1 / 0.9, plot);
    // The ball around the plot fills at least a tenth of the view's height.
    Vec3 off = view_eye(v) - (plot.lo + plot.hi) * 0.5f;
    double distance = std::sqrt(static_cast<double>(dot(off, off)));
    double share = 50 * std::sqrt(3.0) / (distance * std::tan(v.fov * 3.14159265358979 / 360));
    EXPECT_GT(share, 0.1);
    EXPECT_LT(share, 0.3) << "yet zooming out went far";
  }
  // An eye inside the box (a file's camera may stand there) may move out,
  // not further in.
  View v = view_from_camera(Camera{});
  v.target = {0, 0, 0};
  v.distance = 10;
  zoom_within(v, 0.5, plot);
  EXPECT_EQ(v.distance, 10);
  zoom_within(v, 2, plot);
  EXPECT_EQ(v.distance, 20);
  // No plot: no limits.
  zoom_within(v, 0.5, Bounds{});
  EXPECT_EQ(v.distance, 10);
}

TEST(View, PanKeepsTheTargetNearThePlot) {
  Bounds plot;
  plot.add({-50, -50, -50});
  plot.add({50, 50, 50});
  View v = view_from_camera(Camera{});
  for (int i = 0; i < 100; ++i) pan_within(v, 400, 300, 800, plot);
  for (float c : {v.target.x, v.target.y, v.target.z}) {
    EXPECT_LE(c, 100.001f);
    EXPECT_GE(c, -100.001f);
  }
  // Back toward the plot is always free.
  View back = v;
  pan_within(back, -400, -300, 800, plot);
  Vec3 moved = back.target - v.target;
  EXPECT_GT(dot(moved, moved), 1.0f);
  // A target outside the widened box (a file's camera may look there) may
  // come nearer, not go further.
  View far = view_from_camera(Camera{});
  far.target = {500, 0, 0};
  View near = far;
  pan_within(near, 10, 0, 800, plot);
  pan_within(far, -10, 0, 800, plot);
  EXPECT_LE(std::max(near.target.x, far.target.x), 500.0f) << "not further";
  EXPECT_LT(std::min(near.target.x, far.target.x), 499.0f) << "but nearer";
}

TEST(View, AsACommandLineArgument) {
  struct Row {
    double azimuth, elevation, distance;
    Vec3 target;
    const char* argument;
  };
  const Row rows[] = {
      {40.6, 36.2, 228.5278, {0, -5, 0}, "--view 40.6,36.2,228.5278,0,-5,0"},
      {30, 20, 1, {}, "--view 30,20,1,0,0,0"},
      {-60, 15, 173.25, {-7.5f, 2.25f, -0.0f}, "--view -60,15,173.25,-7.5,2.25,0"},
      // The azimuth in (-180, 180], the angles to a ten-thousandth of a
      // degree, the distance and the point as precisely as they are held.
      {370, 0, 1, {}, "--view 10,0,1,0,0,0"},
      {-190, -5.04, 1, {}, "--view 170,-5.04,1,0,0,0"},
      {180, 89.5, 1, {}, "--view 180,89.5,1,0,0,0"},
      {-0.00002, 0.123456, 1.0 / 3, {0.1f, 0, 0}, "--view 0,0.1235,0.333333333,0.100000001,0,0"},
  };
  for (const Row& row : rows) {
    View v;
    v.azimuth = row.azimuth;
    v.elevation = row.elevation;
    v.distance = row.distance;
    v.target = row.target;
    EXPECT_EQ(view_argument(v), row.argument);
  }
}

// A window narrower than the shape a scene's camera frames its plot for
// sees the plot from further when its box would not fit across, so that its
// sides are not cropped; a wider one sees it as the camera does.
TEST(View, FittedToANarrowPicture) {
  Bounds plot;
  plot.add({-50, -50, -50});
  plot.add({50, 50, 50});
  View v = view_from_camera(Camera{});
  v.target = {0, 0, 0};
  v.distance = 250;
  for (const int width : {1250, 2000, 5000}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(fitted_view(v, plot, width, 1000).distance, 250);
  }
  View far = v;
  far.distance = 1000;
  EXPECT_EQ(fitted_view(far, plot, 1000, 1000).distance, 1000) << "already whole in the picture";
  const View portrait = fitted_view(v, plot, 500, 1000);
  EXPECT_GT(portrait.distance, 250 * 1.5);
  EXPECT_NEAR(portrait.near_plane / v.near_plane, portrait.distance / 250, 1e-3) << "near and far follow";
  // Every corner within the sides, the widest of them near them.
  Vec3 right, up;
  view_axes(portrait, right, up);
  const Vec3 eye = view_eye(portrait);
  const Vec3 forward = normalize(portrait.target - eye);
  double across = 0;
  for (int k = 0; k < 8; ++k) {
    const Vec3 c{k & 1 ? 50.f : -50.f, k & 2 ? 50.f : -50.f, k & 4 ? 50.f : -50.f};
    across = std::max(across, std::abs(static_cast<double>(dot(c - eye, right) / dot(c - eye, forward))));
  }
  const double half_width = std::tan(portrait.fov * 3.14159265358979 / 360) * 0.5;
  EXPECT_LT(across, half_width * 0.9);
  EXPECT_GT(across, half_width * 0.8);
  EXPECT_EQ(fitted_view(v, Bounds{}, 500, 1000).distance, 250) << "no plot, no fit";
}

}  // namespace
}  // namespace scenevu
