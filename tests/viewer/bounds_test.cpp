// The box around what the scene draws.

#include "scenevu/bounds.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

TEST(Bounds, InstancesPlacedAndTheForegroundLeftOut) {
  const std::string scene =
      "<def_obj kind=\"post\">\n"
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"0\" y2=\"10\" z2=\"0\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" "
      "thick=\"1\"/>\n"
      "</def_obj>\n"
      "<inst_obj kind=\"post\" x=\"5\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n"
      "<inst_obj kind=\"post\" x=\"-5\" y=\"0\" z=\"-3\" xang=\"90\" yang=\"0\" zang=\"0\"/>\n"
      "<def_box kind=\"b\" length=\"2\" width=\"2\" height=\"4\" r=\"1\" g=\"0\" b=\"0\" transp=\"1\"/>\n"
      "<inst_obj kind=\"b\" x=\"0\" y=\"-10\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n"
      "<bgfgstate state=\"F\"/>\n"
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"500\" y2=\"500\" z2=\"500\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" "
      "b=\"0\" thick=\"1\"/>\n";
  auto r = testing::load(scene);
  ASSERT_TRUE(r->ok) << r->error.message;
  Bounds b = scene_bounds(r->scene, r->draw);
  ASSERT_FALSE(b.empty());
  // The second post lies along +z from (-5, 0, -3); the box spans y -12..-8.
  EXPECT_NEAR(b.lo.x, -5, 1e-4);
  EXPECT_NEAR(b.hi.x, 5, 1e-4);
  EXPECT_NEAR(b.lo.y, -12, 1e-4);
  EXPECT_NEAR(b.hi.y, 10, 1e-4);
  EXPECT_NEAR(b.lo.z, -3, 1e-4);
  EXPECT_NEAR(b.hi.z, 7, 1e-4);
  EXPECT_FALSE(scene_is_empty(r->scene));
  EXPECT_TRUE(scene_is_empty(testing::load("")->scene));
  EXPECT_TRUE(scene_is_empty(testing::load("<!-- nothing -->\n<sphere/>\n")->scene));
  EXPECT_FALSE(scene_is_empty(testing::load("<bgcolor r=\"0\" g=\"0\" b=\"0.2\"/>\n")->scene));
}

}  // namespace
}  // namespace scenevu
