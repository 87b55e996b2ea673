// The command line: every option into ViewerSettings, starting from the
// defaults, before any file is touched.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/number_read.h"
#include "viewer/options.h"

namespace scenevu {

ViewerSettings default_settings() { return ViewerSettings{}; }

std::string usage_text() {
  return "Usage: scenevu [options] FILE.scn\n"
         "Shows a scene file in a window, or renders it to a PNG file when there is no\n"
         "display (DISPLAY and WAYLAND_DISPLAY unset) or --png is given.\n"
         "\n"
         "Options:\n"
         "  -aspect_ratio R   height over width of the picture (default 0.8; width 1000)\n"
         "  --png OUT.png     render off-screen into OUT.png (default without a display:\n"
         "                    the scene's name with .png, beside it)\n"
         "  --html OUT.html   write a web page that shows the scene in a browser (one\n"
         "                    self-contained file) instead of opening a window\n"
         "  --gltf OUT.glb    write the scene as a binary glTF 2.0 model (no window)\n"
         "  --svg OUT.svg     write the picture as SVG vectors (no window)\n"
         "  --pdf OUT.pdf     write the picture as a PDF page (no window)\n"
         "  --size WxH        picture size in pixels (overrides -aspect_ratio)\n"
         "  --view AZ,EL      look from azimuth AZ (degrees from +z toward +x) and\n"
         "                    elevation EL (degrees above the floor) at the file's\n"
         "                    point of interest, from the file camera's distance\n"
         "  --samples N       multisampling of the picture, 0 to 16 (default 4)\n"
         "  --offscreen       render to a PNG even when there is a display\n"
         "  --bench-load      only load the scene; print its size, the load speed\n"
         "                    and the peak memory\n"
         "  --flat            no light on the surfaces: every quad in exactly its colour\n"
         "  --timing          print the parse speed and the time to the first frame\n"
         "                    or picture and of each frame\n"
         "  -h, --help        this text\n"
         "  --version         the version\n"
         "\n"
         "Window keys: left drag orbits, wheel zooms, right or middle drag or shift +\n"
         "left drag pans, r returns to the start view, s saves a PNG beside the scene,\n"
         "v prints the view as --view AZ,EL, h or ? shows the keys over the plot,\n"
         "q or Esc quits.\n";
}

namespace {

// "A<sep>B" into two parts.
bool split(std::string_view text, char sep, std::string_view& a, std::string_view& b) {
  std::size_t k = text.find(sep);
  if (k == std::string_view::npos) return false;
  a = text.substr(0, k);
  b = text.substr(k + 1);
  return true;
}

}  // namespace

bool parse_options(int argc, const char* const* argv, ViewerSettings& s, std::string& error) {
  bool have_file = false;
  auto take_file = [&](std::string_view name) {
    if (have_file) {
      error = "more than one scene file ('" + s.scene_path + "' and '" + std::string(name) + "')";
      return false;
    }
    s.scene_path = std::string(name);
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
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string_view value;
    bool inline_value = false;
    // --name=value is the same as --name value.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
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
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "-h" || arg == "--help" || arg == "-help") {
      s.help = true;
    } else if (arg == "--version") {
      s.version = true;
    } else if (arg == "-aspect_ratio" || arg == "--aspect_ratio" || arg == "--aspect-ratio") {
      if (!take_value(v)) return false;
      double r;
      if (!surfgram::parse_whole_double(v, r) || r < 0.05 || r > 20) {
        error = "bad aspect ratio '" + std::string(v) + "' (a number from 0.05 to 20)";
        return false;
      }
      s.aspect_ratio = r;
    } else if (arg == "--png") {
      if (!take_value(v)) return false;
      if (v.empty()) {
        error = "option --png needs a file name";
        return false;
      }
      s.png_path = std::string(v);
      s.png_given = true;
    } else if (arg == "--html" || arg == "--gltf" || arg == "--svg" || arg == "--pdf") {
      if (!take_value(v)) return false;
      if (v.empty()) {
        error = "option " + std::string(arg) + " needs a file name";
        return false;
      }
      (arg == "--html"   ? s.html_path
       : arg == "--gltf" ? s.gltf_path
       : arg == "--svg"  ? s.svg_path
                         : s.pdf_path) = std::string(v);
    } else if (arg == "--size") {
      if (!take_value(v)) return false;
      std::string_view w, h;
      int width = 0, height = 0;
      if (!split(v, 'x', w, h) || !surfgram::parse_whole_int(w, width) || !surfgram::parse_whole_int(h, height) ||
          width < 16 || height < 16 || width > 8192 || height > 8192) {
        error = "bad size '" + std::string(v) + "' (WxH, each from 16 to 8192)";
        return false;
      }
      s.width = width;
      s.height = height;
      s.size_given = true;
    } else if (arg == "--view") {
      if (!take_value(v)) return false;
      std::string_view az, el;
      double a = 0, e = 0;
      if (!split(v, ',', az, el) || !surfgram::parse_whole_double(az, a) || !surfgram::parse_whole_double(el, e) ||
          e < -90 || e > 90) {
        error = "bad view '" + std::string(v) + "' (AZ,EL in degrees, EL from -90 to 90)";
        return false;
      }
      s.azimuth = a;
      s.elevation = e;
      s.view_given = true;
    } else if (arg == "--samples") {
      if (!take_value(v)) return false;
      int n = 0;
      if (!surfgram::parse_whole_int(v, n) || n < 0 || n > 16) {
        error = "bad sample count '" + std::string(v) + "' (0 to 16)";
        return false;
      }
      s.samples = n;
    } else if (arg == "--offscreen") {
      s.force_offscreen = true;
    } else if (arg == "--timing") {
      s.timing = true;
    } else if (arg == "--flat") {
      s.flat = true;
    } else if (arg == "--bench-load") {
      s.bench_load = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + std::string(argv[i]) + "'";
      return false;
    } else if (!take_file(arg)) {
      return false;
    }
  }
  if (!s.size_given) {
    s.width = 1000;
    s.height = static_cast<int>(std::lround(1000 * s.aspect_ratio));
    s.height = std::max(16, std::min(8192, s.height));
  }
  if (!have_file && !s.help && !s.version) {
    error = "no scene file given";
    return false;
  }
  return true;
}

}  // namespace scenevu
