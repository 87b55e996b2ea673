// The whole run of the command: options, reading, the scene phases in their
// fixed order, the viewer launch.
#pragma once

#include <cstdio>

namespace surfgram {

// Returns the exit status: 0 for a complete run (or help alone), 1 after an
// error message or when console could not be written (then a line on
// standard error says so). All messages go to console.
int run_surfgram(int argc, const char* const* argv, std::FILE* console);

}  // namespace surfgram
