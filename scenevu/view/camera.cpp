// The 4x4 matrix product, the orbit view built from the file's camera,
// and the projections of the scene and of the foreground frame.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "scenevu/bounds.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"
#include "scenevu/view.h"

namespace scenevu {

namespace {
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }
}  // namespace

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
  view.m[2] = back.x;
  view.m[6] = back.y;
  view.m[10] = back.z;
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
  proj.m[11] = -1;
  proj.m[14] = static_cast<float>(2 * fa * n / (n - fa));
  return multiply(proj, view);
}

Mat4 frame_projection(int width, int height) {
  // x 0..100 to -1..1; y from kFrameTop down by 100 * height / width.
  double span_y = 100.0 * height / std::max(width, 1);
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
  v.azimuth = std::fmod(v.azimuth + d_azimuth, 360.0);
  v.elevation = std::clamp(v.elevation + d_elevation, -kMaxElevation, kMaxElevation);
}

void zoom(View& v, double factor) {
  factor = std::clamp(factor, 1e-3, 1e3);
  double d = std::clamp(v.distance * factor, 1e-3, 1e7);
  factor = d / v.distance;
  v.distance = d;
  v.near_plane = static_cast<float>(v.near_plane * factor);
  v.far_plane = static_cast<float>(v.far_plane * factor);
}

namespace {

// Share of the window height under which the ball around the plot may not
// shrink; the box inside it then still spans about a tenth of the window.
constexpr double kSmallestPlot = 0.17;

// The distances from the target, along the eye's direction, at which the eye
// leaves the plot's box (the box widened a little, so that the near plane
// does not cut into it either) and at which the plot has shrunk to
// kSmallestPlot of the window.
void zoom_limits(const View& v, const Bounds& plot, double& lo, double& hi) {
  lo = 0;
  hi = 1e30;
  if (plot.empty()) return;
  Vec3 dir = normalize(view_eye(v) - v.target);
  Vec3 size = plot.hi - plot.lo;
  double radius = 0.5 * std::sqrt(static_cast<double>(dot(size, size)));
  if (!(radius > 0)) radius = 1;
  double margin = 0.05 * radius;
  // Slabs: where target + dir * t lies inside the widened box.
  double t_in = -1e30, t_out = 1e30;
  const float o[3] = {v.target.x, v.target.y, v.target.z}, d[3] = {dir.x, dir.y, dir.z};
  const float a[3] = {plot.lo.x, plot.lo.y, plot.lo.z}, b[3] = {plot.hi.x, plot.hi.y, plot.hi.z};
  for (int k = 0; k < 3; ++k) {
    double low = a[k] - margin, high = b[k] + margin;
    if (std::abs(d[k]) < 1e-12) {
      if (o[k] < low || o[k] > high) t_out = -1e30;
      continue;
    }
    double t1 = (low - o[k]) / d[k], t2 = (high - o[k]) / d[k];
    t_in = std::max(t_in, std::min(t1, t2));
    t_out = std::min(t_out, std::max(t1, t2));
  }
  // Only a box the eye would cross on its way in holds it back.
  if (t_in <= t_out && t_out > 0 && v.distance >= t_in) lo = t_out;
  // Far: the eye at the distance from the box's centre at which the ball
  // around the box fills kSmallestPlot of the view's height.
  Vec3 centre = (plot.lo + plot.hi) * 0.5f;
  double reach = radius / (kSmallestPlot * std::tan(radians(v.fov) / 2));
  Vec3 off = v.target - centre;
  double half_b = dot(dir, off), c = dot(off, off) - reach * reach;
  double disc = half_b * half_b - c;
  hi = disc > 0 ? -half_b + std::sqrt(disc) : v.distance;
}

}  // namespace

void zoom_within(View& v, double factor, const Bounds& plot) {
  double lo = 0, hi = 0;
  zoom_limits(v, plot, lo, hi);
  double d = v.distance * factor;
  if (factor < 1) d = std::max(d, std::min(v.distance, lo));
  if (factor > 1) d = std::min(d, std::max(v.distance, hi));
  if (d != v.distance) zoom(v, d / v.distance);
}

void pan_within(View& v, double dx, double dy, int height_px, const Bounds& plot) {
  Vec3 before = v.target;
  pan(v, dx, dy, height_px);
  if (plot.empty()) return;
  Vec3 margin = (plot.hi - plot.lo) * 0.5f;
  Vec3 lo = plot.lo - margin, hi = plot.hi + margin;
  // How far a coordinate lies outside [low, high].
  auto outside = [](float x, float low, float high) { return std::max({low - x, x - high, 0.0f}); };
  float* now[3] = {&v.target.x, &v.target.y, &v.target.z};
  const float was[3] = {before.x, before.y, before.z}, low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
  for (int k = 0; k < 3; ++k)
    if (outside(*now[k], low[k], high[k]) > outside(was[k], low[k], high[k])) *now[k] = was[k];
}

namespace {

// x without a needless ".0" or trailing zeros, and "0" for -0.
std::string trimmed(const char* format, double x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, x + 0.0);
  std::string t = buf;
  if (t.find('.') != std::string::npos && t.find('e') == std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t == "-0" ? std::string("0") : t;
}

}  // namespace

std::string view_value(const View& v) {
  // Azimuth in (-180, 180]; the angles to a ten-thousandth of a degree, the
  // distance and the point to the precision they are held in.
  double az = std::remainder(v.azimuth, 360.0);
  if (az <= -180) az += 360;
  auto angle = [](double x) { return trimmed("%.4f", std::round(x * 1e4) / 1e4); };
  auto length = [](double x) { return trimmed("%.9g", x); };
  return angle(az) + "," + angle(v.elevation) + "," + length(v.distance) + "," + length(v.target.x) + "," +
         length(v.target.y) + "," + length(v.target.z);
}

std::string view_argument(const View& v) { return "--view " + view_value(v); }

void set_distance(View& v, double distance) {
  if (distance > 0 && v.distance > 0) zoom(v, distance / v.distance);
}

namespace {

// The share of the picture's half width and half height within which a
// fitted view puts the plot's box: room for the tick labels around it.
constexpr double kFitMargin = 0.85;

// The distance from the target at which every corner of the box stands
// inside kFitMargin of the picture of the given shape (width over height),
// the view's direction kept: across within tan(fov / 2) * aspect, up within
// tan(fov / 2), both at the corner's depth.
double fitting_distance(const View& v, const Bounds& plot, double aspect) {
  Vec3 right, up;
  view_axes(v, right, up);
  const Vec3 back = normalize(view_eye(v) - v.target);
  const double tan_up = kFitMargin * std::tan(radians(v.fov) / 2), tan_across = tan_up * aspect;
  double d = 0;
  for (int k = 0; k < 8; ++k) {
    const Vec3 corner{k & 1 ? plot.hi.x : plot.lo.x, k & 2 ? plot.hi.y : plot.lo.y, k & 4 ? plot.hi.z : plot.lo.z};
    const Vec3 r = corner - v.target;
    const double toward = dot(r, back);
    d = std::max({d, toward + std::abs(static_cast<double>(dot(r, right))) / tan_across,
                  toward + std::abs(static_cast<double>(dot(r, up))) / tan_up});
  }
  return d;
}

}  // namespace

View fitted_view(const View& v, const Bounds& plot, int width, int height) {
  const double aspect = static_cast<double>(width) / std::max(height, 1);
  if (plot.empty() || !(aspect < kFramedAspect)) return v;
  View fitted = v;
  const double needed = fitting_distance(v, plot, aspect);
  if (needed > v.distance) set_distance(fitted, needed);
  return fitted;
}

void pan(View& v, double dx, double dy, int height_px) {
  Vec3 right, up;
  view_axes(v, right, up);
  double units = 2.0 * v.distance * std::tan(radians(v.fov) / 2) / std::max(height_px, 1);
  v.target = v.target - right * static_cast<float>(dx * units) + up * static_cast<float>(dy * units);
}

}  // namespace scenevu
