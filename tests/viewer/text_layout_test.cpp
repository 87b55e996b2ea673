// The scene's texts laid out into strokes and lines.

#include <cstring>

#include "scenevu/paged_array.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/stroke_font.h"
#include "scenevu/text_layout.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

// The parser records texts; their layout puts each text's lines where the
// text stood among the lines of the file and widens the segments to match,
// so records and draw batches are as if the lines had been read in place.
TEST(TextLayout, LinesGoWhereTheTextStoodAndSegmentsTakeThemIn) {
  auto line = [](int x, int thick) {
    return "<drawline x1=\"" + std::to_string(x) +
           "\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"9e9\" r=\"1\" g=\"0\" b=\"0\" "
           "thick=\"" +
           std::to_string(thick) + "\"/>\n";
  };
  auto text = [](const char* content, int thickness, const char* face) {
    return std::string(
               "<text name=\"t\" x=\"1\" y=\"2\" z=\"3\" xang=\"10\" yang=\"20\" zang=\"30\" r=\"0\" "
               "g=\"0\" b=\"1\" scale=\"0.5\" thickness=\"") +
           std::to_string(thickness) + "\"" + face + "> " + content + " </text>\n";
  };
  const std::string scene = line(1, 1) + text("T1", 1, "") + line(2, 1) + "<def_obj kind=\"g\">\n" + line(3, 1) +
                            text("T2", 1, " face=\"camera\"") + text("T3", 2, "") + "</def_obj>\n" + line(4, 3) +
                            text("T4", 2, "") + "<bgfgstate state = \"F\"/>\n" + text("T5", 1, "") +
                            "<inst_obj kind=\"g\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  const StrokeFont* font = text_font();
  ASSERT_NE(font, nullptr);
  for (std::size_t chunk : {std::size_t(0), std::size_t(5)}) {
    SCOPED_TRACE(std::string("chunk ") + std::to_string(chunk));
    auto r = testing::load(scene, chunk);
    ASSERT_TRUE(r->ok) << r->error.message;
    Scene& s = r->scene;
    ASSERT_EQ(s.texts.size(), 5u);
    // Each text laid out alone.
    std::vector<float> scratch;
    std::vector<LineRecord> of[5];
    std::vector<StrokeRecord> strokes;
    for (int i = 0; i < 5; ++i) {
      std::vector<StrokeRecord> faced;
      layout_text_record(*font, text_content(s, s.texts[i]), s.texts[i], scratch, of[i], faced);
      EXPECT_EQ(faced.empty(), i != 1) << "only T2 faces the camera";
      if (i == 1) strokes = faced;
    }
    ASSERT_FALSE(of[0].empty() || strokes.empty() || of[2].empty());
    auto expect_lines = [](const PagedArray<LineRecord>& got, const std::vector<std::vector<LineRecord>>& parts) {
      std::vector<LineRecord> want;
      for (const auto& p : parts) want.insert(want.end(), p.begin(), p.end());
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(LineRecord)), 0) << "record " << i;
    };
    auto one = [](const PagedArray<LineRecord>& a, std::size_t i) { return std::vector<LineRecord>{a[i]}; };
    const std::size_t n0 = of[0].size(), n3 = of[2].size();
    // thin: 1, T1, 2, 3, T5; thick: T3, 4, T4.
    expect_lines(s.thin_lines,
                 {one(s.thin_lines, 0), of[0], one(s.thin_lines, n0 + 1), one(s.thin_lines, n0 + 2), of[4]});
    EXPECT_EQ(s.thin_lines[0].ax, 1);
    EXPECT_EQ(s.thin_lines[n0 + 1].ax, 2);
    EXPECT_EQ(s.thin_lines[n0 + 2].ax, 3);
    expect_lines(s.lines, {of[2], one(s.lines, n3), of[3]});
    EXPECT_EQ(s.lines[n3].ax, 4);
    ASSERT_EQ(s.strokes.size(), strokes.size());
    // The type's segment: its line, the camera-facing text's strokes, the thick text's lines.
    const Segment& g = s.segments[s.types[2].first_segment];
    EXPECT_EQ(g.records[kThinLineRecords].begin, n0 + 2);
    EXPECT_EQ(g.records[kThinLineRecords].end, n0 + 3);
    EXPECT_EQ(g.records[kStrokeRecords].begin, 0u);
    EXPECT_EQ(g.records[kStrokeRecords].end, strokes.size());
    EXPECT_EQ(g.records[kLineRecords].begin, 0u);
    EXPECT_EQ(g.records[kLineRecords].end, n3);
    // The front layer's segment holds the last text.
    const Segment& f = s.segments[s.types[kFrontLayer].first_segment];
    EXPECT_EQ(f.records[kThinLineRecords].begin, n0 + 3);
    EXPECT_EQ(f.records[kThinLineRecords].end, s.thin_lines.size());
    // A second layout changes nothing.
    std::size_t before = s.thin_lines.size();
    layout_texts(s);
    EXPECT_EQ(s.thin_lines.size(), before);
  }
}

}  // namespace
}  // namespace scenevu
