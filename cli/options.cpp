#include "cli/options.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/number_read.h"
#include "surfgram/color_map.h"

namespace surfgram {

namespace {

// The arguments being parsed: at(i) is argv[i]; i is the option's place.
struct Args {
  int n;
  const char* const* argv;
  int i;
  std::FILE* console;
  // The argument k places after the option, or null past the end.
  const char* after(int k) const { return i + k < n ? argv[i + k] : nullptr; }
};

enum class Step { kNext, kError };

using Apply = Step (*)(Args& a, PlotSettings& s, ReadOptions& read);

// How an argument matches an option's name: exactly, or by beginning with it
// (the published short forms: -ni, -norain, -wire, -surface, -bar, -h). An
// exact match anywhere in the table wins over a prefix match, so -header is
// never taken for -h.
enum class Match { kExact, kPrefix };

// One option: how it is matched, what it does, and how the help shows it.
// The table below is the one list of options: parsing, the -h summary, the
// --help list of added options and the manual-page check all read it.
struct OptionSpec {
  const char* name;  // as matched
  Match match;
  Apply apply;
  // The option's row in the -h summary, exactly as published, or null.
  const char* summary;
  // In --help's added options: the option with its values, and what it does
  // ("{maps}" stands for the colour maps' names); null when not listed.
  const char* added_option;
  const char* added_effect;
  // The name the manual page documents it by, when not name itself (null:
  // name; "" for options it does not document).
  const char* documented_as;
};

Step fail(Args& a, const char* message) {
  std::fputs(message, a.console);
  return Step::kError;
}

// An integer outside 0 to 2 is not an error here: it becomes kUnknown and parsing goes on.
BarKind bar_kind(int n) {
  switch (n) {
    case 0:
      return BarKind::kNone;
    case 1:
      return BarKind::kBoxes;
    case 2:
      return BarKind::kPillars;
    default:
      return BarKind::kUnknown;
  }
}

template <bool PlotSettings::*Flag, bool Value>
Step set_flag(Args&, PlotSettings& s, ReadOptions&) {
  s.*Flag = Value;
  return Step::kNext;
}

template <float PlotSettings::*Direction>
Step reverse(Args&, PlotSettings& s, ReadOptions&) {
  s.*Direction = -(s.*Direction);
  return Step::kNext;
}

// One end of a range: a number, not a missing value (nan has no place on an
// axis, as inf has none).
bool parse_range_end(const char* text, float& value) { return parse_float(text, value) && !std::isnan(value); }

// -zrange, -xrange, -yrange: two numbers, put in order.
template <char Axis, std::optional<GivenRange> PlotSettings::*Range>
Step range(Args& a, PlotSettings& s, ReadOptions&) {
  if (a.n < a.i + 3) {
    std::fprintf(a.console, "Error missing values in -%crange.\n", Axis - 'A' + 'a');
    return Step::kError;
  }
  GivenRange r{};
  if (!parse_range_end(a.after(1), r.lo)) {
    std::fprintf(a.console, "Error bad min-%c range (%s).\n", Axis, a.after(1));
    return Step::kError;
  }
  a.i += 2;
  if (!parse_range_end(a.argv[a.i], r.hi)) {
    std::fprintf(a.console, "Error bad max-%c range (%s).\n", Axis, a.argv[a.i]);
    return Step::kError;
  }
  if (r.lo > r.hi) std::swap(r.lo, r.hi);
  s.*Range = r;
  return Step::kNext;
}

Step background(Args& a, PlotSettings& s, ReadOptions&) {
  if (a.n < a.i + 4) return fail(a, "Error missing values in -bg.\n");
  static constexpr const char* kColors[] = {"red", "green", "blue"};
  float* fields[] = {&s.bg_red, &s.bg_green, &s.bg_blue};
  for (int k = 0; k < 3; ++k) {
    ++a.i;
    if (!parse_float(a.argv[a.i], *fields[k])) {
      std::fprintf(a.console, "Error bad background %s color (%s).\n", kColors[k], a.argv[a.i]);
      return Step::kError;
    }
  }
  return Step::kNext;
}

// -title and the axis labels: the next argument, whatever it is.
constexpr char kMissingTitle[] = "Missing title\n";
constexpr char kMissingXLabel[] = "Missing x-label\n";
constexpr char kMissingYLabel[] = "Missing y-label\n";
constexpr char kMissingZLabel[] = "Missing z-label\n";

template <auto Field, const char* Missing>
Step text(Args& a, PlotSettings& s, ReadOptions&) {
  ++a.i;
  if (a.i == a.n) return fail(a, Missing);
  s.*Field = a.argv[a.i];
  return Step::kNext;
}

// -xlabel, -ylabel and -zlabel, which win over the names the file gives its
// axes and values.
template <auto Field, bool PlotSettings::*Given, const char* Missing>
Step axis_label(Args& a, PlotSettings& s, ReadOptions& read) {
  if (text<Field, Missing>(a, s, read) == Step::kError) return Step::kError;
  s.*Given = true;
  return Step::kNext;
}

// -xres and -yres: accepted for compatibility; the value has no effect. As
// the last argument the option is ignored.
Step ignored_value(Args& a, PlotSettings&, ReadOptions&) {
  if (a.i + 1 < a.n) ++a.i;
  return Step::kNext;
}

Step bar_graph(Args& a, PlotSettings& s, ReadOptions&) {
  ++a.i;
  if (a.i == a.n) return fail(a, "Missing bar_graph kind\n");
  int kind = 0;
  if (!parse_int(a.argv[a.i], kind)) {
    std::fprintf(a.console, "Bad int bar_graph kind '%s'\n", a.argv[a.i]);
    return Step::kError;
  }
  s.bar_graph = bar_kind(kind);
  s.surface = false;
  s.wireframe = false;
  return Step::kNext;
}

Step grid_layout(Args&, PlotSettings&, ReadOptions& read) {
  read.grid = true;
  return Step::kNext;
}

Step xyz_layout(Args&, PlotSettings&, ReadOptions& read) {
  read.xyz = true;
  return Step::kNext;
}

Step row_names(Args&, PlotSettings&, ReadOptions& read) {
  read.row_names = true;
  return Step::kNext;
}

// -o: the scene file's name, whatever it is.
Step scene_file(Args& a, PlotSettings& s, ReadOptions&) {
  ++a.i;
  if (a.i == a.n) return fail(a, "Missing scene file name after -o.\n");
  s.scene_path = a.argv[a.i];
  return Step::kNext;
}

// -array: the array of a .npz archive, whatever its name.
Step array(Args& a, PlotSettings&, ReadOptions& read) {
  ++a.i;
  if (a.i == a.n) return fail(a, "Missing array name after -array.\n");
  read.array = a.argv[a.i];
  return Step::kNext;
}

template <HeaderChoice Choice>
Step header(Args&, PlotSettings&, ReadOptions& read) {
  read.header = Choice;
  return Step::kNext;
}

// -band N and -slice K: one number from 1, the band of a raster or the 2-D
// slice of a variable of a NetCDF or HDF5 file (its bands to GDAL).
template <bool AsSlice>
Step band(Args& a, PlotSettings&, ReadOptions& read) {
  const char* what = AsSlice ? "slice" : "band";
  ++a.i;
  if (a.i == a.n) {
    std::fprintf(a.console, "Error: Missing %s number after -%s.\n", what, what);
    return Step::kError;
  }
  int k = 0;
  if (!parse_whole_int(a.argv[a.i], k) || k < 1) {
    std::fprintf(a.console, "Error: Bad %s number '%s' (-%s takes 1, 2, ...).\n", what, a.argv[a.i], what);
    return Step::kError;
  }
  read.band = k;
  read.band_as_slice = AsSlice;
  return Step::kNext;
}

Step variable(Args& a, PlotSettings&, ReadOptions& read) {
  ++a.i;
  if (a.i == a.n) return fail(a, "Error: Missing variable name after -var.\n");
  read.variable = a.argv[a.i];
  return Step::kNext;
}

Step colormap(Args& a, PlotSettings& s, ReadOptions&) {
  ++a.i;
  if (a.i == a.n) {
    std::fprintf(a.console, "Missing colormap name: %s.\n", color_map_names().c_str());
    return Step::kError;
  }
  const std::optional<ColorMap> map = color_map_named(a.argv[a.i]);
  if (!map) {
    std::fprintf(a.console, "Error: Unknown colormap '%s': use %s.\n", a.argv[a.i], color_map_names().c_str());
    return Step::kError;
  }
  s.colormap = *map;
  return Step::kNext;
}

Step summary(Args& a, PlotSettings& s, ReadOptions&) {
  print_options_summary(a.console);
  s.help_shown = true;
  return Step::kNext;
}

Step full_help(Args& a, PlotSettings& s, ReadOptions&) {
  print_options_summary(a.console);
  print_added_options(a.console);
  print_environment(a.console);
  s.help_shown = true;
  return Step::kNext;
}

Step version(Args& a, PlotSettings& s, ReadOptions&) {
  std::fputs("SURFGRAM version " SURFGRAM_VERSION "\n", a.console);
  s.help_shown = true;
  return Step::kNext;
}

using S = PlotSettings;

// Every option, in the order of the -h summary, then the added ones in the
// order of --help.
constexpr OptionSpec kOptions[] = {
    {"-wire", Match::kPrefix, set_flag<&S::surface, false>, "\t-wireframe   - Mesh Wire-frame only.\n", nullptr,
     nullptr, "-wireframe"},
    {"-surface", Match::kPrefix, set_flag<&S::wireframe, false>, "\t-surfaceplot - No mesh, smooth surface.\n",
     nullptr, nullptr, "-surfaceplot"},
    {"-revx", Match::kExact, reverse<&S::xdir>, "\t-revx        - Reverse the X-axis (left-right).\n", nullptr,
     nullptr, nullptr},
    {"-revy", Match::kExact, reverse<&S::ydir>, "\t-revy\t     - Reverse the Y-axis (depth).\n", nullptr, nullptr,
     nullptr},
    {"-revz", Match::kExact, reverse<&S::zdir>, "\t-revz\t     - Reverse the Z-axis (up-down).\n", nullptr,
     nullptr, nullptr},
    {"-norain", Match::kPrefix, set_flag<&S::rainbow, false>,
     "\t-norainbow   - No color-coded height map.  Use uniform surface color.\n", nullptr, nullptr, "-norainbow"},
    {"-title", Match::kExact, text<&S::title, kMissingTitle>, "\t-title \"xx\"  - Set graph title label.\n",
     nullptr, nullptr, nullptr},
    {"-xlabel", Match::kExact, axis_label<&S::xlabel, &S::xlabel_given, kMissingXLabel>,
     "\t-xlabel \"xx\" - Set X-axis label.  (Matrix columns, graph left-right)\n", nullptr, nullptr, nullptr},
    {"-ylabel", Match::kExact, axis_label<&S::ylabel, &S::ylabel_given, kMissingYLabel>,
     "\t-ylabel \"xx\" - Set Y-axis label.  (Matrix rows, graph depth-axis)\n", nullptr, nullptr, nullptr},
    {"-zlabel", Match::kExact, axis_label<&S::zlabel, &S::zlabel_given, kMissingZLabel>,
     "\t-zlabel \"xx\" - Set Z-axis label.  (Matrix values, graph up-down)\n", nullptr, nullptr, nullptr},
    {"-zrange", Match::kExact, range<'Z', &S::zrange>, "\t-zrange z Z  - Force min and max Z-range.\n", nullptr,
     nullptr, nullptr},
    {"-xrange", Match::kExact, range<'X', &S::xrange>,
     "\t-xrange x X  - Merely sets number range displayed on the X-axis.\n", nullptr, nullptr, nullptr},
    {"-yrange", Match::kExact, range<'Y', &S::yrange>,
     "\t-yrange y Y  - Merely sets number range displayed on the Y-axis.\n", nullptr, nullptr, nullptr},
    {"-bar", Match::kPrefix, bar_graph,
     "\t-bar_graph x - Bar-graph. (1 = rectangular bars, 2 = circular pillars.)\n", nullptr, nullptr,
     "-bar_graph"},
    {"-bg", Match::kExact, background, "\t-bg r g b    - Set background color. RGB in range 0.0 - 1.0.\n", nullptr,
     nullptr, nullptr},
    {"-ni", Match::kPrefix, set_flag<&S::interactive, false>,
     "\t-ni          - Not interactive.  Do not invoke SCENEVU automatically.\n", nullptr, nullptr, nullptr},
    {"-h", Match::kPrefix, summary, "\t-h           - Print this options summary.\n", nullptr, nullptr, nullptr},
    {"-xres", Match::kExact, ignored_value, nullptr, nullptr, nullptr, ""},
    {"-yres", Match::kExact, ignored_value, nullptr, nullptr, nullptr, ""},
    {"-grid", Match::kExact, grid_layout, nullptr, "-grid",
     "One matrix row a line, values separated by commas, tabs or blanks (.csv and .tsv files always).", nullptr},
    {"-xyz", Match::kExact, xyz_layout, nullptr, "-xyz",
     "Three columns x y z a line: points on a lattice of their x and y (.xyz files always).", nullptr},
    {"-header", Match::kExact, header<HeaderChoice::kSkip>, nullptr, "-header",
     "Grid layout: skip the first data line (column names).", nullptr},
    {"-noheader", Match::kExact, header<HeaderChoice::kRead>, nullptr, "-noheader",
     "Grid layout: read the first data line as data.", nullptr},
    {"-band", Match::kExact, band<false>, nullptr, "-band N",
     "Rasters (GeoTIFF, NetCDF, ...): read band N, from 1 (the first by default).", nullptr},
    {"-var", Match::kExact, variable, nullptr, "-var NAME",
     "NetCDF and HDF5: read the variable NAME (by default the only one of 2 or more dimensions).", nullptr},
    {"-slice", Match::kExact, band<true>, nullptr, "-slice K",
     "A variable of 3 or 4 dimensions: read its 2-D slice K, from 1, outer dimensions slowest.", nullptr},
    {"-rownames", Match::kExact, row_names, nullptr, "-rownames",
     "Grid layout: the first field of every row is its name or coordinate, not data.", nullptr},
    {"-nocoords", Match::kExact, set_flag<&S::file_axes, false>, nullptr, "-nocoords",
     "Axes that number the cells, not the coordinates, names and labels the file gives them.", nullptr},
    {"-o", Match::kExact, scene_file, nullptr, "-o FILE.scn",
     "Write the scene to FILE.scn (needed for standard input, -, and for pipes and devices).", nullptr},
    {"-array", Match::kExact, array, nullptr, "-array NAME",
     "The array NAME of a .npz archive (needed when it holds more than one 2-D array).", nullptr},
    {"-colormap", Match::kExact, colormap, nullptr, "-colormap x", "Height colours x: {maps}.", nullptr},
    {"-colorbar", Match::kExact, set_flag<&S::colorbar, true>, nullptr, "-colorbar",
     "A colour bar right of the plot, labelled at the value axis' ticks.", nullptr},
    {"-logz", Match::kExact, set_flag<&S::logz, true>, nullptr, "-logz",
     "Logarithmic value axis; values at or below 0 are left out; -zrange in values above 0.", nullptr},
    {"--help", Match::kExact, full_help, nullptr, "--help", "Print the options summary and these added options.",
     nullptr},
    {"--version", Match::kExact, version, nullptr, "--version", "Print the version.", nullptr},
};

// The option an argument names: an exact match first, then the first prefix
// match; null for a file name.
const OptionSpec* find_option(std::string_view arg) {
  for (const OptionSpec& o : kOptions)
    if (o.match == Match::kExact && arg == o.name) return &o;
  for (const OptionSpec& o : kOptions)
    if (o.match == Match::kPrefix && arg.starts_with(o.name)) return &o;
  return nullptr;
}

// A help row: the option with its values and what it does.
struct HelpRow {
  const char* option;
  const char* effect;
};

// The environment variables the tool reads, each with what it means.
constexpr HelpRow kEnvironment[] = {
    {"SCENEVU_CMD", "The command that starts the viewer on the new scene file (it may carry options of its own)."},
    {"KESTREL_ROOT", "Without SCENEVU_CMD: the tool tree whose tools/KESTREL_MTYPE/scenevu.exe is the viewer."},
    {"KESTREL_MTYPE", "The machine-type folder in that tree."},
};

// A heading, one line a row with its name padded to width, and a blank line.
// "{maps}" in an effect stands for the names of the colour maps, so that the
// help follows their table.
void print_table(std::FILE* console, const char* heading, std::span<const HelpRow> rows, int width) {
  std::fputs(heading, console);
  for (const HelpRow& row : rows) {
    std::string effect = row.effect;
    if (const std::size_t at = effect.find("{maps}"); at != std::string::npos)
      effect.replace(at, 6, color_map_names(true));
    std::fprintf(console, "\t%-*s - %s\n", width, row.option, effect.c_str());
  }
  std::fputs("\n", console);
}

}  // namespace

void print_options_summary(std::FILE* console) {
  std::fputs("\nSURFGRAM version " SURFGRAM_VERSION "\n", console);
  std::fputs("Options:\n", console);
  for (const OptionSpec& o : kOptions)
    if (o.summary) std::fputs(o.summary, console);
  std::fputs("\n", console);
}

void print_added_options(std::FILE* console) {
  std::vector<HelpRow> rows;
  for (const OptionSpec& o : kOptions)
    if (o.added_option) rows.push_back({o.added_option, o.added_effect});
  print_table(console, "Added options:\n", rows, 12);
}

// 13 is the length of KESTREL_MTYPE, the longest name in the table, so the dashes line up.
void print_environment(std::FILE* console) { print_table(console, "Environment:\n", kEnvironment, 13); }

std::vector<std::string> documented_options() {
  std::vector<std::string> names;
  for (const OptionSpec& o : kOptions) {
    const char* name = o.documented_as ? o.documented_as : o.name;
    if (*name) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> environment_variables() {
  std::vector<std::string> names;
  for (const HelpRow& row : kEnvironment) names.emplace_back(row.option);
  return names;
}

ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& s, std::FILE* console) {
  // -grid, -header and -noheader are still accepted through this overload, but their choices are
  // dropped with this local.
  ReadOptions unused;
  return parse_options(argc, argv, s, unused, console);
}

ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& s, ReadOptions& read,
                           std::FILE* console) {
  Args a{argc, argv, 1, console};
  if (argc <= 1) {
    std::fputs("Missing file name.\n", console);
    return ParseOutcome::kError;
  }
  for (; a.i < argc; ++a.i) {
    const std::string_view arg = argv[a.i];
    if (const OptionSpec* option = find_option(arg)) {
      if (option->apply(a, s, read) == Step::kError) return ParseOutcome::kError;
    } else if (!s.input_path) {
      s.input_path = std::string(arg);
    }
  }

  // The logarithmic axis takes its forced range in values, wherever the
  // options stand; equal values (no forced range) must be valid too.
  if (s.logz && s.zrange && !(s.zrange->lo > 0)) {
    std::fputs("Error: -zrange with -logz needs both values above 0.\n", console);
    return ParseOutcome::kError;
  }
  if (!s.input_path) {
    if (s.help_shown) return ParseOutcome::kDone;
    std::fputs("Missing file name.\n", console);
    return ParseOutcome::kError;
  }
  return ParseOutcome::kRun;
}

}  // namespace surfgram
