// Everything taken from the command line. Filled once by parse_options and
// only read afterwards; the initializers are the defaults.
#pragma once

#include <optional>
#include <string>

namespace surfgram {

struct PlotSettings {
  std::optional<std::string> input_path;  // first free argument
  int interactive = 1;                    // -ni clears it
  int rainbow = 1;                        // -norain clears it
  int surface = 1;                        // -wire and -bar clear it
  int wireframe = 1;                      // -surface and -bar clear it
  int bar_graph = 0;                      // -bar N
  float xdir = +1.0f;                     // -revx negates
  float ydir = -1.0f;                     // -revy negates
  float zdir = +1.0f;                     // -revz negates
  // A pair whose lower value is above its upper value means "not given".
  float zrange_min = 10.0f, zrange_max = -10.0f;
  float xrange_min = 10.0f, xrange_max = -10.0f;
  float yrange_min = 10.0f, yrange_max = -10.0f;
  float bg_red = 0.5f, bg_green = 0.5f, bg_blue = 0.6f;
  std::optional<std::string> title;  // present and empty differs from absent
  std::string xlabel = "X";
  std::string ylabel = "Y";
  std::string zlabel = "Z";
  int help_shown = 0;
};

}  // namespace surfgram
