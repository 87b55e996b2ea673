// Object types and instances: sizes of the solids, placement through nested
// instances, and the guards against self-containing and exploding types.

#include <cmath>

#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using testing::load;
using testing::Loaded;

std::string inst(const std::string& kind, const char* xyz, const char* angles = "0 0 0") {
  std::string s = "<inst_obj name=\"n\" kind=\"" + kind + "\" ";
  s += testing::attrs("x y z", xyz);
  s += ' ';
  s += testing::attrs("xang yang zang", angles);
  return s + " />\n";
}

const char* const kBox =
    "<def_box kind=\"b\" length=\"6\" width=\"2\" height=\"4\" r=\"1\" g=\"0\" b=\"0\" transp=\"1\"/>\n";

const SolidRecord& only_solid(const Loaded& r) {
  EXPECT_EQ(r.draw.solid_groups.size(), 1u);
  EXPECT_EQ(r.draw.solid_groups[0].solids.size(), 1u);
  return r.draw.solid_groups[0].solids[0];
}

void expect_rows(const SolidRecord& s, const float (&want)[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(s.row[r][c], want[r][c], 1e-4) << r << "," << c;
}

TEST(ObjectTypes, BoxIsScaledByWidthHeightLengthAndPlacedThroughItsGroup) {
  auto r = load(std::string(kBox) + std::string("<def_obj kind=\"g\">\n") + inst("b", "1 2 3") + "</def_obj>\n" +
                inst("g", "10 0 0"));
  ASSERT_TRUE(r->ok) << r->error.message;
  const float want[3][4] = {{2, 0, 0, 11}, {0, 4, 0, 2}, {0, 0, 6, 3}};
  expect_rows(only_solid(*r), want);
  EXPECT_EQ(r->draw.solid_groups[0].nslices, 0);
  EXPECT_EQ(only_solid(*r).color, pack_color(1, 0, 0, 1));
}

TEST(ObjectTypes, RotationsApplyXThenYThenZ) {
  // yang = 90 turns +x to -z and +z to +x.
  auto r = load(std::string(kBox) + std::string("<def_obj kind=\"g\">\n") + inst("b", "1 2 3") + "</def_obj>\n" +
                inst("g", "10 0 0", "0 90 0"));
  ASSERT_TRUE(r->ok);
  const float want[3][4] = {{0, 0, 6, 13}, {0, 4, 0, 2}, {-2, 0, 0, -1}};
  expect_rows(only_solid(*r), want);
  // xang = 90 then zang = 90: +x goes to +y, +y to +z, +z to -y and then to +x.
  auto t = load(std::string(kBox) + inst("b", "0 0 0", "90 0 90"));
  ASSERT_TRUE(t->ok);
  const float turned[3][4] = {{0, 0, 6, 0}, {2, 0, 0, 0}, {0, 4, 0, 0}};
  expect_rows(only_solid(*t), turned);
}

TEST(ObjectTypes, CylinderSlicesAreWholeAndLimited) {
  struct Row {
    const char* nslices;
    int want;
  };
  for (Row row : {Row{"32", 32}, Row{"12.4", 12}, Row{"1", 3}, Row{"-7", 3}, Row{"100000", 256}}) {
    SCOPED_TRACE(row.nslices);
    auto r = load(std::string("<def_cylinder kind=\"c\" radius=\"-2\" nslices=\"") + row.nslices +
                  std::string("\" height=\"5\" r=\"0\" g=\"1\" b=\"0\" transp=\"1\"/>\n") + inst("c", "0 0 0"));
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->draw.solid_groups[0].nslices, row.want);
    const float want[3][4] = {{2, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 2, 0}};
    expect_rows(only_solid(*r), want);
  }
}

TEST(ObjectTypes, GroupContentIsDrawnOncePerInstanceWithItsMatrix) {
  std::string q = testing::quad("0 0 0", "1 0 0", "1 1 0", "0 1 0");
  auto r = load("<def_obj kind=\"g\">\n" + q + q + std::string("</def_obj>\n") + inst("g", "0 0 0") +
                inst("g", "5 0 0") + std::string("<bgfgstate state=\"F\"/>\n") + inst("g", "7 0 0"));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->scene.quads.size(), 2u) << "stored once";
  ASSERT_EQ(r->draw.batches.size(), 3u);
  EXPECT_EQ(r->draw.batches[1].model[0][3], 5);
  const Range& quads = r->draw.batches[1].records[kQuadRecords];
  EXPECT_EQ(quads.end - quads.begin, 2u);
  EXPECT_EQ(r->draw.batches[2].layer, kFrontLayer) << "placed in the foreground";
}

TEST(ObjectTypes, TypesMayBeUsedBeforeTheyAreDefined) {
  auto r = load(inst("b", "1 1 1") + kBox);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->draw.solid_groups.size(), 1u);
  EXPECT_EQ(r->scene.skipped.undefined_instances, 0u);
}

TEST(ObjectTypes, InstancesOfUndefinedTypesAreCountedWithTheFirst) {
  auto r = load(std::string("\n") + inst("ghost", "0 0 0") + inst("ghost", "0 0 0") + inst("spook", "0 0 0"));
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->scene.skipped.undefined_instances, 3u);
  EXPECT_EQ(r->scene.skipped.first_undefined_line, 2u);
  EXPECT_EQ(type_name(r->scene, r->scene.skipped.first_undefined_type), "ghost");
}

// Chains deeper than any call stack would hold.
TEST(ObjectTypes, DeepNestingNeitherOverflowsNorHidesACycle) {
  const int depth = 50000;
  std::string chain = kBox;
  for (int i = 0; i < depth; ++i) {
    std::string next = "b";
    if (i + 1 < depth) {
      next = 't';
      next += std::to_string(i + 1);
    }
    chain += "<def_obj kind=\"t";
    chain += std::to_string(i);
    chain += "\">";
    chain += inst(next, "1 0 0");
    chain += "</def_obj>\n";
  }
  auto r = load(chain + inst("t0", "0 0 0"));
  ASSERT_TRUE(r->ok) << r->error.message;
  EXPECT_NEAR(only_solid(*r).row[0][3], static_cast<float>(depth), 1e-2);

  std::string cyclic = chain;
  cyclic.replace(cyclic.rfind("kind=\"b\""), 8, "kind=\"t0\"");
  auto c = load(cyclic);
  ASSERT_FALSE(c->ok);
  EXPECT_NE(c->error.message.find("contains itself"), std::string::npos);
}

TEST(ObjectTypes, ExplodingNestingIsAnErrorNotAHang) {
  // Each level places the next twice: 2^40 boxes.
  std::string text = kBox;
  for (int i = 0; i < 40; ++i) {
    std::string next = i + 1 < 40 ? std::string("t") + std::to_string(i + 1) : "b";
    text += std::string("<def_obj kind=\"t") + std::to_string(i) + std::string("\">") + inst(next, "0 0 0") +
            inst(next, "1 0 0") + "</def_obj>\n";
  }
  auto r = load(text + inst("t0", "0 0 0"));
  ASSERT_FALSE(r->ok);
  EXPECT_NE(r->error.message.find("more than"), std::string::npos) << r->error.message;
}

}  // namespace
}  // namespace scenevu
