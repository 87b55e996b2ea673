// The command line: every option into ViewerSettings, starting from the
// defaults, before any file is touched.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/number_read.h"
#include "viewer/exports.h"
#include "viewer/options.h"

namespace scenevu {

// Turns the arguments into ViewerSettings by table lookup. parse_options looks a name up first in
// kOptions, whose small handlers check one value and store it, then in the table that exports()
// returns, and takes what is left as a scene file. A handler writes to the settings only after its
// value has passed, and on failure leaves a one-line message in error. Checks that need several
// settings together, such as size against scale, run after the last argument, so the order of the
// options does not matter to them. The usage text and the list for the manual page walk the same
// two tables, so a new row reaches all of them.
ViewerSettings default_settings() { return ViewerSettings{}; }

namespace {

using Apply = bool (*)(std::string_view value, ViewerSettings& s, std::string& error);

// One option: its spellings, its rows in the usage text and what it does.
// The table below is the one list of options: parsing, the usage text and
// the manual-page check all read it; the exports come from their own table.
struct OptionSpec {
  const char* names[3];  // the first is the one documented; unused ones null
  bool takes_value;      // the next argument, or the text after '=' of --name=value
  const char* usage;     // rows in the usage text, or null
  Apply apply;           // null: the place of the exports' rows in the usage text
};

// "A<sep>B" into two parts.
bool split(std::string_view text, char sep, std::string_view& a, std::string_view& b) {
  // Cuts at the first separator only, so "800x600x2" gives "800" and "600x2", and the second part
  // then fails as a whole number. Both parts are views into text and live no longer than it does.
  // Without a separator a and b keep what they held, which numbers() relies on.
  std::size_t k = text.find(sep);
  if (k == std::string_view::npos) return false;
  a = text.substr(0, k);
  b = text.substr(k + 1);
  return true;
}

// The flag is a template argument, so each option gets a plain function that fits the Apply
// pointer in the table. It can only switch a setting on; no_reload below is written out because it
// clears one.
template <bool ViewerSettings::*Flag>
bool set_flag(std::string_view, ViewerSettings& s, std::string&) {
  s.*Flag = true;
  return true;
}

bool aspect_ratio(std::string_view v, ViewerSettings& s, std::string& error) {
  double r;
  // The value must parse as a whole, so "0.8x" is refused rather than read as 0.8.
  if (!surfgram::parse_whole_double(v, r) || r < 0.05 || r > 20) {
    error = "bad aspect ratio '" + std::string(v) + "' (a number from 0.05 to 20)";
    return false;
  }
  s.aspect_ratio = r;
  return true;
}

bool png(std::string_view v, ViewerSettings& s, std::string& error) {
  if (v.empty()) {
    error = "option --png needs a file name";
    return false;
  }
  s.png_path = std::string(v);
  // Kept apart from the path because the later check on several scene files asks whether --png was
  // used, not where it writes.
  s.png_given = true;
  return true;
}

bool size(std::string_view v, ViewerSettings& s, std::string& error) {
  std::string_view w, h;
  int width = 0, height = 0;
  // The tests run left to right, and width and height are compared only once both have parsed.
  // Nothing reaches the settings before all of them pass.
  if (!split(v, 'x', w, h) || !surfgram::parse_whole_int(w, width) || !surfgram::parse_whole_int(h, height) ||
      width < 16 || height < 16 || width > 8192 || height > 8192) {
    error = "bad size '" + std::string(v) + "' (WxH, each from 16 to 8192)";
    return false;
  }
  s.width = width;
  s.height = height;
  // Makes parse_options leave width and height alone at its end, whether -aspect_ratio came before
  // or after --size.
  s.size_given = true;
  return true;
}

// The numbers of a comma-separated list, at most max of them; false when
// one is not a number or there are more.
bool numbers(std::string_view v, double* out, int max, int& count) {
  count = 0;
  for (;;) {
    // item starts as the whole remainder because split() leaves it untouched when no comma
    // follows; that is how the last or only number is read.
    std::string_view item = v, rest;
    const bool more = split(v, ',', item, rest);
    // The count is tested before the parse, so a seventh number in a list of at most six is
    // refused without writing past the end of out. After a failure, count holds how many were read
    // before it.
    if (count == max || !surfgram::parse_whole_double(item, out[count])) return false;
    ++count;
    if (!more) return true;
    v = rest;
  }
}

// AZ,EL; AZ,EL,DISTANCE; or AZ,EL,DISTANCE,X,Y,Z, as the window's v prints it.
bool view(std::string_view v, ViewerSettings& s, std::string& error) {
  double n[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  // Four or five numbers are refused, since a point needs all three coordinates. The distance test
  // is written as a negated range so that a NaN distance fails too.
  if (!numbers(v, n, 6, count) || (count != 2 && count != 3 && count != 6) || n[1] < -90 || n[1] > 90 ||
      (count >= 3 && !(n[2] > 0 && n[2] <= 1e7))) {
    error = "bad view '" + std::string(v) +
            "' (AZ,EL in degrees, EL from -90 to 90; then, optionally, the distance and the point X,Y,Z "
            "looked at)";
    return false;
  }
  s.azimuth = n[0];
  s.elevation = n[1];
  s.view_given = true;
  // Every field of the view is written each time, so a later --view fully replaces an earlier one.
  // "30,20" stores distance 0, which stands for the file camera's, and no target;
  // "30,20,500,1,2,3" stores distance 500 and the target (1, 2, 3).
  s.view_distance = count >= 3 ? n[2] : 0;
  s.view_target_given = count == 6;
  for (int k = 0; k < 3; ++k) s.view_target[k] = count == 6 ? n[3 + k] : 0;
  return true;
}

bool scale(std::string_view v, ViewerSettings& s, std::string& error) {
  int n = 0;
  // This bounds the factor alone; whether the enlarged picture still fits is known only when the
  // size is settled, at the end of parse_options.
  if (!surfgram::parse_whole_int(v, n) || n < 1 || n > 8) {
    error = "bad scale '" + std::string(v) + "' (1 to 8)";
    return false;
  }
  s.scale = n;
  return true;
}

bool no_reload(std::string_view, ViewerSettings& s, std::string&) {
  s.reload = false;
  return true;
}

bool samples(std::string_view v, ViewerSettings& s, std::string& error) {
  int n = 0;
  if (!surfgram::parse_whole_int(v, n) || n < 0 || n > 16) {
    error = "bad sample count '" + std::string(v) + "' (0 to 16)";
    return false;
  }
  s.samples = n;
  return true;
}

using V = ViewerSettings;

// Every option, in the order of the usage text.
constexpr OptionSpec kOptions[] = {
    {{"-aspect_ratio", "--aspect_ratio", "--aspect-ratio"},
     true,
     "  -aspect_ratio R   height over width of the picture (default 0.8; width 1000)\n",
     aspect_ratio},
    {{"--png"},
     true,
     "  --png OUT.png     render off-screen into OUT.png (default without a display:\n"
     "                    the scene's name with .png, beside it)\n",
     png},
    {{}, false, nullptr, nullptr},  // the exports
    {{"--size"}, true, "  --size WxH        picture size in pixels (overrides -aspect_ratio)\n", size},
    {{"--view"},
     true,
     "  --view AZ,EL      look from azimuth AZ (degrees from +z toward +x) and\n"
     "                    elevation EL (degrees above the floor) at the file's\n"
     "                    point of interest, from the file camera's distance\n"
     "  --view AZ,EL,D,X,Y,Z  the same from distance D at the point X,Y,Z: the\n"
     "                    whole view, as the window's v prints it (AZ,EL,D alone:\n"
     "                    the file's point)\n",
     view},
    {{"--scale"},
     true,
     "  --scale N         the PNG file N times the pixels of --size in each\n"
     "                    direction, 1 to 8 (default 1)\n",
     scale},
    {{"--samples"}, true, "  --samples N       multisampling of the picture, 0 to 16 (default 4)\n", samples},
    {{"--offscreen"},
     false,
     "  --offscreen       render to a PNG even when there is a display\n",
     set_flag<&V::force_offscreen>},
    {{"--bench-load"},
     false,
     "  --bench-load      only load the scene; print its size, the load speed\n"
     "                    and the peak memory\n",
     set_flag<&V::bench_load>},
    {{"--flat"},
     false,
     "  --flat            no light on the surfaces: every quad in exactly its colour\n",
     set_flag<&V::flat>},
    {{"--no-reload"},
     false,
     "  --no-reload       the window keeps the scene it shows when the file is\n"
     "                    replaced (by default it loads the new one)\n",
     no_reload},
    {{"--timing"},
     false,
     "  --timing          print the parse speed and the time to the first frame\n"
     "                    or picture and of each frame\n",
     set_flag<&V::timing>},
    {{"-h", "--help", "-help"}, false, "  -h, --help        this text\n", set_flag<&V::help>},
    {{"--version"}, false, "  --version         the version\n", set_flag<&V::version>},
};

// Matches the whole name exactly, so abbreviations such as "--samp" are not found. Unused
// spellings are null and must be skipped before the comparison; the placeholder row for the
// exports has only nulls and so never matches. The result points into the constant table and stays
// valid.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& o : kOptions)
    for (const char* n : o.names)
      if (n && name == n) return &o;
  return nullptr;
}

// The export that option names, or -1.
int find_export(std::string_view name) {
  // The index returned is also the export's slot in ViewerSettings::export_paths, so both must
  // follow the order of exports().
  const auto list = exports();
  for (std::size_t k = 0; k < list.size(); ++k)
    if (name == list[k].option) return static_cast<int>(k);
  return -1;
}

}  // namespace

// Needs at least two entries in scene_paths; only the first two are named, however many were
// given.
std::string several_files_message(const ViewerSettings& s) {
  return "more than one scene file ('" + s.scene_paths[0] + "' and '" + s.scene_paths[1] +
         "'); only the window shows several, one at a time";
}

const std::string& export_path(const ViewerSettings& s, std::size_t k) {
  // export_paths stays empty until the first export option is parsed, so an index past its end is
  // normal and means "not asked for". The static string gives the returned reference something
  // lasting to refer to.
  static const std::string kNoPath;
  return k < s.export_paths.size() ? s.export_paths[k] : kNoPath;
}

bool any_export(const ViewerSettings& s) {
  for (const std::string& path : s.export_paths)
    if (!path.empty()) return true;
  return false;
}

std::vector<std::string> documented_options() {
  std::vector<std::string> names;
  for (const OptionSpec& o : kOptions) {
    // A row without a handler marks where the exports go, so they are listed in the same place
    // here as in the usage text. Of an option's spellings only the first is returned.
    if (o.apply) {
      names.emplace_back(o.names[0]);
    } else {
      for (const ExportSpec& e : exports()) names.emplace_back(e.option);
    }
  }
  return names;
}

std::string usage_text() {
  std::string text =
      "Usage: scenevu [options] FILE.scn [MORE.scn ...]\n"
      "Shows a scene file in a window, or renders it to a PNG file when there is no\n"
      "display (DISPLAY and WAYLAND_DISPLAY unset) or --png is given. The window\n"
      "shows several files one at a time.\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& o : kOptions) {
    if (o.apply) {
      text += o.usage;
    } else {
      // The usage strings are appended as they are, so each must bring its own indentation and
      // final newline.
      for (const ExportSpec& e : exports()) text += e.usage;
    }
  }
  text +=
      "\n"
      "Window keys: left drag or the left arrow, right arrow, up arrow and down\n"
      "arrow keys orbit, wheel or + and - zoom, right or middle drag, shift + left\n"
      "drag or horizontal scroll pans, r returns to the start view, x, y or z looks\n"
      "along an axis, f toggles full screen, s saves a PNG beside the scene and S one\n"
      "at twice the pixels, v prints the view as --view and --size, l loads the file\n"
      "again, n and p show the next and previous file given, t shows the frame time,\n"
      "h or ? shows the keys over the plot, q or Esc quits.\n";
  return text;
}

bool parse_options(int argc, const char* const* argv, ViewerSettings& s, std::string& error) {
  bool have_file = false;
  auto take_file = [&](std::string_view name) {
    // scene_path keeps the first file named, while scene_paths collects every one in order, the
    // first included.
    if (!have_file) s.scene_path = std::string(name);
    s.scene_paths.emplace_back(name);
    have_file = true;
    return true;
  };
  bool options_end = false;  // after "--" every argument is a file name
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end) {
      if (!take_file(arg)) return false;
      continue;
    }
    // The first "--" is consumed here; a second one is already past the test above and counts as a
    // file name.
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string_view value;
    bool inline_value = false;
    // --name=value is the same as --name value.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      // Cuts at the first '=', so a value may contain more of them: "--png=a=b.png" gives
      // "a=b.png". Only names with two dashes are split, so "-aspect_ratio=2" ends as an unknown
      // option.
      std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inline_value = true;
      }
    }
    auto take_value = [&](std::string_view& out) {
      if (inline_value) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) {
        error = "option " + std::string(arg) + " needs a value";
        return false;
      }
      // Steps the loop's own index, so the value is not read again as an argument. The next
      // argument is taken whatever it begins with, which lets "--view -30,20" pass a negative
      // azimuth.
      out = argv[++i];
      return true;
    };
    std::string_view v;
    // For an option without a value, v stays empty when the handler is called.
    if (const OptionSpec* o = find_option(arg)) {
      if (o->takes_value && !take_value(v)) return false;
      if (!o->apply(v, s, error)) return false;
    } else if (const int k = find_export(arg); k >= 0) {
      if (!take_value(v)) return false;
      if (v.empty()) {
        error = "option " + std::string(arg) + " needs a file name";
        return false;
      }
      // The size is the same each time, so a repeated resize keeps the paths that other export
      // options have stored.
      s.export_paths.resize(exports().size());
      s.export_paths[static_cast<std::size_t>(k)] = std::string(v);
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + std::string(argv[i]) + "'";
      return false;
    } else if (!take_file(arg)) {
      return false;
    }
  }
  if (!s.size_given) {
    s.width = 1000;
    // The height follows from the fixed width of 1000: ratio 0.8 gives 800, while ratio 20 gives
    // 20000, cut to 8192.
    s.height = static_cast<int>(std::lround(1000 * s.aspect_ratio));
    s.height = std::max(16, std::min(8192, s.height));
  }
  // Help and version need no scene, but the loop does not stop at them, so a bad option after
  // --help is still an error.
  if (!have_file && !s.help && !s.version) {
    error = "no scene file given";
    return false;
  }
  // Tests the final size, so it must follow the computation of the height above. 1000 x 800 at
  // scale 8 is 8000 pixels across and passes; 1000 x 2000 at scale 5 would be 10000 and is
  // refused.
  if (std::max(s.width, s.height) * s.scale > 8192) {
    error = "bad scale '" + std::to_string(s.scale) + "' (the picture would be more than 8192 pixels across)";
    return false;
  }
  // Only the window shows several files, one at a time.
  if (s.scene_paths.size() > 1 && (s.png_given || s.force_offscreen || s.bench_load || any_export(s))) {
    error = several_files_message(s);
    return false;
  }
  return true;
}

}  // namespace scenevu
