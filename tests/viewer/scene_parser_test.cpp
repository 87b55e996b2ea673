// The scene parser: a table of inputs with what they must yield (records,
// skip counts, or an error with its line), the values of the records, the
// number reader, and the streaming (chunk boundaries, every truncation).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "scenevu/draw_list.h"
#include "scenevu/records.h"
#include "scenevu/scene.h"
#include "scenevu/scene_load.h"
#include "scenevu/stroke_font.h"
#include "tests/viewer/viewer_test_util.h"

namespace scenevu {
namespace {

using testing::load;
using testing::quad;
using testing::same_records;

// A sentinel, not a number to compare with: only expect_count reads it, so it may stand in the
// four size_t counts of a Case. The skip counts are compared with plain equality and need exact
// values.
constexpr std::size_t kSome = static_cast<std::size_t>(-1);  // any count above 0

// A unit square on a single line of input that ends in one newline. Cases below count on that:
// whatever is appended to it starts on the next line, and substr(6) drops exactly "<quad>" to put
// another opening tag in its place.
const char* const kQuad =
    "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"1\" "
    "z=\"0\"/> <vrt x=\"0\" y=\"1\" z=\"0\"/> </quad>\n";
const char* const kLine =
    "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0.0\" t2=\"1e9\"   r=\"0\" "
    "g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n";

// A row names only what differs from zero. The counts left out are still checked, so a row without
// them asserts that nothing was recorded and nothing skipped.
struct Case {
  const char* what;
  std::string text;
  std::size_t quads = 0, lines = 0, strokes = 0, instances = 0;
  std::uint64_t unknown_elements = 0, unknown_attributes = 0, bad_elements = 0, stray_text = 0, undefined = 0;
  // Zero means that the text must load. Lines are counted from 1, so no real error line can clash
  // with it.
  std::uint32_t error_line = 0;  // > 0: loading must fail on this line
  // A substring of the message, so that a row can pin the telling part and leave the rest of the
  // wording free.
  const char* error_part = "";
};

// The attrs are pasted straight after the last attribute and need a leading blank of their own.
// The content goes in unescaped, which lets rows put "<", "&" or a close tag in it. The result
// ends in the eight characters "</text>\n", a length that the truncated text case below cuts off.
std::string text_element(const char* attrs, const char* content) {
  return std::string(
             "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" "
             "g=\"0\" b=\"0\" scale=\"1\" thickness=\"1\"") +
         attrs + ">" + content + "</text>\n";
}

// Builds the rows in groups: inputs that load, values that make an element bad, holes, then inputs
// that must fail. Line numbers in the rows depend on the newlines inside the pieces they are
// joined from, so a change to the shared strings shifts the expected lines.
std::vector<Case> cases() {
  const std::string q = kQuad, l = kLine;
  // Places the kind "plot3d", so a row using it has to define that kind first or it would count as
  // an undefined instance.
  const std::string place_graph =
      "<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n";
  // Puts the given string unchanged into x of the first corner and keeps the other corners good,
  // so the outcome hangs on that one value.
  auto corner_x = [](const std::string& x) {
    return "<quad> <vrt x=\"" + x +
           "\" y=\"0\" z=\"0\"/> <vrt x=\"1\" y=\"0\" z=\"0\"/> "
           "<vrt x=\"1\" y=\"1\" z=\"0\"/> <vrt x=\"0\" y=\"1\" z=\"0\"/> </quad>";
  };
  // One valid corner, used repeatedly where the number of corners is what matters. The trailing
  // blank lets copies be joined directly.
  const std::string vrt = "<vrt x=\"0\" y=\"0\" z=\"0\"/> ";
  // An unfinished drawline: the row adds the times, the colour and the end of the tag, and may
  // leave out an attribute to make the element bad.
  const std::string line_at_times = "<drawline x1=\"0\" y1=\"0\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" ";
  // Some counts need a word. The windows 1 to 9e9 and -5 to -1 leave out time 0, so those lines
  // yield neither a record nor a skip. The placed box and cylinder give 3 instances: two inside
  // "plot3d" and the one that places it. An unknown element counts once for each tag, so a
  // self-closed sphere and an opened and closed one make 3, and its attributes are not counted as
  // unknown. A quad counts as one bad element however its corners fail.
  std::vector<Case> v = {
      // Every element, well formed.
      {.what = "col then quad", .text = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n" + q, .quads = 1},
      {.what = "drawline", .text = l, .lines = 1},
      {.what = "drawline after its time window",
       .text = line_at_times + "t1=\"1\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>"},
      {.what = "drawline before its time window",
       .text = line_at_times + "t1=\"-5\" t2=\"-1\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>"},
      {.what = "text facing the camera", .text = text_element(" face=\"camera\"", "x0"), .strokes = kSome},
      {.what = "text in the world", .text = text_element("", " Heat "), .lines = kSome},
      {.what = "text holding < > & and quotes", .text = text_element("", " a<b & \"c\" > d "), .lines = kSome},
      {.what = "text spanning lines",
       .text = std::string("\n") + text_element("", "two\nlines") + l,
       .lines = kSome},
      {.what = "text holding \"</text\" (a label as written)",
       .text = text_element("", " x</text ") + l,
       .lines = kSome},
      {.what = "text holding \"</text>\" and more",
       .text = text_element("", " a</textb</text>c ") + l,
       .lines = kSome},
      {.what = "empty and self-closed texts",
       .text = text_element("", "") + text_element("", " ") +
               "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" "
               "b=\"0\" scale=\"1\" thickness=\"1\"/>"},
      {.what = "def_obj and inst_obj",
       .text = "<def_obj kind=\"plot3d\">\n" + q + "</def_obj>\n\n" + place_graph,
       .quads = 1,
       .instances = 1},
      {.what = "def_box and def_cylinder placed",
       .text =
           "<def_box kind=\"box0_0\" length=\"1\" width=\"2\" height=\"3\" r=\"0.3\" g=\"0.5\" b=\"0.3\" "
           "transp=\"1\"/>\n<def_cylinder kind=\"cyl0_0\" radius=\"1\" nslices=\"32\" height=\"3\" "
           "r=\"0.3\" g=\"0.5\" b=\"0.3\" transp=\"1\"/>\n<def_obj kind=\"plot3d\">\n"
           "<inst_obj name=\"bar0_0\" kind=\"box0_0\"  x=\"1\" y=\"2\" z=\"3\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
           "<inst_obj name=\"bar0_1\" kind=\"cyl0_0\"  x=\"1\" y=\"2\" z=\"3\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
           "</def_obj>\n\n" +
           place_graph,
       .instances = 3},
      {.what = "camera header and background",
       .text = "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n <position x=\"120\" y=\"130\" "
               "z=\"140\" />\n <pointat x=\"0\" y=\"-5\" z=\"0\" />\n</set_camera>\n<bgcolor r=\"0.5\" g=\"0.5\" "
               "b=\"0.6\"/>\n"},
      {.what = "title between bgfgstate lines",
       .text = "\n<bgfgstate state = \"F\"/>\n" + text_element("", " T ") + "<bgfgstate state = \"B\"/>\n\n",
       .lines = kSome},
      {.what = "comments, declarations, closing tags of leaves",
       .text = "<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<!DOCTYPE scene>\n"
               "<col r=\"1\" g=\"1\" b=\"1\" t=\"1\"></col>\n" +
               l,
       .lines = 1},
      {.what = "single quotes and blanks around '='", .text = "<col r = '1' g='0' b='0' t='1' />" + q, .quads = 1},

      // Unknown things are skipped and counted.
      {.what = "unknown element",
       .text = "<sphere r=\"1\"/>\n<sphere>\n</sphere>\n" + q,
       .quads = 1,
       .unknown_elements = 3},
      {.what = "unknown attribute",
       .text = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\" shine=\"2\"/>\n<quad size=\"1\">" + q.substr(6),
       .quads = 1,
       .unknown_attributes = 2},
      {.what = "camera parts outside set_camera",
       .text = "<position x=\"1\" y=\"2\" z=\"3\"/>",
       .unknown_elements = 1},
      {.what = "text outside the elements", .text = "hello\n" + l + "world", .lines = 1, .stray_text = 2},

      // An element with a missing or bad number is skipped.
      {.what = "col without t", .text = "<col r=\"1\" g=\"0\" b=\"0\"/>", .bad_elements = 1},
      {.what = "quad with three corners", .text = "<quad> " + vrt + vrt + vrt + "</quad>", .bad_elements = 1},
      {.what = "quad with five corners",
       .text = "<quad> " + vrt + vrt + vrt + vrt + vrt + "</quad>",
       .bad_elements = 1},
      {.what = "quad with a corner missing z",
       .text = "<quad> <vrt x=\"0\" y=\"0\"/> " + vrt + vrt + vrt + "</quad>",
       .bad_elements = 1},
      {.what = "drawline without thick",
       .text = line_at_times + "t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\"/>",
       .bad_elements = 1},
      {.what = "text with a NaN scale",
       .text = "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" "
               "scale=\"nan\" thickness=\"1\">x</text>",
       .bad_elements = 1},
      {.what = "inst_obj without kind",
       .text = "<inst_obj name=\"a\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>",
       .bad_elements = 1},
      {.what = "def_box with an infinite height",
       .text =
           "<def_box kind=\"b\" length=\"1\" width=\"1\" height=\"-inf\" r=\"0\" g=\"0\" b=\"0\" transp=\"1\"/>",
       .bad_elements = 1},
      {.what = "bgfgstate of another state", .text = "<bgfgstate state=\"X\"/>", .bad_elements = 1},
      {.what = "frustum of zero angle, near beyond far",
       .text = "<set_camera><frustum fov=\"0\" min=\"10\" max=\"1000\"/><frustum fov=\"45\" min=\"10\" "
               "max=\"5\"/></set_camera>",
       .bad_elements = 2},
      {.what = "bgfgstate inside a type",
       .text = "<def_obj kind=\"a\"><bgfgstate state=\"F\"/></def_obj>",
       .bad_elements = 1},
  };
  // Each value spoils one corner and must cost the whole quad. Besides infinities and words there
  // are numbers too large for a float, such as 1e39, and an exponent of eleven digits. "NaN" and
  // "nan " are here because only the exact lower-case spelling, with an optional minus, is a hole.
  for (const char* bad :
       {"inf", "-inf", "1e39", "1e400", "-1e400", "1e99999999999", "", "abc", "0x10", "NaN", "nan "})
    v.push_back(
        {.what = "quad with a non-finite or non-number coordinate", .text = corner_x(bad), .bad_elements = 1});
  // A missing value, as surfgram writes the cells of a plot that hold none,
  // is a hole: the element is left out without a warning.
  const std::string hole_line =
      "<drawline x1=\"0\" y1=\"nan\" z1=\"0\" x2=\"1\" y2=\"1\" z2=\"1\" t1=\"0\" t2=\"1e9\" r=\"0\" "
      "g=\"0\" b=\"0.3\" thick=\"1.0\"/>\n";
  // In the first five rows the zero defaults do the work: a hole gives no record and no bad
  // element. The instance of the bar with nan height has a nan position itself, so it is left out
  // too and must not turn up as an undefined instance. In the last three rows bad_elements is 1,
  // because a bad or missing value outweighs a nan beside it.
  const Case holes[] = {
      {.what = "a quad corner of nan", .text = corner_x("nan")},
      {.what = "a quad corner of -nan", .text = corner_x("-nan")},
      {.what = "a colour of nan, then a quad",
       .text = "<col r=\"1\" g=\"nan\" b=\"nan\" t=\"1\"/>\n" + q,
       .quads = 1},
      {.what = "a line end of nan", .text = hole_line},
      {.what = "a bar of nan height and its instance",
       .text =
           "<def_box kind=\"box1_1\" length=\"16\" width=\"16\" height=\"nan\" r=\"1\" g=\"nan\" b=\"nan\" "
           "transp=\"1\"/>\n<def_cylinder kind=\"c\" radius=\"8\" nslices=\"32\" height=\"nan\" r=\"1\" g=\"1\" "
           "b=\"1\" transp=\"1\"/>\n<inst_obj name=\"bar1_1\" kind=\"box1_1\"  x=\"0\" y=\"nan\" z=\"-0\" "
           "xang=\"0\" yang=\"0\" zang=\"0\" />\n"},
      // Anything bad beside it still counts; texts, the background and the
      // camera have no holes.
      {.what = "a quad with a corner of nan and one of x",
       .text = "<quad> <vrt x=\"nan\" y=\"0\" z=\"0\"/> <vrt x=\"x\" y=\"0\" z=\"0\"/>" + vrt + vrt + "</quad>",
       .bad_elements = 1},
      {.what = "a line of nan without thick",
       .text = line_at_times + "t1=\"nan\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\"/>",
       .bad_elements = 1},
      {.what = "bgcolor of nan", .text = "<bgcolor r=\"nan\" g=\"0\" b=\"0\"/>", .bad_elements = 1},
  };
  // The holes join the same table, so they are also loaded both whole and in pieces.
  for (const Case& c : holes) v.push_back(c);

  // Malformed or truncated: an error naming the line.
  auto e = [&](const char* what, std::string text, std::uint32_t line, const char* part) {
    // The record and skip counts keep their defaults, but they are not checked for these rows: the
    // test moves on once the line and the message have been compared.
    v.push_back({.what = what, .text = std::move(text), .error_line = line, .error_part = part});
  };
  e("end of file inside a tag", "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"", 1, "unexpected end of file in <col>");
  e("end of file inside a value", "\n\n<col r=\"1", 3, "unexpected end of file in <col>");
  e("end of file inside a quad", q + "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/>", 2, "end of file in <quad>");
  std::string cut_text = text_element("", "x <b>");
  // Takes off the close tag and its newline, leaving the text element open with "<b>" as part of
  // its content.
  cut_text.resize(cut_text.size() - 8);  // without "</text>\n"
  // The "<b>" in the content must not be taken for an element: the message has to name <text>.
  e("end of file inside a text", "\n" + cut_text, 2, "end of file in <text>");
  e("end of file inside a comment", "<!-- never closed", 1, "end of file");
  // A declaration left open is named by its mark and name.
  e("end of file inside <?xml", l + "<?xml version=\"1.0\"", 2, "unexpected end of file in <?xml>");
  e("end of file inside <!DOCTYPE", "<!DOCTYPE scene", 1, "unexpected end of file in <!DOCTYPE>");
  e("end of file right after <?", "<?", 1, "unexpected end of file in <?>");
  e("value without quotes", "<col r=1 g=\"0\" b=\"0\" t=\"1\"/>", 1, "expected a quoted value");
  e("attribute without '='", "<col r \"1\"/>", 1, "expected '='");
  // The blank between '/' and '>' is the mistake here; the same tag with "/>" is valid in the
  // first rows of the table.
  e("'/' not followed by '>'", "\n<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/ >", 2, "expected '>' after '/'");
  e("tag name not a name", "<3d/>", 1, "expected an element name");
  e("blank after '<'", l + "< col/>", 2, "expected an element name");
  e("stray character in a tag", "<col r=\"1\" ? />", 1, "expected an attribute name");
  // Unlike an unknown element at the top level, which is skipped and counted, a foreign element
  // between the corners ends the load, and the message names both elements.
  e("another element inside a quad", "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/> <col r=\"1\"/> </quad>", 1,
    "<col> inside <quad>");
  e("next quad before </quad>", "<quad> <vrt x=\"0\" y=\"0\" z=\"0\"/>\n" + q, 2, "<quad> inside <quad>");
  e("text inside a quad", "<quad> corners </quad>", 1, "text inside <quad>");
  e("closing tag not closed", "</def_obj", 1, "end of file");
  e("def_obj not closed", "\n<def_obj kind=\"a\">\n" + q, 2, "not closed");
  e("</def_obj> without def_obj", l + "</def_obj>", 2, "without a matching <def_obj>");
  // Two lines matter here: the error's own line is that of the inner definition, and the message
  // carries the line of the outer one.
  e("def_obj inside def_obj", "<def_obj kind=\"a\">\n<def_obj kind=\"b\">\n</def_obj>\n</def_obj>", 2,
    "inside the <def_obj> opened at line 1");
  e("def_obj without kind", "<def_obj>\n</def_obj>", 1, "without a kind");
  // Kinds from def_obj and def_box share one set of names, so a box clashes with an object type
  // called "a". The error is at the second definition and mentions the first.
  e("type defined twice",
    "<def_obj kind=\"a\"></def_obj>\n<def_box kind=\"a\" length=\"1\" width=\"1\" "
    "height=\"1\" r=\"0\" g=\"0\" b=\"0\" transp=\"1\"/>",
    2, "\"a\" is defined twice (first at line 1)");
  // The NUL is added as a character because a string built from a literal through const char*
  // would end at it, and the parser would never see it.
  e("NUL byte", std::string("<col r=\"1\"") + '\0' + "/>", 1, "NUL byte");
  e("NUL byte in text outside the elements", std::string("x\n,") + '\0' + "<col/>", 2, "NUL byte");
  e("NUL byte in a comment", std::string("<!-- ") + '\0' + " -->", 1, "NUL byte");
  // The name itself is cut short, so the message shows as much of it as was read, not the name of
  // the complete element before it.
  e("end of file in a tag's name names that tag", "<bgcolor r=\"1\" g=\"1\" b=\"1\"/>\n<setsp_", 2,
    "end of file in <setsp_>");

  // Self-containing types are errors at the line of the type's definition.
  auto inst = [](const char* kind) {
    // Writes one instance on a line of its own, so each call adds exactly one to the line count of
    // the text around it.
    return std::string("<inst_obj name=\"i\" kind=\"") + kind +
           "\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\"/>\n";
  };
  e("type placing itself",
    std::string("\n<def_obj kind=\"a\">\n") + inst("a") + std::string("</def_obj>\n") + inst("a"), 2,
    "\"a\" contains itself");
  e("types placing each other",
    std::string("<def_obj kind=\"a\">\n") + inst("b") + "</def_obj>\n<def_obj kind=\"b\">\n" + inst("a") +
        "</def_obj>\n",
    1, "contains itself (through \"b\")");
  // No instance stands outside the definition here, so the check for loops can't depend on
  // reaching a type from something placed in the scene.
  e("self-containing type never placed", std::string("<def_obj kind=\"a\">") + inst("a") + "</def_obj>", 1,
    "contains itself");
  // Not an error: the instance record is kept and counted in both instances and undefined, and the
  // quad after it still loads.
  v.push_back({.what = "instance of an undefined type",
               .text = inst("ghost") + q,
               .quads = 1,
               .instances = 1,
               .undefined = 1});
  return v;
}

// The only place where kSome is understood. It serves counts that depend on the stroke font, such
// as the lines of a drawn word, where an exact number would tie the table to the shapes of the
// letters.
void expect_count(std::size_t got, std::size_t want, const char* what) {
  if (want == kSome)
    EXPECT_GT(got, 0u) << what;
  else
    EXPECT_EQ(got, want) << what;
}

TEST(SceneParser, TableOfCases) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.what);
    // Zero loads the text in one piece. Pieces of three bytes split longer tokens such as
    // "</text>" and most names, so each row also tests that state is carried from one piece to the
    // next.
    for (std::size_t chunk : {std::size_t(0), std::size_t(3)}) {
      SCOPED_TRACE(std::string("chunk ") + std::to_string(chunk));
      auto r = load(k.text, chunk);
      if (k.error_line > 0) {
        // The ASSERT macros leave the whole test, not just this row, so the first input with the
        // wrong outcome hides the rows after it. The EXPECT checks below let the loop go on.
        ASSERT_FALSE(r->ok);
        EXPECT_EQ(r->error.line, k.error_line) << r->error.message;
        EXPECT_NE(r->error.message.find(k.error_part), std::string::npos) << r->error.message;
        // After an error the contents of the scene are not part of what a row describes.
        continue;
      }
      ASSERT_TRUE(r->ok) << r->error.line << ": " << r->error.message;
      const Scene& s = r->scene;
      expect_count(s.quads.size(), k.quads, "quads");
      // Thick and thin lines live in separate lists, and which one a line joins depends on its
      // thickness. The table only asks how many there are in both. Text standing in the world is
      // counted here as well, while text facing the camera goes to strokes.
      expect_count(s.lines.size() + s.thin_lines.size(), k.lines, "lines");
      expect_count(s.strokes.size(), k.strokes, "strokes");
      expect_count(s.instances.size(), k.instances, "instances");
      EXPECT_EQ(s.skipped.unknown_elements, k.unknown_elements);
      EXPECT_EQ(s.skipped.unknown_attributes, k.unknown_attributes);
      EXPECT_EQ(s.skipped.bad_elements, k.bad_elements);
      EXPECT_EQ(s.skipped.stray_text, k.stray_text);
      EXPECT_EQ(s.skipped.undefined_instances, k.undefined);
    }
  }
}

// A text's content runs to the last "</text>" of its line, so that a title
// or label holding "</text" reads as written; whole and in tiny pieces.
TEST(SceneParser, TextRunsToTheLastCloseOfItsLine) {
  // Opens a text without a face and without its close tag; the rows supply the content, the
  // closing and the newlines, on which the rule depends.
  const std::string open =
      "<text name=\"t\" x=\"0\" y=\"0\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" "
      "b=\"0\" scale=\"1\" thickness=\"1\">";
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::string> contents;
  };
  // Each row lists the contents of the texts in file order, after one blank on each side is
  // dropped: " x</text> " becomes "x</text>". In the row with a close tag that ends on the next
  // line, the second "</text" has no '>' on its own line, so the first close is the last complete
  // one and the content is "a". With no close on the first line at all, the content runs on into
  // the next line.
  const Row rows[] = {
      {"a close tag inside the label", open + " x</text> </text>\n", {"x</text>"}},
      {"an unfinished close tag inside", open + " x</text </text>\n", {"x</text"}},
      {"the last line of the file", open + " x</text> </text>", {"x</text>"}},
      {"blanks before '>'", open + "x</text  >\n", {"x"}},
      {"a later close tag ending on the next line", open + "a</text></text\n>\n", {"a"}},
      {"content over two lines", open + "two\nlines</text>\n", {"two\nlines"}},
      {"one text per line", open + "a</text>\n" + open + "b</text>\n", {"a", "b"}},
      // The rule's price: two texts on one line read as one.
      {"two texts on one line", open + "a</text>" + open + "b</text>\n", {"a</text>" + open + "b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // With pieces of one byte the parser can never see a close tag and the end of its line
    // together, so it has to wait before deciding which close is the last.
    for (std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
      SCOPED_TRACE(std::string("chunk ") + std::to_string(chunk));
      auto r = load(row.text, chunk);
      ASSERT_TRUE(r->ok) << r->error.line << ": " << r->error.message;
      std::vector<std::string> got;
      for (const TextRecord& t : r->scene.texts) got.emplace_back(text_content(r->scene, t));
      EXPECT_EQ(got, row.contents);
      // What follows the chosen close tag, such as the split "</text\n>", must not be counted as
      // stray text or an unknown element either.
      EXPECT_EQ(describe_skips(r->scene.skipped), "");
    }
  }
}

TEST(SceneParser, QuadTakesItsCornersInOrderAndTheCurrentColor) {
  // The first quad has twelve different coordinates, so swapped corners or axes can't go
  // unnoticed.
  auto r = load("<col r=\"1\" g=\"0.5\" b=\"0\" t=\"0.5\"/>\n" + quad("1 2 3", "4 5 6", "7 8 9", "-1 -2 -3.5") +
                quad("0 0 0", "1 0 0", "1 1 0", "0 1 0"));
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->scene.quads.size(), 2u);
  const QuadRecord& q = r->scene.quads[0];
  const float want[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.corner[i].x, want[i][0]);
    EXPECT_EQ(q.corner[i].y, want[i][1]);
    EXPECT_EQ(q.corner[i].z, want[i][2]);
  }
  // The first corner carries the packed colour in extra, with the t of the col element as its
  // fourth part.
  EXPECT_EQ(q.corner[0].extra, pack_color(1, 0.5f, 0, 0.5f));
  EXPECT_EQ(r->scene.quads[1].corner[0].extra, q.corner[0].extra) << "the colour stays until the next col";
  // One colour with t below 1 is enough to set this flag for the scene; the next test expects it
  // unset when t is 1.
  EXPECT_TRUE(r->scene.translucent);
}

// The same quad appears inside the type and after it, with red set before both. Quad records are
// in file order, so index 0 is the one inside the type.
TEST(SceneParser, ColorStartsWhiteInEachTypeAndIsRestoredAfterIt) {
  std::string red = "<col r=\"1\" g=\"0\" b=\"0\" t=\"1\"/>\n";
  std::string q = quad("0 0 0", "1 0 0", "1 1 0", "0 1 0");
  auto r = load(red + "<def_obj kind=\"a\">\n" + q + "</def_obj>\n" + q);
  ASSERT_TRUE(r->ok);
  ASSERT_EQ(r->scene.quads.size(), 2u);
  // All four channels at full: opaque white, though red was current when the type was opened.
  EXPECT_EQ(r->scene.quads[0].corner[0].extra, 0xffffffffu);
  // No second col follows the definition, so red can only come from the value kept while the type
  // was read.
  EXPECT_EQ(r->scene.quads[1].corner[0].extra, pack_color(1, 0, 0, 1));
  EXPECT_FALSE(r->scene.translucent);
}

TEST(SceneParser, DrawlineRecord) {
  auto r = load(
      "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" "
      "t2=\"9e9\" r=\"0\" g=\"1\" b=\"0.2\" thick=\"3\"/>");
  ASSERT_TRUE(r->ok);
  // A thickness of 3 puts the record in lines; the lines of thickness 1 in the other tests are
  // found in thin_lines.
  ASSERT_EQ(r->scene.lines.size(), 1u);
  const LineRecord& l = r->scene.lines[0];
  EXPECT_EQ(l.ax, -50);
  EXPECT_EQ(l.bx, 50);
  EXPECT_EQ(l.bz, -50);
  EXPECT_EQ(l.thick, 3);
  // A drawline has no transparency attribute here, so its packed colour gets a fourth part of 1.
  EXPECT_EQ(l.color, pack_color(0, 1, 0.2f, 1));
}

TEST(SceneParser, CameraAndBackground) {
  auto r = load(
      "<set_camera>\n <frustum fov=\"30\" min=\"5\" max=\"500\" />\n <position x=\"1\" y=\"2\" "
      "z=\"3\" />\n <pointat x=\"4\" y=\"5\" z=\"6\" />\n</set_camera>\n<bgcolor r=\"0.25\" "
      "g=\"2\" b=\"-1\"/>\n");
  ASSERT_TRUE(r->ok);
  const Camera& c = r->scene.camera;
  EXPECT_EQ(c.fov, 30);
  EXPECT_EQ(c.near_plane, 5);
  EXPECT_EQ(c.far_plane, 500);
  EXPECT_EQ(c.position[2], 3);
  EXPECT_EQ(c.pointat[0], 4);
  EXPECT_EQ(r->scene.background[0], 0.25f);
  EXPECT_EQ(r->scene.background[1], 1.0f) << "clamped";
  EXPECT_EQ(r->scene.background[2], 0.0f) << "clamped";

  // An input with no bytes at all is a valid scene, and it must still have a usable camera.
  auto none = load("");
  ASSERT_TRUE(none->ok);
  EXPECT_EQ(none->scene.camera.position[0], 120) << "without set_camera the default camera";
  EXPECT_EQ(none->scene.camera.pointat[1], -5);
}

// Numbers go through the camera position, which keeps them unchanged.
TEST(SceneParser, NumberForms) {
  // The value matters only where ok is true; rows that must be refused hold 0 as a filler.
  struct Row {
    const char* text;
    bool ok;
    float value;
  };
  // Too small is accepted and too large is not: 1e-50 reads as 0, while 1e39 is refused.
  // 3.40282357e38 lies just above the point halfway between the largest float and the next step,
  // so it would round to infinity, whereas 3.40282e+38 still fits. 1e-45 rounds to the smallest
  // float above zero. Digits beyond the precision of a float are allowed and rounded.
  const Row rows[] = {
      // Forms the writer prints.
      {"1", true, 1},
      {"-0.5", true, -0.5f},
      {"0.0", true, 0},
      {"9e9", true, 9e9f},
      {"1e9", true, 1e9f},
      {"1.23457e-05", true, 1.23457e-05f},
      {"-49.9987", true, -49.9987f},
      {"3.40282e+38", true, 3.40282e+38f},
      {"1e-45", true, 1e-45f},
      // Other decimal forms.
      {"+2", true, 2},
      {" 3 ", true, 3},
      {".5", true, 0.5f},
      {"5.", true, 5},
      {"0.12345678901234567890123", true, 0.12345678901234567890123f},
      {"1e-50", true, 0},
      {"1e-400", true, 0},
      {"123456789012", true, 123456789012.0f},
      {"2E3", true, 2000},
      // Not numbers, or not finite in single precision.
      {"nan", false, 0},
      {"inf", false, 0},
      {"-infinity", false, 0},
      {"1e39", false, 0},
      {"-3.5e38", false, 0},
      {"3.40282357e38", false, 0},
      {"1e400", false, 0},
      {"-1e400", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"1.5.5", false, 0},
      {"0x10", false, 0},
      {"1e", false, 0},
      {"--1", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"1 2", false, 0},
      {"1,5", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto r = load(std::string("<set_camera><position x=\"") + row.text + "\" y=\"0\" z=\"0\"/></set_camera>");
    ASSERT_TRUE(r->ok);
    // A refused number makes the position one bad element but doesn't stop the load. That includes
    // nan, since the camera has no holes.
    EXPECT_EQ(r->scene.skipped.bad_elements, row.ok ? 0u : 1u);
    if (row.ok) {
      EXPECT_EQ(r->scene.camera.position[0], row.value);
    }
  }
}

// The fast reader must round exactly as the C library does, for what %g and
// %.9g print of random floats of every magnitude.
TEST(SceneParser, NumbersReadBackAsTheCLibraryReadsThem) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated by its index.
  std::mt19937 random(7);
  std::string text = "<set_camera>";
  std::vector<float> expected;
  for (int i = 0; i < 4000; ++i) {
    // Taking random bits as a float spreads the values evenly over the exponents, including the
    // tiny ones below the normal range, where a range of random values would hardly ever land.
    std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // Skips infinities and NaNs, whose exponent bits are all ones. This also passes over the small
    // value of the same round, so the number of values is below 8000 and is taken from expected.
    if (!std::isfinite(f)) continue;
    char buf[48];
    // Nine significant digits are enough to identify any float, while %g keeps six and gives
    // shorter decimals; the two take turns.
    std::snprintf(buf, sizeof buf, i % 2 ? "%.9g" : "%g", static_cast<double>(f));
    // The printed text is read back instead of keeping f, because six digits usually don't return
    // the same float. Text and expected grow together, so entry i belongs to the i-th position
    // element.
    expected.push_back(std::strtof(buf, nullptr));
    text += std::string("<position x=\"") + buf + "\" y=\"0\" z=\"0\"/>";
    // Also values of plot size, where the fast path applies.
    float small = static_cast<float>(random() % 2000001) / 10000.0f - 100.0f;
    // These values run from -100 to 100 in steps of 0.0001 before they are rounded to six digits.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(small));
    expected.push_back(std::strtof(buf, nullptr));
    text += std::string("<position x=\"") + buf + "\" y=\"0\" z=\"0\"/>";
  }
  // Check each value as the last one read: parse growing prefixes cheaply by
  // reading positions one at a time.
  std::size_t pos = std::strlen("<set_camera>");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::size_t end = text.find("/>", pos) + 2;
    // The first 12 characters are "<set_camera>". Each load gets that and a single position,
    // because the camera keeps just one position and would hide the others. The block is left
    // unclosed, which still loads.
    auto r = load(text.substr(0, 12) + text.substr(pos, end - pos));
    pos = end;
    ASSERT_TRUE(r->ok);
    ASSERT_EQ(r->scene.skipped.bad_elements, 0u) << i;
    // Compared exactly, with no tolerance, since the last bit is what is tested. The message can
    // step back 40 characters without passing the start: the opening tag and the fixed part of one
    // position already fill 40.
    ASSERT_EQ(r->scene.camera.position[0], expected[i]) << text.substr(end - 40, 40);
  }
}

TEST(SceneParser, TextLosesOneBlankOnEachSideOnly) {
  // Returns the left-to-right placement of the strokes as their x1 values. A lambda that returns a
  // value can't use the ASSERT macros, hence EXPECT_TRUE.
  auto strokes = [](const char* content) {
    auto r = load(text_element(" face=\"camera\"", content));
    EXPECT_TRUE(r->ok);
    std::vector<float> xs;
    for (std::size_t i = 0; i < r->scene.strokes.size(); ++i) xs.push_back(r->scene.strokes[i].x1);
    return xs;
  };
  EXPECT_EQ(strokes(" Heat "), strokes("Heat"));
  // Of two blanks on each side one is left. The right one draws nothing, so the number of strokes
  // stays the same, and the left one moves each stroke by one character at scale 1.
  std::vector<float> padded = strokes("  Heat  "), plain = strokes("Heat");
  ASSERT_EQ(padded.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_FLOAT_EQ(padded[i], plain[i] + kCharAdvance) << "one blank is left on the left";
}

TEST(SceneParser, TextFacingTheCameraTurnsByZangOnly) {
  // Returns the extent of the strokes as lowest x, highest x, lowest y, highest y. These are
  // offsets from the anchor, which each stroke carries unchanged from the element's position.
  auto box = [](const char* angles) {
    auto r = load(std::string("<text name=\"t\" x=\"5\" y=\"6\" z=\"7\" ") + angles +
                  " r=\"0\" g=\"0\" b=\"0\" scale=\"2\" thickness=\"1\" face=\"camera\">HH</text>");
    EXPECT_TRUE(r->ok);
    // The limits start inside out, so the first stroke replaces them. Should there be no strokes,
    // the highest y stays at -1e9 and the check against 10 fails.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (std::size_t i = 0; i < r->scene.strokes.size(); ++i) {
      const StrokeRecord& s = r->scene.strokes[i];
      EXPECT_EQ(s.ax, 5);
      EXPECT_EQ(s.az, 7);
      for (float x : {s.x1, s.x2}) lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
      for (float y : {s.y1, s.y2}) lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
    }
    return std::vector<float>{lo[0], hi[0], lo[1], hi[1]};
  };
  // The angles 30 and 40 would change these extents if they were applied. The comparison with the
  // text at 0, 0 and 90 below shows that they are not.
  std::vector<float> flat = box("xang=\"30\" yang=\"40\" zang=\"0\"");
  EXPECT_GE(flat[0], 0.0f);
  // Two letters, each one advance wide, at scale 2.
  EXPECT_LE(flat[1], 2 * kCharAdvance * 2);
  EXPECT_GE(flat[2], -0.01f) << "no descender in HH";
  EXPECT_GT(flat[3], 10.0f);
  std::vector<float> up = box("xang=\"0\" yang=\"0\" zang=\"90\"");
  // A quarter turn takes (x, y) to (-y, x). The lowest x is therefore the old highest y with its
  // sign changed, and the y range is the old x range.
  EXPECT_NEAR(up[0], -flat[3], 1e-3) << "turned counter-clockwise: reading upward";
  EXPECT_NEAR(up[2], flat[0], 1e-3);
  EXPECT_NEAR(up[3], flat[1], 1e-3);
}

TEST(SceneParser, TextInTheWorldIsTurnedByItsAngles) {
  // yang = 90: the text reads toward -z in the plane x = 54.5, as the y axis
  // label does.
  auto r = load(
      "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"3\" xang=\"0\" yang=\"90\" zang=\"0\" "
      "r=\"0\" g=\"0\" b=\"0\" scale=\"0.4\" thickness=\"1\"> Row </text>");
  ASSERT_TRUE(r->ok);
  ASSERT_GT(r->scene.thin_lines.size(), 0u) << "thickness 1";
  // Reversed limits again, narrowed over both ends of each line.
  float zmin = 1e9f, zmax = -1e9f;
  for (std::size_t i = 0; i < r->scene.thin_lines.size(); ++i) {
    const LineRecord& l = r->scene.thin_lines[i];
    // Turning about the y axis by 90 degrees leaves no spread in x, so both ends stay in the plane
    // of the anchor.
    EXPECT_NEAR(l.ax, 54.5f, 1e-4);
    EXPECT_NEAR(l.bx, 54.5f, 1e-4);
    zmin = std::min({zmin, l.az, l.bz});
    zmax = std::max({zmax, l.az, l.bz});
  }
  // The anchor is the start of the text, so nothing may lie in front of z = 3.
  EXPECT_LE(zmax, 3.0f + 1e-4f);
  // The blanks around "Row" are dropped, which leaves three characters of one advance each at
  // scale 0.4.
  EXPECT_GE(zmin, 3.0f - 3 * kCharAdvance * 0.4f - 1e-4f);
}

TEST(SceneParser, ForegroundElementsGoToTheFrontRoot) {
  std::string l = kLine;
  // One line stands before the state F, two stand under it and one follows the return to B, so
  // each side should end up with two. The last line shows that F can be left again.
  auto r = load(l + "<bgfgstate state = \"F\"/>\n" + l + l + "<bgfgstate state = \"B\"/>\n" + l);
  ASSERT_TRUE(r->ok);
  std::uint32_t back = 0, front = 0;
  // Counts through the batches of the finished draw list, not the scene records, so it checks
  // where the lines are drawn. A layer may have several batches, and each range runs up to but not
  // including end.
  for (const Batch& b : r->draw.batches) {
    const Range& thin = b.records[kThinLineRecords];
    (b.layer == kFrontLayer ? front : back) += thin.end - thin.begin;
  }
  EXPECT_EQ(back, 2u);
  EXPECT_EQ(front, 2u);
}

TEST(SceneParser, DescribesWhatItSkipped) {
  // The counts are set by hand, which tests the wording apart from the parser: singular and
  // plural, the order of the parts, and an empty description when nothing was skipped.
  SkipCounts s;
  EXPECT_EQ(describe_skips(s), "");
  s.unknown_elements = 1;
  s.bad_elements = 2;
  EXPECT_EQ(describe_skips(s), "skipped 1 unknown element, 2 elements with missing or bad numbers");
  // The place is added only once a line is known; with the line at 0 the sentence above has no
  // brackets.
  s.first_bad_line = 12;
  s.stray_text = 1;
  EXPECT_EQ(describe_skips(s),
            "skipped 1 unknown element, 2 elements with missing or bad numbers (the first at line 12), 1 piece of "
            "text outside the elements");
}

// The warning names the line of the first element with a bad number, past
// the holes, however the file is cut into pieces.
TEST(SceneParser, NamesTheLineOfTheFirstBadNumber) {
  // Both end in a newline, so each adds one line, and they differ only in whether the value is a
  // hole or bad.
  const std::string hole = "<col r=\"1\" g=\"nan\" b=\"nan\" t=\"1\"/>\n",
                    bad = "<col r=\"1\" g=\"x\" b=\"0\" t=\"1\"/>\n";
  std::string text;
  for (int k = 0; k < 40; ++k) text += hole + kQuad;
  text += "\n" + bad + kQuad + bad;
  // The text is longer than 4096 bytes, so even the largest piece splits it and the line count has
  // to carry over.
  for (std::size_t chunk : {0, 1, 64, 4096}) {
    SCOPED_TRACE(chunk);
    auto r = load(text, chunk);
    ASSERT_TRUE(r->ok);
    EXPECT_EQ(r->scene.skipped.bad_elements, 2u);
    EXPECT_EQ(r->scene.skipped.first_bad_line, 82u);
  }
}

// A small scene with every element, as the writer prints them.
std::string every_element_scene() {
  // Its unknown part is the single <bogus/>, which gives the one unknown element expected below.
  // The last label, 300 letters long, is there to run across several small pieces, and the title
  // holds "<b>" and "&" to be split as well.
  return "<set_camera>\n <frustum fov=\"45\" min=\"10\" max=\"1000\" />\n <position x=\"120\" y=\"130\" "
         "z=\"140\" />\n <pointat x=\"0\" y=\"-5\" z=\"0\" />\n</set_camera>\n"
         "<bgcolor r=\"0.5\" g=\"0.5\" b=\"0.6\"/>\n<def_obj kind=\"plot3d\">\n"
         "<col r=\"0.3\" g=\"0.5\" b=\"0.3\" t=\"1\"/>\n<col r=\"0\" g=\"0.117809\" b=\"0.882191\" t=\"1\"/>\n" +
         quad("-49.9987 -45.0715 49.9983", "-47.4347 -44.316 49.9983", "-47.4347 -44.3324 46.5501",
              "-49.9987 -45.0715 46.5501") +
         "<col r=\"0.0\" g=\"0.0\" b=\"0.1\" t=\"1.0\"/>\n" +
         quad("-49.9987 -45.0715 49.9983", "-49.9987 -45.0715 46.5501", "-47.4347 -44.3324 46.5501",
              "-47.4347 -44.316 49.9983") +
         "</def_obj>\n\n" + kLine + kLine +
         "\n<inst_obj name=\"graph\" kind=\"plot3d\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n"
         "\n<def_box kind=\"box0_0\" length=\"24.9938\" width=\"24.9938\" height=\"12.5\" r=\"0\" g=\"0\" b=\"1\" transp=\"1\"/>\n"
         "\n<def_cylinder kind=\"cyl0_1\" radius=\"12.4969\" nslices=\"32\" height=\"50\" r=\"0\" g=\"1\" b=\"0\" transp=\"1\"/>\n"
         "<def_obj kind=\"bars\">\n"
         "<inst_obj name=\"bar0_0\" kind=\"box0_0\"  x=\"-24.9938\" y=\"-43.75\" z=\"24.9938\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
         "<inst_obj name=\"bar0_1\" kind=\"cyl0_1\"  x=\"24.9938\" y=\"-25\" z=\"24.9938\" xang=\"0\" yang=\"0\" zang=\"0\" />\n"
         "</def_obj>\n\n<inst_obj name=\"graph\" kind=\"bars\"  x=\"0\" y=\"0\" z=\"0\"  xang=\"0\" yang=\"0\" zang=\"0\" />\n\n"
         "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n\n"
         "\n<text name=\"x0\" x=\"-49.7987\" y=\"-52\" z=\"53\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">0</text>\n"
         "\n<bgfgstate state = \"F\"/>\n<text name=\"graph_title\" x=\"45.8333\" y=\"-1.5\" z=\"0\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.37037\" thickness=\"2\"> A <b> & c </text>\n<bgfgstate state = \"B\"/>\n\n"
         "<text name=\"ylabel\" x=\"54.5\" y=\"-58.5\" z=\"1.32042\" xang=\"0\" yang=\"90\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.352113\" thickness=\"1\" face=\"camera\"> Y </text>\n"
         "<!-- a comment --><bogus/>\n" +
         text_element(" face=\"camera\"", std::string(300, 'W').c_str());
}

TEST(SceneParser, ChunkBoundariesDoNotChangeTheResult) {
  std::string text = every_element_scene();
  auto whole = load(text, 0, false);
  ASSERT_TRUE(whole->ok) << whole->error.message;
  // Without these checks two empty lists would compare as equal and prove nothing.
  ASSERT_GT(whole->scene.quads.size(), 0u);
  ASSERT_GT(whole->scene.strokes.size(), 0u);
  // The text defines four kinds, plot3d, box0_0, cyl0_1 and bars; the list holds two entries
  // beyond them.
  ASSERT_EQ(whole->scene.types.size(), 6u);
  // The sizes go from single bytes, where each token is split, to 4096, and most are not powers of
  // two, so the cuts fall at many different places in the elements.
  for (std::size_t chunk : {1, 2, 5, 17, 64, 333, 4096}) {
    SCOPED_TRACE(std::string("chunk ") + std::to_string(chunk));
    auto part = load(text, chunk, false);
    ASSERT_TRUE(part->ok) << part->error.line << ": " << part->error.message;
    EXPECT_TRUE(same_records(part->scene.quads, whole->scene.quads));
    EXPECT_TRUE(same_records(part->scene.lines, whole->scene.lines));
    EXPECT_TRUE(same_records(part->scene.thin_lines, whole->scene.thin_lines));
    EXPECT_TRUE(same_records(part->scene.strokes, whole->scene.strokes));
    EXPECT_TRUE(same_records(part->scene.instances, whole->scene.instances));
    EXPECT_EQ(part->scene.types.size(), whole->scene.types.size());
    EXPECT_EQ(part->scene.skipped.unknown_elements, 1u);
    EXPECT_EQ(part->scene.line_count, whole->scene.line_count);
    // The total has to count each byte once, also those held over from one piece to the next.
    EXPECT_EQ(part->scene.bytes, text.size());
  }
}

// Every prefix of a scene either loads (holding no more than the whole) or
// fails with a line inside the prefix; under the address sanitizer this also
// proves that no read passes the end.
TEST(SceneParser, EveryTruncationLoadsOrFailsCleanly) {
  std::string text = every_element_scene();
  auto whole = load(text);
  ASSERT_TRUE(whole->ok);
  std::size_t lines = 1;
  // Starts with the empty prefix and ends with the complete text, hence the <= and the guard
  // before looking at n - 1.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    // A newline at the end of the prefix already opens the next line, so an error at the end of
    // the input may name that line.
    if (n > 0 && text[n - 1] == '\n') ++lines;
    for (std::size_t chunk : {std::size_t(0), std::size_t(7)}) {
      auto r = load(std::string_view(text).substr(0, n), chunk);
      if (r->ok) {
        ASSERT_LE(r->scene.instances.size(), whole->scene.instances.size()) << n;
        ASSERT_LE(r->scene.thin_lines.size(), whole->scene.thin_lines.size()) << n;
      } else {
        ASSERT_GE(r->error.line, 1u) << n;
        ASSERT_LE(r->error.line, lines) << n << ": " << r->error.message;
      }
    }
  }
}

TEST(SceneParser, ReportsAMissingFile) {
  Scene scene;
  LoadError error;
  // The same scene and error serve both calls, so the second failure has to overwrite the message
  // of the first.
  EXPECT_FALSE(load_scene_file(testing::scene_dir() + "/no-such.scn", scene, error));
  EXPECT_EQ(error.line, 0u);
  EXPECT_EQ(error.message, "No such file or directory");
  // The directory exists and may even open for reading, so this failure has to be noticed
  // separately from a missing path.
  EXPECT_FALSE(load_scene_file(testing::scene_dir(), scene, error));
  EXPECT_EQ(error.message, "Is a directory");
}

}  // namespace
}  // namespace scenevu
