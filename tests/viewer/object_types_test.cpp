// Object types and instances: sizes of the solids, placement through nested
// instances, and the guards against self-containing and exploding types and
// against scenes that expand to more than the memory can hold.

#include <cmath>
#include <limits>

#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using testing::load;
using testing::Loaded;
using testing::nested_scene;
using testing::text_element;

// The pieces are added one at a time, and the angles default to no rotation, so a test that only
// moves an object passes just the kind and the position.
std::string inst(const std::string& kind, const char* xyz, const char* angles = "0 0 0") {
  std::string s = "<inst_obj name=\"n\" kind=\"" + kind + "\" ";
  s += testing::attrs("x y z", xyz);
  s += ' ';
  s += testing::attrs("xang yang zang", angles);
  return s + " />\n";
}

// The three sizes differ, so a test that reads the matrix can tell which one landed on which axis:
// 2, 4 and 6 cannot be swapped unseen.
const char* const kBox =
    "<def_box kind=\"b\" length=\"6\" width=\"2\" height=\"4\" r=\"1\" g=\"0\" b=\"0\" transp=\"1\"/>\n";

// The result is a reference into r.draw, so the Loaded must outlive it. The checks are EXPECTs
// because an ASSERT cannot be used in a function that returns a value.
const SolidRecord& only_solid(const Loaded& r) {
  EXPECT_EQ(r.draw.solid_groups.size(), 1u);
  EXPECT_EQ(r.draw.solid_groups[0].solids.size(), 1u);
  return r.draw.solid_groups[0].solids[0];
}

// The array reference fixes the shape at 3 x 4 at compile time. The tolerance absorbs the rounding
// that rotations by 90 degrees leave where an exact 0 is wanted.
void expect_rows(const SolidRecord& s, const float (&want)[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(s.row[r][c], want[r][c], 1e-4) << r << "," << c;
}

TEST(ObjectTypes, BoxIsScaledByWidthHeightLengthAndPlacedThroughItsGroup) {
  auto r = load(std::string(kBox) + std::string("<def_obj kind=\"g\">\n") + inst("b", "1 2 3") + "</def_obj>\n" +
                inst("g", "10 0 0"));
  ASSERT_TRUE(r->ok) << r->error.message;
  // Each column is one scaled axis: width 2 on x, height 4 on y, length 6 on z. The last column is
  // the position, with the group's offset added to the box's: 10 + 1 = 11, then 2 and 3.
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
  // The group's turn also moves the box inside it: (1, 2, 3) becomes (3, 2, -1), and adding 10 to
  // x gives 13, 2, -1. The width 2 now lies along -z and the length 6 along +x.
  const float want[3][4] = {{0, 0, 6, 13}, {0, 4, 0, 2}, {-2, 0, 0, -1}};
  expect_rows(only_solid(*r), want);
  // xang = 90 then zang = 90: +x goes to +y, +y to +z, +z to -y and then to +x.
  auto t = load(std::string(kBox) + inst("b", "0 0 0", "90 0 90"));
  ASSERT_TRUE(t->ok);
  // The order shows in the first column: x before z takes the width 2 to +y, while z before x
  // would take it to +z.
  const float turned[3][4] = {{0, 0, 6, 0}, {2, 0, 0, 0}, {0, 4, 0, 0}};
  expect_rows(only_solid(*t), turned);
}

TEST(ObjectTypes, CylinderSlicesAreWholeAndLimited) {
  struct Row {
    const char* nslices;
    int want;
  };
  // Below the range the count is raised to 3, above it lowered to 256. 12.4 gives 12 whether it is
  // rounded or cut, so this row does not settle which.
  for (Row row : {Row{"32", 32}, Row{"12.4", 12}, Row{"1", 3}, Row{"-7", 3}, Row{"100000", 256}}) {
    SCOPED_TRACE(row.nslices);
    auto r = load(std::string("<def_cylinder kind=\"c\" radius=\"-2\" nslices=\"") + row.nslices +
                  std::string("\" height=\"5\" r=\"0\" g=\"1\" b=\"0\" transp=\"1\"/>\n") + inst("c", "0 0 0"));
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->draw.solid_groups[0].nslices, row.want);
    // The radius -2 counts by its size alone and scales x and z by 2, while the height 5 goes on
    // y.
    const float want[3][4] = {{2, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 2, 0}};
    expect_rows(only_solid(*r), want);
  }
}

TEST(ObjectTypes, GroupContentIsDrawnOncePerInstanceWithItsMatrix) {
  std::string q = testing::quad("0 0 0", "1 0 0", "1 1 0", "0 1 0");
  // The foreground state is set between the second and the third instance, outside the group, so
  // it can reach the quads only through the place where the instance stands.
  auto r = load("<def_obj kind=\"g\">\n" + q + q + std::string("</def_obj>\n") + inst("g", "0 0 0") +
                inst("g", "5 0 0") + std::string("<bgfgstate state=\"F\"/>\n") + inst("g", "7 0 0"));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->scene.quads.size(), 2u) << "stored once";
  ASSERT_EQ(r->draw.batches.size(), 3u);
  EXPECT_EQ(r->draw.batches[1].model[0][3], 5);
  // The batch holds no quads of its own, only a range with an exclusive end into the records
  // stored once. Both quads of the group fall in that one range.
  const Range& quads = r->draw.batches[1].records[kQuadRecords];
  EXPECT_EQ(quads.end - quads.begin, 2u);
  EXPECT_EQ(r->draw.batches[2].layer, kFrontLayer) << "placed in the foreground";
}

TEST(ObjectTypes, TypesMayBeUsedBeforeTheyAreDefined) {
  // The box is defined after its only instance, so a kind that is unknown when the instance is
  // read must not be counted as undefined yet.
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
  // Type t0 holds t1, t1 holds t2 and so on, each 1 further along x; the last, t49999, holds the
  // box.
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
  // The 50000 steps of 1 add up to x = 50000, so a level that is lost or placed twice would show
  // here.
  EXPECT_NEAR(only_solid(*r).row[0][3], static_cast<float>(depth), 1e-2);

  std::string cyclic = chain;
  // The search runs from the end because the first match is the definition of the box itself. The
  // last one is the instance inside t49999, which now leads back to t0. The 8 is the length of the
  // replaced text.
  cyclic.replace(cyclic.rfind("kind=\"b\""), 8, "kind=\"t0\"");
  // No instance outside the definitions places t0 here, so the cycle has to be found from the
  // types alone.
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
  // Only the words shared by the two limit messages are checked, so either limit, on placed
  // objects or on records, may be the one that stops the load.
  EXPECT_NE(r->error.message.find("more than"), std::string::npos) << r->error.message;
}

// Parsed only: the texts are not laid out, as when the load checks them.
std::unique_ptr<Loaded> parse_only(const std::string& text) {
  auto r = std::make_unique<Loaded>();
  r->ok = parse_scene_buffer(text, r->scene, r->error);
  return r;
}

TEST(ObjectTypes, TextRecordCountsAreTheRecordsTheLayoutMakes) {
  ASSERT_NE(text_font(), nullptr) << "the hershey-fonts-data package is needed";
  std::string text;
  // Besides plain letters there are a two-byte UTF-8 character, stray continuation bytes and a
  // tab, since the count must treat odd input just as the layout does. Each content comes twice,
  // the second time facing the camera.
  for (const char* content : {"AB", "x\xc3\xa9y", "\x80\x80 stray", "tab\there", "!~ @", "W"})
    text += text_element(content) + text_element(content, " face=\"camera\"");
  text +=
      "<text x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"1\" g=\"1\" b=\"1\" "
      "scale=\"1\" thickness=\"3\">thick</text>\n";
  auto r = parse_only(text);
  ASSERT_TRUE(r->ok) << r->error.message;
  const std::vector<std::uint64_t> counts = text_record_counts(r->scene);
  ASSERT_EQ(counts.size(), r->scene.texts.size());
  std::vector<float> scratch;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // Both lists start empty for each text, so their sizes are that text's own records. Their sum
    // is compared because the layout may fill either list.
    std::vector<LineRecord> lines;
    std::vector<StrokeRecord> strokes;
    const TextRecord& t = r->scene.texts[i];
    layout_text_record(*text_font(), text_content(r->scene, t), t, scratch, lines, strokes);
    EXPECT_EQ(counts[i], lines.size() + strokes.size()) << text_content(r->scene, t);
  }
  layout_texts(r->scene);
  EXPECT_TRUE(text_record_counts(r->scene).empty()) << "laid out: the strokes are among the records";
}

// Every placement counts its records, 8 for each draw batch and its texts'
// strokes: the limit is exact, before the texts are laid out and after.
TEST(ObjectTypes, ExpansionCountsEveryPlacedRecordUpToTheLimit) {
  const std::string quad = testing::square("0", "0", "1", "1");
  const std::string line =
      "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"1\" r=\"0\" g=\"0\" "
      "b=\"0\" thick=\"2\"/>\n";
  // t0: 2 quads, a line, the text and a box; placed 3 x 3 times.
  const std::string text = std::string(kBox) +
                           nested_scene(quad + quad + line + text_element("AB") + inst("b", "0 0 0"), 2, 3);
  auto r = parse_only(text);
  ASSERT_TRUE(r->ok) << r->error.message;
  const std::vector<std::uint64_t> counts = text_record_counts(r->scene);
  ASSERT_EQ(counts.size(), 1u);
  // Each of the 9 placements has 2 quads, 1 line, the strokes, 8 for its batch and 1 box. The
  // placed objects are 1 at the top, 3, then 9 at the inner levels, and 9 boxes.
  const std::uint64_t records = 9 * (2 + 1 + counts[0] + 8 + 1), placed = 1 + 3 + 9 + 9;
  LoadError error;
  EXPECT_TRUE(check_expansion(r->scene, error, counts, {placed, records})) << error.message;
  EXPECT_FALSE(check_expansion(r->scene, error, counts, {placed, records - 1}));
  EXPECT_EQ(error.message, "the scene expands to more than " + std::to_string(records - 1) +
                               " records once its instances are placed (quads, lines, text strokes, solids and "
                               "draw batches)");
  // The record limit is back at its exact value, so only the limit on placed objects can fail, and
  // the message must name that one.
  EXPECT_FALSE(check_expansion(r->scene, error, counts, {placed - 1, records}));
  EXPECT_EQ(error.message, "the instances expand to more than " + std::to_string(placed - 1) + " placed objects");
  layout_texts(r->scene);
  // The strokes are among the records after the layout, so the counts are left out; passing them
  // again would count the strokes twice. The totals must not change.
  EXPECT_TRUE(check_expansion(r->scene, error, {}, {placed, records})) << error.message;
  EXPECT_FALSE(check_expansion(r->scene, error, {}, {placed, records - 1}));
}

// Counts that would wrap around 2^64 saturate instead: 64 levels that each
// place the next twice make 2^64 placements of 9 records (0 modulo 2^64).
TEST(ObjectTypes, ExpansionCountsDoNotOverflow) {
  const std::string quad = testing::square("0", "0", "1", "1");
  auto r = parse_only(nested_scene(quad, 64, 2));
  ASSERT_TRUE(r->ok) << r->error.message;
  LoadError error;
  // No 64-bit count can exceed this value, so using it for one limit switches that limit off and
  // leaves the other to give the message.
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  EXPECT_FALSE(check_expansion(r->scene, error, {}, {most, 1000}));
  EXPECT_NE(error.message.find("more than 1000 records"), std::string::npos) << error.message;
  EXPECT_FALSE(check_expansion(r->scene, error, {}, {1000, most}));
  EXPECT_NE(error.message.find("more than 1000 placed"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace scenevu
