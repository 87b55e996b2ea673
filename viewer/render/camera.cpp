// Vector and matrix helpers, the orbit view built from the file's camera,
// and the projections of the scene and of the foreground frame.

#include <algorithm>
#include <cmath>

#include "viewer/viewer.h"

namespace scenevu {

namespace {
// Holds the vector and matrix arithmetic and the life of an orbit view. view_from_camera turns a
// file's camera into a View; orbit, zoom and pan then change that View in place, and
// view_projection makes the matrix for drawing from it. Angles are kept in degrees and converted
// to radians only for the trigonometric calls. The eye is not stored but derived from target,
// angles and distance by view_eye, so a change to any of these moves it.
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }
}  // namespace

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of length zero comes back unchanged instead of being divided by zero, so callers can't
// count on a unit result.
Vec3 normalize(Vec3 a) {
  float n = std::sqrt(dot(a, a));
  return n > 0 ? a * (1.0f / n) : a;
}

// Element (row, column) sits at m[column * 4 + row]. The result applies b first and then a, so the
// order of the arguments matters.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

// Angles are in degrees about x, y and z, applied in that order. The 3x4 result is indexed row
// first, unlike Mat4, with the position in column 3. Angles (0, 0, 90) turn (1, 0, 0) into (0, 1,
// 0).
void rotation_translation(const float angles[3], const float position[3], float out[3][4]) {
  double cx = std::cos(radians(angles[0])), sx = std::sin(radians(angles[0]));
  double cy = std::cos(radians(angles[1])), sy = std::sin(radians(angles[1]));
  double cz = std::cos(radians(angles[2])), sz = std::sin(radians(angles[2]));
  // Rz * Ry * Rx
  double m[3][3] = {
      {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
      {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
      {-sy, cy * sx, cy * cx},
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = static_cast<float>(m[r][c]);
    out[r][3] = position[r];
  }
}

// Treats both matrices as having a fourth row 0 0 0 1, which is why a's translation is added in
// column 3 only. out must be neither a nor b, because entries are written while others are still
// to be read.
void affine_multiply(const float a[3][4], const float b[3][4], float out[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = c == 3 ? a[r][3] : 0.0f;
      for (int k = 0; k < 3; ++k) s += a[r][k] * b[k][c];
      out[r][c] = s;
    }
}

Vec3 affine_apply(const float m[3][4], Vec3 p) {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

View view_from_camera(const Camera& camera) {
  View v;
  v.target = {camera.pointat[0], camera.pointat[1], camera.pointat[2]};
  Vec3 eye{camera.position[0], camera.position[1], camera.position[2]};
  Vec3 d = eye - v.target;
  double len = std::sqrt(static_cast<double>(dot(d, d)));
  if (!(len > 0)) {
    // Eye on the target: look from +z at a distance that shows the near plane.
    d = {0, 0, 1};
    len = 2.0 * camera.near_plane;
  }
  v.distance = len;
  // The inverse of view_eye. An eye at (3, 4, 0) from the target gives distance 5, azimuth 90 and
  // elevation about 53.1. The clamp tilts a camera that looks straight down to 89.5 degrees.
  v.azimuth = degrees(std::atan2(d.x, d.z));
  double horizontal = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.z) * d.z);
  v.elevation = std::clamp(degrees(std::atan2(d.y, horizontal)), -kMaxElevation, kMaxElevation);
  v.fov = camera.fov;
  v.near_plane = camera.near_plane;
  v.far_plane = camera.far_plane;
  return v;
}

Vec3 view_eye(const View& v) {
  double az = radians(v.azimuth), el = radians(v.elevation);
  double ce = std::cos(el);
  Vec3 dir{static_cast<float>(ce * std::sin(az)), static_cast<float>(std::sin(el)),
           static_cast<float>(ce * std::cos(az))};
  return v.target + dir * static_cast<float>(v.distance);
}

void view_axes(const View& v, Vec3& right, Vec3& up) {
  Vec3 forward = normalize(v.target - view_eye(v));
  // The cross product with the world's y axis vanishes when the view is vertical; the limit
  // kMaxElevation in orbit and view_from_camera keeps away from that. up needs no normalizing,
  // being the product of two perpendicular unit vectors.
  right = normalize(cross(forward, Vec3{0, 1, 0}));
  up = cross(right, forward);
}

Mat4 view_projection(const View& v, int width, int height) {
  Vec3 eye = view_eye(v);
  Vec3 right, up;
  view_axes(v, right, up);
  Vec3 back = normalize(eye - v.target);
  Mat4 view{};
  view.m[0] = right.x;
  view.m[4] = right.y;
  view.m[8] = right.z;
  view.m[1] = up.x;
  view.m[5] = up.y;
  view.m[9] = up.z;
  // The third row points from the target back to the eye, so what lies in front of the eye has
  // negative z, as the projection below expects.
  view.m[2] = back.x;
  view.m[6] = back.y;
  view.m[10] = back.z;
  // Brings the eye to the origin: the translation is the eye expressed in the camera's own axes,
  // negated.
  view.m[12] = -dot(right, eye);
  view.m[13] = -dot(up, eye);
  view.m[14] = -dot(back, eye);
  view.m[15] = 1;
  double aspect = static_cast<double>(width) / std::max(height, 1);
  double f = 1.0 / std::tan(radians(v.fov) / 2);
  double n = v.near_plane, fa = v.far_plane;
  Mat4 proj{};
  proj.m[0] = static_cast<float>(f / aspect);
  proj.m[5] = static_cast<float>(f);
  proj.m[10] = static_cast<float>((fa + n) / (n - fa));
  // Puts -z into w, so the division by w gives the perspective. Together with m[10] and m[14] it
  // maps the near plane to depth -1 and the far plane to 1.
  proj.m[11] = -1;
  proj.m[14] = static_cast<float>(2 * fa * n / (n - fa));
  return multiply(proj, view);
}

Mat4 frame_projection(int width, int height) {
  // x 0..100 to -1..1; y from kFrameTop down by 100 * height / width.
  double span_y = 100.0 * height / std::max(width, 1);
  // For a window of 1000 x 800 the span is 80, so y runs from 4 at the top to -76 at the bottom;
  // m[5] is then 0.025 and m[13] 0.9, which sends these to 1 and -1.
  double top = kFrameTop, bottom = kFrameTop - span_y;
  Mat4 m{};
  m.m[0] = 2.0f / 100.0f;
  m.m[12] = -1.0f;
  m.m[5] = static_cast<float>(2.0 / (top - bottom));
  m.m[13] = static_cast<float>(-(top + bottom) / (top - bottom));
  m.m[10] = -1.0f / 1000.0f;  // z from -1000 to 1000, nearer for larger z
  m.m[15] = 1.0f;
  return m;
}

void orbit(View& v, double d_azimuth, double d_elevation) {
  // Azimuth wraps, so 350 + 20 becomes 10, and fmod keeps the sign of a negative angle. Elevation
  // stops at its limit instead of passing over the pole.
  v.azimuth = std::fmod(v.azimuth + d_azimuth, 360.0);
  v.elevation = std::clamp(v.elevation + d_elevation, -kMaxElevation, kMaxElevation);
}

void zoom(View& v, double factor) {
  factor = std::clamp(factor, 1e-3, 1e3);
  double d = std::clamp(v.distance * factor, 1e-3, 1e7);
  // The factor is taken again from the clamped distance so that near and far scale by what really
  // happened: from 9e6, a factor of 2 stops at 1e7 and the planes grow by about 1.11. The distance
  // must not be zero here.
  factor = d / v.distance;
  v.distance = d;
  v.near_plane = static_cast<float>(v.near_plane * factor);
  v.far_plane = static_cast<float>(v.far_plane * factor);
}

void pan(View& v, double dx, double dy, int height_px) {
  Vec3 right, up;
  view_axes(v, right, up);
  // World units per pixel at the target's depth: with fov 90, distance 100 and 200 pixels of
  // height it is 1. Positive dx moves the target left and positive dy moves it up, so the scene
  // shifts right and down in the picture.
  double units = 2.0 * v.distance * std::tan(radians(v.fov) / 2) / std::max(height_px, 1);
  v.target = v.target - right * static_cast<float>(dx * units) + up * static_cast<float>(dy * units);
}

}  // namespace scenevu
