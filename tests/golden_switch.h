// The one switch that rewrites every golden file from the actual output
// instead of comparing with it: SURFGRAM_REGEN=1 (scripts/regen-golden.sh
// sets it). Read or look at every rewritten file before committing it.
#pragma once

#include <cstdlib>

namespace surfgram::testing {

inline bool regenerating_golden_files() {
  const char* regen = std::getenv("SURFGRAM_REGEN");
  return regen && regen[0] == '1' && regen[1] == '\0';
}

}  // namespace surfgram::testing
