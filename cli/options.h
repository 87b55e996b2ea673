// Command-line parsing into PlotSettings.
#pragma once

#include <cstdio>

#include "scene/plot_settings.h"

namespace surfgram {

enum class ParseOutcome {
  kRun,    // input_path is set: go on with the run
  kDone,   // nothing more to do (help or version only): exit status 0
  kError,  // a usage message was printed: exit status 1
};

// Parses argv[1..argc-1] into settings; messages and the options summary go
// to console.
ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& settings,
                           std::FILE* console);

// The options summary printed by -h and --help.
void print_options_summary(std::FILE* console);

}  // namespace surfgram
