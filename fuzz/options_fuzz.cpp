// Fuzz target: the option parser on arbitrary argument lists. The bytes are
// split at NULs into the arguments after the program name.
//
// Besides crashes and undefined behaviour it checks the outcome against the
// settings: a run has a matrix file that is one of the arguments; an end
// without a run printed something, and an error ends in a line end; the
// direction factors stay +1 or -1; after a complete parse a range pair is in
// order, unset, or holds a NaN (which compares with nothing).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz/fuzz_check.h"

using surfgram::BarKind;
using surfgram::ParseOutcome;
using surfgram::PlotSettings;

namespace {

bool ordered_or_unset(const std::optional<surfgram::GivenRange>& r) { return !r || r->lo <= r->hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"surfgram"};
  std::string current;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[k]);
    }
  }
  if (size > 0) args.push_back(current);
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* console = open_memstream(&text, &length);
  FUZZ_CHECK(console != nullptr);
  PlotSettings s;
  const ParseOutcome outcome = surfgram::parse_options(static_cast<int>(args.size()), argv.data(), s, console);
  std::fclose(console);
  const std::string out(text, length);
  std::free(text);

  switch (outcome) {
    case ParseOutcome::kRun: {
      FUZZ_CHECK(s.input_path.has_value());
      bool found = false;
      for (std::size_t k = 1; k < args.size(); ++k) found = found || args[k] == *s.input_path;
      FUZZ_CHECK(found);
      break;
    }
    case ParseOutcome::kDone:
      FUZZ_CHECK(!s.input_path && s.help_shown && !out.empty());
      break;
    case ParseOutcome::kError:
      FUZZ_CHECK(!out.empty() && out.back() == '\n');
      break;
  }
  FUZZ_CHECK(s.xdir == 1.0f || s.xdir == -1.0f);
  FUZZ_CHECK(s.ydir == 1.0f || s.ydir == -1.0f);
  FUZZ_CHECK(s.zdir == 1.0f || s.zdir == -1.0f);
  // An error may stop between the two values of a pair.
  if (outcome != ParseOutcome::kError) {
    FUZZ_CHECK(ordered_or_unset(s.zrange));
    FUZZ_CHECK(ordered_or_unset(s.xrange));
    FUZZ_CHECK(ordered_or_unset(s.yrange));
  }
  if (s.bar_graph != BarKind::kNone) FUZZ_CHECK(!s.surface && !s.wireframe);
  return 0;
}
