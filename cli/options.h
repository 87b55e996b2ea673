// Command-line parsing into PlotSettings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "surfgram/plot_settings.h"
#include "surfgram/read_options.h"

namespace surfgram {

enum class ParseOutcome {
  kRun,    // input_path is set: go on with the run
  kDone,   // nothing more to do (help or version only): exit status 0
  kError,  // a usage message was printed: exit status 1
};

// Parses argv[1..argc-1] into settings and the reading options; messages
// and the options summary go to console.
ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& settings, ReadOptions& read,
                           std::FILE* console);

// The same, the reading options left out.
ParseOutcome parse_options(int argc, const char* const* argv, PlotSettings& settings, std::FILE* console);

// The options summary printed by -h (and first by --help).
void print_options_summary(std::FILE* console);

// The options this version adds to the summary, one a line, printed by
// --help after the summary.
void print_added_options(std::FILE* console);
// The environment variables the tool reads, after the added options in --help.
void print_environment(std::FILE* console);

// Every option as the manual page documents it (-wireframe, -bar_graph, ...),
// and every environment variable the tool reads: the lists a test holds the
// manual page to.
std::vector<std::string> documented_options();
std::vector<std::string> environment_variables();

}  // namespace surfgram
