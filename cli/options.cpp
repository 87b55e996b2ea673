#include "cli/options.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/number_read.h"
#include "surfgram/color_map.h"

namespace surfgram {

namespace {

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

bool has_prefix(std::string_view arg, std::string_view option) { return arg.starts_with(option); }

// One of the three range options: its name in the messages and its pair.
struct RangeOption {
  const char* option;
  const char* axis;  // "Z", "X" or "Y"
  float PlotSettings::*min;
  float PlotSettings::*max;
};

constexpr RangeOption kRanges[] = {
    {"-zrange", "Z", &PlotSettings::zrange_min, &PlotSettings::zrange_max},
    {"-xrange", "X", &PlotSettings::xrange_min, &PlotSettings::xrange_max},
    {"-yrange", "Y", &PlotSettings::yrange_min, &PlotSettings::yrange_max},
};

}  // namespace

void print_options_summary(std::FILE* console) {
  std::fputs("\nSURFGRAM version " SURFGRAM_VERSION "\n", console);
  std::fputs(
      "Options:\n\t-wireframe   - Mesh Wire-frame only.\n"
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
      "\t-h           - Print this options summary.\n\n",
      console);
}

// The added options: the option with its values, and what it does.
struct AddedOption {
  const char* option;
  const char* effect;
};

constexpr AddedOption kAddedOptions[] = {
    {"-grid", "One matrix row a line, values separated by commas, tabs or blanks (.csv and .tsv files always)."},
    {"-header", "Grid layout: skip the first data line (column names)."},
    {"-noheader", "Grid layout: read the first data line as data."},
    {"-colormap x", "Height colours x: {maps}."},
    {"-colorbar", "A colour bar right of the plot, labelled at the value axis' ticks."},
    {"-logz", "Logarithmic value axis; values at or below 0 are left out; -zrange in values above 0."},
    {"--help", "Print the options summary and these added options."},
    {"--version", "Print the version."},
};

// The environment variables the tool reads, each with what it means.
constexpr AddedOption kEnvironment[] = {
    {"SCENEVU_CMD", "The command that starts the viewer on the new scene file (it may carry options of its own)."},
    {"KESTREL_ROOT", "Without SCENEVU_CMD: the tool tree whose tools/KESTREL_MTYPE/scenevu.exe is the viewer."},
    {"KESTREL_MTYPE", "The machine-type folder in that tree."},
};

namespace {

// A heading, one line a row with its name padded to width, and a blank line.
// "{maps}" in an effect stands for the names of the colour maps, so that the
// help follows their table.
void print_table(std::FILE* console, const char* heading, std::span<const AddedOption> rows, int width) {
  std::fputs(heading, console);
  for (const AddedOption& row : rows) {
    std::string effect = row.effect;
    if (const std::size_t at = effect.find("{maps}"); at != std::string::npos)
      effect.replace(at, 6, colour_map_names(true));
    std::fprintf(console, "\t%-*s - %s\n", width, row.option, effect.c_str());
  }
  std::fputs("\n", console);
}

}  // namespace

void print_added_options(std::FILE* console) { print_table(console, "Added options:\n", kAddedOptions, 12); }

void print_environment(std::FILE* console) { print_table(console, "Environment:\n", kEnvironment, 13); }

ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& s, std::FILE* console) {
  ReadOptions unused;
  return parse_options(argc, argv, s, unused, console);
}

ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& s, ReadOptions& read,
                           std::FILE* console) {
  const int n = argc;
  if (n <= 1) {
    std::fputs("Missing file name.\n", console);
    return ParseOutcome::kError;
  }
  auto fail = [&](const char* message) {
    std::fputs(message, console);
    return ParseOutcome::kError;
  };

  for (int i = 1; i < n; ++i) {
    const std::string_view arg = argv[i];
    if (has_prefix(arg, "-ni")) {
      s.interactive = false;
    } else if (has_prefix(arg, "-norain")) {
      s.rainbow = false;
    } else if (has_prefix(arg, "-wire")) {
      s.surface = false;
    } else if (has_prefix(arg, "-surface")) {
      s.wireframe = false;
    } else if (arg == "-revx") {
      s.xdir = -s.xdir;
    } else if (arg == "-revy") {
      s.ydir = -s.ydir;
    } else if (arg == "-revz") {
      s.zdir = -s.zdir;
    } else if (arg == "-xres" || arg == "-yres") {
      // Accepted for compatibility; the value has no effect. As the last
      // argument the option is ignored.
      if (i + 1 < n) ++i;
    } else if (arg == "-zrange" || arg == "-xrange" || arg == "-yrange") {
      const RangeOption& r = arg[1] == 'z' ? kRanges[0] : arg[1] == 'x' ? kRanges[1] : kRanges[2];
      if (n < i + 3) {
        std::fprintf(console, "Error missing values in %s.\n", r.option);
        return ParseOutcome::kError;
      }
      if (!parse_float(argv[i + 1], s.*r.min)) {
        std::fprintf(console, "Error bad min-%s range (%s).\n", r.axis, argv[i + 1]);
        return ParseOutcome::kError;
      }
      i += 2;
      if (!parse_float(argv[i], s.*r.max)) {
        std::fprintf(console, "Error bad max-%s range (%s).\n", r.axis, argv[i]);
        return ParseOutcome::kError;
      }
      if (s.*r.min > s.*r.max) std::swap(s.*r.min, s.*r.max);
    } else if (arg == "-bg") {
      if (n < i + 4) return fail("Error missing values in -bg.\n");
      static constexpr const char* kColours[] = {"red", "green", "blue"};
      float* fields[] = {&s.bg_red, &s.bg_green, &s.bg_blue};
      for (int k = 0; k < 3; ++k) {
        ++i;
        if (!parse_float(argv[i], *fields[k])) {
          std::fprintf(console, "Error bad background %s color (%s).\n", kColours[k], argv[i]);
          return ParseOutcome::kError;
        }
      }
    } else if (arg == "-title" || arg == "-xlabel" || arg == "-ylabel" || arg == "-zlabel") {
      ++i;
      if (i == n) {
        return fail(arg == "-title"    ? "Missing title\n"
                    : arg == "-xlabel" ? "Missing x-label\n"
                    : arg == "-ylabel" ? "Missing y-label\n"
                                       : "Missing z-label\n");
      }
      if (arg == "-title") {
        s.title = argv[i];
      } else if (arg == "-xlabel") {
        s.xlabel = argv[i];
      } else if (arg == "-ylabel") {
        s.ylabel = argv[i];
      } else {
        s.zlabel = argv[i];
      }
    } else if (has_prefix(arg, "-bar")) {
      ++i;
      if (i == n) return fail("Missing bar_graph kind\n");
      int kind = 0;
      if (!parse_int(argv[i], kind)) {
        std::fprintf(console, "Bad int bar_graph kind '%s'\n", argv[i]);
        return ParseOutcome::kError;
      }
      s.bar_graph = bar_kind(kind);
      s.surface = false;
      s.wireframe = false;
    } else if (arg == "-grid") {
      read.grid = true;
    } else if (arg == "-header") {
      read.header = HeaderChoice::kSkip;
    } else if (arg == "-noheader") {
      read.header = HeaderChoice::kRead;
    } else if (arg == "-colormap") {
      ++i;
      if (i == n) {
        std::fprintf(console, "Missing colormap name: %s.\n", colour_map_names().c_str());
        return ParseOutcome::kError;
      }
      const std::optional<ColourMap> map = colour_map_named(argv[i]);
      if (!map) {
        std::fprintf(console, "Error: Unknown colormap '%s': use %s.\n", argv[i], colour_map_names().c_str());
        return ParseOutcome::kError;
      }
      s.colormap = *map;
    } else if (arg == "-colorbar") {
      s.colorbar = true;
    } else if (arg == "-logz") {
      s.logz = true;
    } else if (has_prefix(arg, "-h")) {
      print_options_summary(console);
      s.help_shown = true;
    } else if (arg == "--help") {
      print_options_summary(console);
      print_added_options(console);
      print_environment(console);
      s.help_shown = true;
    } else if (arg == "--version") {
      std::fputs("SURFGRAM version " SURFGRAM_VERSION "\n", console);
      s.help_shown = true;
    } else if (!s.input_path) {
      s.input_path = std::string(arg);
    }
  }

  // The logarithmic axis takes its forced range in values, wherever the
  // options stand; equal values (no forced range) must be valid too.
  if (s.logz && s.zrange_min <= s.zrange_max && !(s.zrange_min > 0)) {
    return fail("Error: -zrange with -logz needs both values above 0.\n");
  }
  if (!s.input_path) {
    if (s.help_shown) return ParseOutcome::kDone;
    return fail("Missing file name.\n");
  }
  return ParseOutcome::kRun;
}

}  // namespace surfgram
