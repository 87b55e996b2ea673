// The unit meshes of boxes and cylinders, face by face: the renderer draws
// with them, the exports write them.

#include <cmath>
#include <cstdio>

#include "scenevu/model/solid_mesh.h"
#include "scenevu/scene.h"
#include "scenevu/vec.h"

namespace scenevu {

SolidMesh solid_mesh(int nslices) {
  SolidMesh m;
  auto begin_face = [&] { m.face_begin.push_back(static_cast<std::uint32_t>(m.corners.size())); };
  if (nslices == 0) {
    // Normal axis, sign, and the two in-face axes u, v with u x v = normal.
    struct Face {
      int n;
      float sign;
      int u, v;
    };
    const Face faces[6] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
    const float corner_uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Face& f : faces) {
      begin_face();
      for (const auto& uv : corner_uv) {
        float p[3] = {0, 0, 0};
        p[f.n] = 0.5f * f.sign;
        p[f.u] = 0.5f * uv[0];
        p[f.v] = 0.5f * uv[1];
        m.corners.push_back(Vec3{p[0], p[1], p[2]});
      }
    }
  } else {
    const double two_pi = 6.28318530717958647692;
    auto on_circle = [&](int slice, float y) {
      double a = two_pi * slice / nslices;
      return Vec3{static_cast<float>(std::sin(a)), y, static_cast<float>(std::cos(a))};
    };
    for (int s = 0; s < nslices; ++s) {
      begin_face();
      for (Vec3 p : {on_circle(s, -0.5f), on_circle(s + 1, -0.5f), on_circle(s + 1, 0.5f), on_circle(s, 0.5f)})
        m.corners.push_back(p);
    }
    begin_face();  // the top, counter-clockwise seen from above
    for (int s = 0; s < nslices; ++s) m.corners.push_back(on_circle(s, 0.5f));
    begin_face();  // the bottom, counter-clockwise seen from below
    for (int s = nslices; s > 0; --s) m.corners.push_back(on_circle(s, -0.5f));
  }
  begin_face();
  return m;
}

std::string box_table_glsl() {
  const SolidMesh box = solid_mesh(0);
  std::string s = "const vec3 kBox[36] = vec3[36](";
  for (std::size_t f = 0; f + 1 < box.face_begin.size(); ++f)
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
      const Vec3 p = box.corners[box.face_begin[f] + k];
      char buf[64];
      std::snprintf(buf, sizeof buf, "%svec3(%g, %g, %g)", s.back() == '(' ? "" : ", ", p.x, p.y, p.z);
      s += buf;
    }
  return s + ");\n";
}

}  // namespace scenevu
