// The box around what the scene draws.

#include "scenevu/bounds.h"

#include <cmath>
#include <cstdint>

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

// The box of many records, taken in stretches on several cores, is the box
// of their points added one by one: holes (NaN) left out, a coordinate
// that whole stretches lack (y only in the second half, z in a few
// records), the extremes anywhere.
TEST(Bounds, ManyRecordsGiveTheBoxOfTheirPoints) {
  Scene scene;
  DrawList draw;
  constexpr std::uint32_t kLines = 400000;
  const float nan = std::nanf("");
  Bounds want;
  for (std::uint32_t i = 0; i < kLines; ++i) {
    LineRecord& l = scene.lines.push_back();
    l = LineRecord{};
    l.ax = 1 + static_cast<float>(i % 1000) * 1e-3f;
    l.bx = i == kLines / 3 ? -7.0f : i == kLines - 2 ? 9.0f : l.ax;
    l.ay = l.by = i < kLines / 2 ? nan : -static_cast<float>(i % 77);
    l.az = l.bz = i % 5000 == 17 ? static_cast<float>(i) * 1e-3f : nan;
    want.add({l.ax, l.ay, l.az});
    want.add({l.bx, l.by, l.bz});
  }
  Batch b{};
  b.layer = kBackLayer;
  for (int k = 0; k < 3; ++k) b.model[k][k] = 1;
  b.records[kLineRecords] = Range{0, kLines};
  draw.batches.push_back(b);
  const Bounds got = scene_bounds(scene, draw);
  EXPECT_EQ(got.lo.x, -7.0f);
  EXPECT_EQ(got.hi.x, 9.0f);
  EXPECT_EQ(got.lo.y, want.lo.y);
  EXPECT_EQ(got.hi.y, want.hi.y);
  EXPECT_EQ(got.lo.z, want.lo.z);
  EXPECT_EQ(got.hi.z, want.hi.z);
  EXPECT_EQ(got.lo.y, -76.0f);
  EXPECT_EQ(got.hi.z, static_cast<float>(kLines - 5000 + 17) * 1e-3f);
}

}  // namespace
}  // namespace scenevu
