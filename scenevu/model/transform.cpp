// Vectors and the affine 3x4 matrices that place instances (and texts) in
// the world.

#include <cmath>

#include "scenevu/vec.h"

namespace scenevu {

namespace {
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
}  // namespace

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector whose squared length comes out as zero is returned as it is, so the result is not unit
// length for every input.
Vec3 normalize(Vec3 a) {
  float n = std::sqrt(dot(a, a));
  return n > 0 ? a * (1.0f / n) : a;
}

// Angles are in degrees about x, y and z; a column vector is turned about x first, then y, then z,
// and moved last. With angles {0, 0, 90} the point (1, 0, 0) goes to (0, 1, 0) plus position.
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

// The product applies b first, then a. out must not be a or b: its cells are written while later
// ones still read both.
void affine_multiply(const float a[3][4], const float b[3][4], float out[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // The unstored bottom row counts as 0 0 0 1, so only column 3 takes in a's own translation.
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

}  // namespace scenevu
