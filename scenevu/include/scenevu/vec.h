// Vectors and the placement of instances (transform.cpp).
#pragma once

namespace scenevu {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, float s);
float dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalize(Vec3 a);

// The affine 3x4 rotation Rz(zang) * Ry(yang) * Rx(xang), angles in degrees,
// right-handed, followed by a translation.
void rotation_translation(const float angles[3], const float position[3], float out[3][4]);
// out = a * b for affine 3x4 matrices (out may alias neither).
void affine_multiply(const float a[3][4], const float b[3][4], float out[3][4]);
Vec3 affine_apply(const float m[3][4], Vec3 p);

}  // namespace scenevu
