/*
 * Runs command lines through parse_options and compares three results: the outcome, the settings
 * filled in and the exact text on the console. Most tests are tables of cases, where each row
 * gives the arguments and what they must produce, and one loop checks the rows. The helpers put
 * the program's name in front of the arguments and catch the console output in a ConsoleCapture.
 * Expected help output is built from the print functions themselves, so wording is pinned in one
 * place only: the summary's in SummaryIsByteExact. The added options are checked for their layout
 * and for a few names.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "surfgram/color_map.h"
#include "tests/console_capture.h"

using namespace surfgram;
using surfgram::testing::ConsoleCapture;

namespace {

// What one call of parse_options left behind. The settings are kept on an error too, but they are
// then only partly filled.
struct Parsed {
  ParseOutcome outcome;
  PlotSettings settings;
  std::string console;
};

// Takes the arguments by value: the argv pointers lead into these strings, so the list must not
// change once argv is being built. The strings die on return while the settings live on in the
// result, so the settings must hold their own copies of any text.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "surfgram");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  // The closing null pointer, as main gets it; the count passed below leaves it out.
  argv.push_back(nullptr);
  ConsoleCapture console;
  Parsed p;
  p.outcome = parse_options(static_cast<int>(args.size()), argv.data(), p.settings, console.file());
  p.console = console.text();
  return p;
}

// The summary as printed now. The tables use it as expected text, so a change of wording shows up
// only in SummaryIsByteExact.
std::string summary() {
  ConsoleCapture console;
  print_options_summary(console.file());
  return console.text();
}

std::string added_options() {
  ConsoleCapture console;
  print_added_options(console.file());
  return console.text();
}

// Printed again at each call and compared within the same run, so the text may differ from one
// machine to another.
std::string environment() {
  ConsoleCapture console;
  print_environment(console.file());
  return console.text();
}

// Tabs and runs of blanks count: -revy and -revz are followed by a tab and five blanks, the other
// options by blanks alone.
TEST(Options, SummaryIsByteExact) {
  EXPECT_EQ(summary(),
            "\nSURFGRAM version 2.1\n"
            "Options:\n"
            "\t-wireframe   - Mesh Wire-frame only.\n"
            "\t-surfaceplot - No mesh, smooth surface.\n"
            "\t-revx        - Reverse the X-axis (left-right).\n"
            "\t-revy\t     - Reverse the Y-axis (depth).\n"
            "\t-revz\t     - Reverse the Z-axis (up-down).\n"
            "\t-norainbow   - No color-coded height map.  Use uniform surface color.\n"
            "\t-title \"xx\"  - Set graph title label.\n"
            "\t-xlabel \"xx\" - Set X-axis label.  (Matrix columns, graph left-right)\n"
            "\t-ylabel \"xx\" - Set Y-axis label.  (Matrix rows, graph depth-axis)\n"
            "\t-zlabel \"xx\" - Set Z-axis label.  (Matrix values, graph up-down)\n"
            "\t-zrange z Z  - Force min and max Z-range.\n"
            "\t-xrange x X  - Merely sets number range displayed on the X-axis.\n"
            "\t-yrange y Y  - Merely sets number range displayed on the Y-axis.\n"
            "\t-bar_graph x - Bar-graph. (1 = rectangular bars, 2 = circular pillars.)\n"
            "\t-bg r g b    - Set background color. RGB in range 0.0 - 1.0.\n"
            "\t-ni          - Not interactive.  Do not invoke SCENEVU automatically.\n"
            "\t-h           - Print this options summary.\n\n");
}

// Usage errors: each message once, with the offending text where it has one.
struct ErrorCase {
  // Without the program's name, which parse() adds; an empty list is therefore a call with no
  // arguments.
  std::vector<std::string> args;
  std::string console;
};

// An option that takes values first needs enough arguments after it, then reads them from left to
// right and stops at the first bad one. With "-zrange -5 -wire data.txt" the -5 is a good minimum,
// so the message is about -wire as the maximum. The value 1e39 is a well-formed number but too
// large for a float, whose maximum is about 3.4e38, so it is refused as well.
TEST(Options, UsageErrors) {
  const ErrorCase cases[] = {
      {{}, "Missing file name.\n"},
      {{"-ni"}, "Missing file name.\n"},
      {{"data.txt", "-zrange", "1"}, "Error missing values in -zrange.\n"},
      {{"-zrange", "x", "2", "d"}, "Error bad min-Z range (x).\n"},
      // Values are consumed whatever they look like.
      {{"-zrange", "-5", "-wire", "data.txt"}, "Error bad max-Z range (-wire).\n"},
      {{"-xrange", "1"}, "Error missing values in -xrange.\n"},
      {{"-xrange", "a", "1", "d"}, "Error bad min-X range (a).\n"},
      {{"-xrange", "1", "b", "d"}, "Error bad max-X range (b).\n"},
      {{"-yrange"}, "Error missing values in -yrange.\n"},
      {{"-yrange", "", "1", "d"}, "Error bad min-Y range ().\n"},
      {{"-yrange", "1", "inf", "d"}, "Error bad max-Y range (inf).\n"},
      // A missing value is no end of a range, as inf is none.
      {{"-zrange", "nan", "nan", "d"}, "Error bad min-Z range (nan).\n"},
      {{"-xrange", "1", "NaN", "d"}, "Error bad max-X range (NaN).\n"},
      {{"-yrange", "-nan", "1", "d"}, "Error bad min-Y range (-nan).\n"},
      {{"-bg", "1", "1"}, "Error missing values in -bg.\n"},
      {{"-bg", "r", "1", "1", "d"}, "Error bad background red color (r).\n"},
      {{"-bg", "1", "g", "1", "d"}, "Error bad background green color (g).\n"},
      {{"-bg", "1", "1", "1e39", "d"}, "Error bad background blue color (1e39).\n"},
      {{"d", "-title"}, "Missing title\n"},
      {{"d", "-xlabel"}, "Missing x-label\n"},
      {{"d", "-ylabel"}, "Missing y-label\n"},
      {{"d", "-zlabel"}, "Missing z-label\n"},
      {{"d", "-bar_graph"}, "Missing bar_graph kind\n"},
      {{"-bar_graph", "x", "d"}, "Bad int bar_graph kind 'x'\n"},
      // Options before the failing one have already taken effect.
      {{"-h", "-bar", "?"}, summary() + "Bad int bar_graph kind '?'\n"},
      // Colour maps: exact names only, and the message lists them.
      {{"d", "-colormap"},
       "Missing colormap name: rainbow, viridis, cividis, magma, inferno, plasma, gray or "
       "coolwarm.\n"},
      {{"-colormap", "Viridis", "d"},
       "Error: Unknown colormap 'Viridis': use rainbow, viridis, cividis, magma, inferno, plasma, "
       "gray or coolwarm.\n"},
      {{"-colormap", "grey", "d"},
       "Error: Unknown colormap 'grey': use rainbow, viridis, cividis, magma, inferno, plasma, "
       "gray or coolwarm.\n"},
      // A logarithmic value axis takes a range above 0 only, in either
      // order of the options, also when the pair forces nothing.
      {{"-logz", "-zrange", "0", "10", "d"}, "Error: -zrange with -logz needs both values above 0.\n"},
      {{"-zrange", "10", "-1", "d", "-logz"}, "Error: -zrange with -logz needs both values above 0.\n"},
      {{"-zrange", "-2", "-2", "-logz", "d"}, "Error: -zrange with -logz needs both values above 0.\n"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Brackets round each argument keep an empty one visible in the trace, as [].
    for (const auto& a : c.args) joined.append("[").append(a).append("]");
    SCOPED_TRACE(joined);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.outcome, ParseOutcome::kError);
    // The whole console text is compared, so a second message after the first error would fail
    // here too.
    EXPECT_EQ(p.console, c.console);
  }
}

// Accepted argument lists and the settings they give.
struct SettingsCase {
  std::vector<std::string> args;
  // Gets the settings only after the outcome was found to be kRun, so it may dereference
  // input_path.
  std::function<void(const PlotSettings&)> check;
};

TEST(Options, Settings) {
  // Where two flags matter together, a row folds them into one number: surface + 2 * wireframe is
  // 1 only when surface is on and wireframe off, and a plain sum of 0 means that both are off.
  const SettingsCase cases[] = {
      {{"data.txt"},
       [](const PlotSettings& s) {
         EXPECT_EQ(*s.input_path, "data.txt");
         EXPECT_TRUE(s.interactive);
         EXPECT_TRUE(s.rainbow);
         EXPECT_TRUE(s.surface);
         EXPECT_TRUE(s.wireframe);
         EXPECT_EQ(s.bar_graph, BarKind::kNone);
         EXPECT_EQ(s.xdir, 1.0f);
         EXPECT_EQ(s.ydir, -1.0f);
         EXPECT_EQ(s.zdir, 1.0f);
         EXPECT_FALSE(s.zrange.has_value());
         EXPECT_FALSE(s.xrange.has_value());
         EXPECT_FALSE(s.yrange.has_value());
         EXPECT_FALSE(s.title.has_value());
         // The three default labels in one comparison: X, Y and Z joined.
         EXPECT_EQ(s.xlabel + s.ylabel + s.zlabel, "XYZ");
       }},
      // Prefix matches: the long forms of the summary, and anything after.
      {{"-nice.txt", "-norainbow", "-wireframe", "d"},
       [](const PlotSettings& s) {
         // Set by -nice.txt, which begins with -ni and is therefore taken as that option, not as a
         // file name.
         EXPECT_FALSE(s.interactive);
         EXPECT_FALSE(s.rainbow);
         EXPECT_FALSE(s.surface);
         EXPECT_TRUE(s.wireframe);
         EXPECT_EQ(*s.input_path, "d");
       }},
      {{"-surfaceplot", "d"}, [](const PlotSettings& s) { EXPECT_EQ(s.surface + 2 * s.wireframe, 1); }},
      {{"-wire", "-surface", "d"}, [](const PlotSettings& s) { EXPECT_EQ(s.surface + s.wireframe, 0); }},
      // Exact matches: -revxx is a free argument, the first one the path.
      {{"-revxx", "-revx", "d"},
       [](const PlotSettings& s) {
         // The first free argument becomes the path even though it starts with a dash; the later
         // "d" is ignored.
         EXPECT_EQ(*s.input_path, "-revxx");
         EXPECT_EQ(s.xdir, -1.0f);
       }},
      {{"-revy", "-revy", "-revz", "d"},
       [](const PlotSettings& s) {
         // Two -revy cancel out and leave ydir at its default of -1, while a single -revz takes
         // zdir from 1 to -1.
         EXPECT_EQ(s.ydir, -1.0f);
         EXPECT_EQ(s.zdir, -1.0f);
       }},
      {{"-zrange", "5", "1", "d"},
       [](const PlotSettings& s) {
         // The pair is stored in rising order, whichever way round it was typed.
         EXPECT_EQ(s.zrange->lo, 1.0f);
         EXPECT_EQ(s.zrange->hi, 5.0f);
       }},
      {{"-zrange", "5", "5", "-xrange", " 1abc", "+2", "-yrange", "-1e-3", ".5", "d"},
       [](const PlotSettings& s) {
         // An equal pair is accepted and kept as given; force_value_range later treats it as no
         // forced range.
         EXPECT_EQ(s.zrange->lo, 5.0f);
         EXPECT_EQ(s.zrange->hi, 5.0f);
         // Only the start of the text has to be a number: in " 1abc" the blank is skipped and the
         // letters after the 1 are ignored.
         EXPECT_EQ(s.xrange->lo, 1.0f);
         EXPECT_EQ(s.xrange->hi, 2.0f);
         EXPECT_EQ(s.yrange->lo, -1e-3f);
         EXPECT_EQ(s.yrange->hi, 0.5f);
       }},
      {{"-bg", "2", "-1", "7", "d"},
       [](const PlotSettings& s) {
         // Colours outside 0.0 to 1.0 are neither refused nor clamped.
         EXPECT_EQ(s.bg_red, 2.0f);
         EXPECT_EQ(s.bg_green, -1.0f);
         EXPECT_EQ(s.bg_blue, 7.0f);
       }},
      {{"-title", "", "-xlabel", "Col", "-ylabel", "-h", "-zlabel", "a b", "d"},
       [](const PlotSettings& s) {
         // An empty title differs from none: the option was given, so the optional holds a value.
         // A failed ASSERT here leaves only this lambda, before the dereference below.
         ASSERT_TRUE(s.title.has_value());
         EXPECT_EQ(*s.title, "");
         EXPECT_EQ(s.xlabel, "Col");
         // The -h was consumed as the label's value, so no help is printed and help_shown stays
         // false.
         EXPECT_EQ(s.ylabel, "-h");
         EXPECT_EQ(s.zlabel, "a b");
         EXPECT_TRUE(s.xlabel_given && s.ylabel_given);
         EXPECT_FALSE(s.help_shown);
       }},
      {{"d"}, [](const PlotSettings& s) { EXPECT_FALSE(s.xlabel_given || s.ylabel_given || !s.file_axes); }},
      {{"-nocoords", "d"}, [](const PlotSettings& s) { EXPECT_FALSE(s.file_axes); }},
      // Labels of any length are kept whole.
      {{"-xlabel", std::string(2000, 'x'), "d"}, [](const PlotSettings& s) { EXPECT_EQ(s.xlabel.size(), 2000u); }},
      {{"-bar_graph", "2", "d"},
       [](const PlotSettings& s) {
         // Kind 2 gives the pillars, and choosing bars turns off both the surface and the mesh.
         EXPECT_EQ(s.bar_graph, BarKind::kPillars);
         EXPECT_EQ(s.surface + s.wireframe, 0);
       }},
      {{"-bar", "-7", "d"}, [](const PlotSettings& s) { EXPECT_EQ(s.bar_graph, BarKind::kUnknown); }},
      {{"-bar", "99999999999", "d"}, [](const PlotSettings& s) { EXPECT_EQ(s.bar_graph, BarKind::kUnknown); }},
      {{"-xres", "300", "-yres", "zz", "d"}, [](const PlotSettings& s) { EXPECT_EQ(*s.input_path, "d"); }},
      {{"d", "-xres"}, [](const PlotSettings& s) { EXPECT_EQ(*s.input_path, "d"); }},
      {{"a.txt", "b.txt", "-"}, [](const PlotSettings& s) { EXPECT_EQ(*s.input_path, "a.txt"); }},
      {{"-"}, [](const PlotSettings& s) { EXPECT_EQ(*s.input_path, "-"); }},
      // Colour maps, the colour bar and the logarithmic axis: off by default.
      {{"d"},
       [](const PlotSettings& s) {
         EXPECT_EQ(s.colormap, ColorMap::kRainbow);
         EXPECT_FALSE(s.colorbar);
         EXPECT_FALSE(s.logz);
       }},
      {{"-colormap", "coolwarm", "-colorbar", "-logz", "-zrange", "100", "0.5", "d"},
       [](const PlotSettings& s) {
         // Looked up by name, as the option does, so the row does not depend on the enumerator's
         // spelling.
         EXPECT_EQ(s.colormap, *color_map_named("coolwarm"));
         EXPECT_TRUE(s.colorbar);
         EXPECT_TRUE(s.logz);
         // Sorted like any range and kept as the values typed; their logarithms are taken only
         // when the range is applied to the grid.
         EXPECT_EQ(s.zrange->lo, 0.5f);
         EXPECT_EQ(s.zrange->hi, 100.0f);
       }},
      {{"-colormap", "gray", "-colormap", "magma", "d"},
       [](const PlotSettings& s) { EXPECT_EQ(s.colormap, *color_map_named("magma")); }},
  };
  for (const auto& c : cases) {
    std::string joined;
    // At most 20 characters of each argument, since one row carries a label of 2000.
    for (const auto& a : c.args) joined.append("[").append(a, 0, 20).append("]");
    SCOPED_TRACE(joined);
    const Parsed p = parse(c.args);
    // ASSERT, not EXPECT: the checks dereference optionals that are set only after a good parse. A
    // wrong outcome ends the whole test, and the console text tells why.
    ASSERT_EQ(p.outcome, ParseOutcome::kRun) << p.console;
    EXPECT_EQ(p.console, "");
    c.check(p.settings);
  }
}

// Help is printed as soon as its option is met, and parsing goes on. With a file name the run
// still follows (kRun); without one the outcome is kDone, not the error "Missing file name". That
// is why "-h --version" prints both texts, in that order.
TEST(Options, HelpAndVersion) {
  const std::string version = "SURFGRAM version 2.1\n";
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    std::string console;
  } cases[] = {
      {{"-h"}, ParseOutcome::kDone, summary()},
      {{"-hx"}, ParseOutcome::kDone, summary()},
      {{"--help"}, ParseOutcome::kDone, summary() + added_options() + environment()},
      {{"--version"}, ParseOutcome::kDone, version},
      {{"-h", "--version"}, ParseOutcome::kDone, summary() + version},
      {{"-h", "data.txt"}, ParseOutcome::kRun, summary()},
      {{"data.txt", "-help"}, ParseOutcome::kRun, summary()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.outcome, c.outcome);
    EXPECT_EQ(p.console, c.console);
  }
}

// The added options follow the summary in its own form: a heading, then one
// line each, a tab, the option padded to 12 columns, " - " and its effect.
TEST(Options, AddedOptionsOneLineEach) {
  const std::string text = added_options();
  ASSERT_TRUE(text.starts_with("Added options:\n")) << text;
  // The loop below relies on this empty last line to stop.
  ASSERT_TRUE(text.ends_with("\n\n")) << text;
  std::vector<std::string> options;
  std::size_t pos = text.find('\n') + 1;
  // Each pass takes one line; a newline found right at pos is the empty line and ends the loop.
  // Were there none, find would give npos, and npos + 1 wraps round to 0.
  for (std::size_t end; (end = text.find('\n', pos)) != pos; pos = end + 1) {
    const std::string line = text.substr(pos, end - pos);
    SCOPED_TRACE(line);
    // One tab, 12 columns for the option, 3 characters for " - " and at least one of text make 17.
    // It also keeps the substr from column 13 within the line.
    ASSERT_GE(line.size(), 17u);
    EXPECT_EQ(line[0], '\t');
    EXPECT_EQ(line.substr(13, 3), " - ");
    // The name without its value: in a line starting "\t-grid " the first blank is at 6, so 5
    // characters are taken from position 1.
    options.push_back(line.substr(1, line.find(' ') - 1));
  }
  // These must be present; further options may be added without touching the list.
  for (const char* o : {"-grid", "-header", "-noheader", "-o", "-array", "--help", "--version"}) {
    EXPECT_NE(std::find(options.begin(), options.end(), o), options.end()) << o;
  }
}

// The arguments after the program's name, parsed with the reading options.
ParseOutcome parse_all(const std::vector<std::string>& args, PlotSettings& settings, ReadOptions& read,
                       ConsoleCapture& console) {
  // The pointers lead into the caller's strings. Settings and reading options also belong to the
  // caller, who can look at them after an error as well.
  std::vector<const char*> argv = {"surfgram"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return parse_options(static_cast<int>(argv.size()), argv.data(), settings, read, console.file());
}

TEST(Options, ReadingOptions) {
  struct Case {
    std::vector<std::string> args;
    bool grid;
    HeaderChoice header;
    std::string console;
    // Defaults to false, so only the row for -rownames has to name it.
    bool row_names = false;
  } cases[] = {
      {{"data.txt"}, false, HeaderChoice::kDetect, ""},
      {{"-grid", "data.txt"}, true, HeaderChoice::kDetect, ""},
      {{"-header", "data.txt"}, false, HeaderChoice::kSkip, ""},  // not -h
      {{"data.txt", "-noheader"}, false, HeaderChoice::kRead, ""},
      {{"-header", "-noheader", "data.txt"}, false, HeaderChoice::kRead, ""},  // the later one holds
      {{"-headers", "data.txt"}, false, HeaderChoice::kDetect, summary()},     // a prefix of -h, as before
      {{"-rownames", "data.txt"}, false, HeaderChoice::kDetect, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ConsoleCapture console;
    PlotSettings settings;
    ReadOptions read;
    EXPECT_EQ(parse_all(c.args, settings, read, console), ParseOutcome::kRun);
    EXPECT_EQ(read.grid, c.grid);
    EXPECT_EQ(read.header, c.header);
    EXPECT_EQ(read.row_names, c.row_names);
    EXPECT_EQ(console.text(), c.console);
    EXPECT_EQ(settings.input_path, "data.txt");
  }
}

// -o and -array take the next argument whatever it is; "-" is the matrix
// file (standard input), not an option.
TEST(Options, SceneFileAndArray) {
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    // An empty {} stands for an option not given, "" for one given with an empty value; the
    // comparisons below tell them apart.
    std::optional<std::string> input, scene, array;
    std::string console;
  } cases[] = {
      {{"-", "-o", "out.scn"}, ParseOutcome::kRun, "-", "out.scn", {}, ""},
      {{"-o", "-ni", "data.npz"}, ParseOutcome::kRun, "data.npz", "-ni", {}, ""},
      {{"-array", "-o", "data.npz"}, ParseOutcome::kRun, "data.npz", {}, "-o", ""},
      {{"-o", "a.scn", "-o", "b.scn", "d"}, ParseOutcome::kRun, "d", "b.scn", {}, ""},  // the later one holds
      {{"-array", "", "d"}, ParseOutcome::kRun, "d", {}, "", ""},
      {{"d", "-o"}, ParseOutcome::kError, "d", {}, {}, "Missing scene file name after -o.\n"},
      {{"d", "-array"}, ParseOutcome::kError, "d", {}, {}, "Missing array name after -array.\n"},
  };
  for (const auto& c : cases) {
    // Uses the second argument too, so every row needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ConsoleCapture console;
    PlotSettings settings;
    ReadOptions read;
    EXPECT_EQ(parse_all(c.args, settings, read, console), c.outcome);
    EXPECT_EQ(console.text(), c.console);
    // Checked after errors as well: the path met before a failing -o or -array stays set.
    EXPECT_EQ(settings.input_path, c.input);
    EXPECT_EQ(settings.scene_path, c.scene);
    EXPECT_EQ(read.array, c.array);
  }
}

}  // namespace
