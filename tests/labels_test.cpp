// The title block and the three axis labels: scales and positions from the
// length of each text, the face attribute and the rotation rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "surfgram/scene/labels.h"
#include "tests/scene_test_util.h"

namespace surfgram {
namespace {

// The expected elements, with the printed numbers given as text.
std::string title_block(const std::string& x, const std::string& scale, const std::string& text) {
  // Only x, scale and the text differ between titles. The two state lines belong to the block, so
  // a plot without a title must have neither of them, while an empty title still has both.
  return "\n<bgfgstate state = \"F\"/>\n<text name=\"graph_title\" x=\"" + x +
         "\" y=\"-1.5\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"" + scale +
         "\" thickness=\"2\"> " + text + " </text>\n<bgfgstate state = \"B\"/>\n\n";
}
std::string x_label(const std::string& x, const std::string& scale, bool face, const std::string& text) {
  // The optional piece closes the quote of thickness and opens the one of face; the literal after
  // it closes whichever is open. With face set this gives thickness="1" face="camera", without it
  // thickness="1".
  return "<text name=\"xlabel\" x=\"" + x +
         "\" y=\"-58.5\" z=\"54.5\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"" + scale +
         "\" thickness=\"1" + (face ? "\" face=\"camera" : "") + "\"> " + text + " </text>\n";
}
std::string y_label(const std::string& z, const std::string& scale, bool face, const std::string& text) {
  // Here z moves with the length of the text, where the x label moves in x, and with the opposite
  // sign: one character gives 1.32042 here and -1.32042 there.
  return "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"" + z +
         "\" xang=\"0\" yang=\"90\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"" + scale + "\" thickness=\"1" +
         (face ? "\" face=\"camera" : "") + "\"> " + text + " </text>\n";
}
std::string z_label(const std::string& y, const std::string& rotation, const std::string& scale,
                    const std::string& text) {
  // The face attribute is part of the fixed text, as this label keeps it at each length tested;
  // what changes with the length is the rotation, "0" or "90".
  return "<text name=\"zlabel\" x=\"-60\" y=\"" + y + "\" z=\"60\" xang=\"0\" yang=\"0\" zang=\"" + rotation +
         "\" r=\"0\" g=\"0\" b=\"0\" scale=\"" + scale + "\" thickness=\"1\" face=\"camera\"> " + text +
         " </text>\n";
}

std::string labels_of(const PlotSettings& settings, const std::string& column_name = "",
                      const std::string& row_name = "") {
  std::string text;
  SceneOutput out;
  out.open_memory(&text);
  const auto grid = testing::make_grid({{0, 1}, {2, 3}});  // read only for a colour bar and the axes' names
  grid->columns.name = column_name;
  grid->rows.name = row_name;
  write_labels(out, *grid, settings);
  EXPECT_TRUE(out.commit());
  return text;
}

const std::string kForty(40, 'w');

// One set of label texts with the exact output expected for it. A title of nullopt means no title
// block at all, which is not the same as an empty title.
struct LabelCase {
  const char* what;
  std::optional<std::string> title;
  std::string xlabel, ylabel, zlabel;
  std::string expected;
};

TEST(Labels, ScalesPositionsAndAttributesFollowTheLength) {
  // The expected numbers follow from the length n of each text. Scales are 20/(50+n) for the
  // title, 25/(70+n) for x and y, and 23/(70+n) for z. The shift is 3.75 * n * scale, taken from
  // 50 for the title and from 0 for the x and z labels. For the title "Tit", 20/53 = 0.377358 and
  // 50 - 3.75 * 3 * 0.377358 = 45.7547. With n = 0 the negated shift is a negative zero, printed
  // as "-0".
  const LabelCase cases[] = {
      {"defaults: no title, one character each", std::nullopt, "X", "Y", "Z",
       x_label("-1.32042", "0.352113", true, "X") + y_label("1.32042", "0.352113", true, "Y") +
           z_label("-1.21479", "0", "0.323944", "Z")},
      // An empty title is present: written with two blanks between the tags.
      {"empty texts", "", "", "", "",
       title_block("50", "0.4", "") + x_label("-0", "0.357143", true, "") + y_label("0", "0.357143", true, "") +
           z_label("-0", "0", "0.328571", "")},
      {"one character", "T", "a", "b", "c",
       title_block("48.5294", "0.392157", "T") + x_label("-1.32042", "0.352113", true, "a") +
           y_label("1.32042", "0.352113", true, "b") + z_label("-1.21479", "0", "0.323944", "c")},
      // Two characters still face the camera, but the z label turns upright.
      {"two characters", "Ti", "ab", "cd", "ef",
       title_block("47.1154", "0.384615", "Ti") + x_label("-2.60417", "0.347222", true, "ab") +
           y_label("2.60417", "0.347222", true, "cd") + z_label("-2.39583", "90", "0.319444", "ef")},
      // From three characters on the x and y labels lose the face attribute.
      {"three characters", "Tit", "Col", "Row", "Val",
       title_block("45.7547", "0.377358", "Tit") + x_label("-3.85274", "0.342466", false, "Col") +
           y_label("3.85274", "0.342466", false, "Row") + z_label("-3.54452", "90", "0.315068", "Val")},
      {"ten-character title, five-character z label", "Heat map 1", "X", "Y", "Value",
       title_block("37.5", "0.333333", "Heat map 1") + x_label("-1.32042", "0.352113", true, "X") +
           y_label("1.32042", "0.352113", true, "Y") + z_label("-5.75", "90", "0.306667", "Value")},
      {"many characters", kForty, kForty, kForty, kForty,
       title_block("16.6667", "0.222222", kForty) + x_label("-34.0909", "0.227273", false, kForty) +
           y_label("34.0909", "0.227273", false, kForty) + z_label("-31.3636", "90", "0.209091", kForty)},
      // Texts are written exactly as stored, without escaping.
      {"markup characters", "<a & \"b\">", "<", "&&", "\"q\"",
       title_block("38.5593", "0.338983", "<a & \"b\">") + x_label("-1.32042", "0.352113", true, "<") +
           y_label("2.60417", "0.347222", true, "&&") + z_label("-3.54452", "90", "0.315068", "\"q\"")},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.what);
    // New settings for each case, so that no title is carried over into a case without one.
    PlotSettings settings;
    settings.title = c.title;
    settings.xlabel = c.xlabel;
    settings.ylabel = c.ylabel;
    settings.zlabel = c.zlabel;
    EXPECT_EQ(labels_of(settings), c.expected);
  }
}

// The names a file gives its axes label them, unless -xlabel or -ylabel is
// given or -nocoords.
TEST(Labels, AxisNamesFromTheFile) {
  const std::string named = x_label("-3.85274", "0.342466", false, "lon") +
                            y_label("3.85274", "0.342466", false, "lat") +
                            z_label("-1.21479", "0", "0.323944", "Z");
  EXPECT_EQ(labels_of(PlotSettings{}, "lon", "lat"), named);
  PlotSettings given;
  given.ylabel = "Y";
  given.ylabel_given = true;
  EXPECT_EQ(labels_of(given, "", "lat"), labels_of(PlotSettings{}));
  PlotSettings nocoords;
  nocoords.file_axes = false;
  EXPECT_EQ(labels_of(nocoords, "lon", "lat"), labels_of(PlotSettings{}));

  // Past the longer tick labels of the file's coordinates and names.
  std::string text;
  SceneOutput out;
  out.open_memory(&text);
  const auto grid = testing::make_grid({{0, 1}, {2, 3}});
  grid->columns.coordinates = {-84.4, -84.3};
  grid->rows.labels = {"Jan", "February"};
  write_labels(out, *grid, PlotSettings{});
  EXPECT_TRUE(out.commit());
  EXPECT_NE(text.find("<text name=\"xlabel\" x=\"-1.32042\" y=\"-63.05\" z=\"63.6\""), std::string::npos) << text;
  EXPECT_NE(text.find("<text name=\"ylabel\" x=\"64.9\" y=\"-63.7\" z=\"1.32042\""), std::string::npos) << text;
}

}  // namespace
}  // namespace surfgram
