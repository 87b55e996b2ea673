// Exhaustive check of the float formatter: every one of the 2^32 float bit
// patterns is printed with format_g(float) and with snprintf("%g") of the
// float converted to double, and the two texts are compared; and every
// finite float's text is read back through the scene file's readers
// (parse_whole_float and the in-place scan_short_quoted_float), which must
// give what strtof gives. Run by hand
// (a few minutes on all cores):
//
//   format_sweep [threads]
//
// Prints the first mismatches, then the number checked and mismatched, and
// exits with status 1 when any text differs.

#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/number_format.h"
#include "common/number_read.h"
#include "common/number_scan.h"

namespace {

constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;  // patterns per work item
constexpr int kShownMismatches = 10;

struct Sweep {
  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::atomic<std::uint64_t> done_chunks{0};
  std::mutex print_lock;
  int shown = 0;
};

void report_mismatch(Sweep& sweep, std::uint32_t bits, const char* want, const char* got) {
  std::lock_guard<std::mutex> hold(sweep.print_lock);
  if (sweep.shown >= kShownMismatches) return;
  ++sweep.shown;
  std::printf("mismatch: bits 0x%08" PRIx32 ": snprintf \"%s\", format_g \"%s\"%s\n", bits, want, got,
              std::strcmp(want, got) == 0 ? " (reads back differently)" : "");
  std::fflush(stdout);
}

void sweep_worker(Sweep& sweep) {
  char want[64];
  char got[surfgram::kMaxNumberChars + 1];
  for (;;) {
    const std::uint64_t chunk = sweep.next_chunk.fetch_add(1);
    const std::uint64_t first = chunk * kChunk;
    if (first >= kPatterns) return;
    std::uint64_t bad = 0;
    for (std::uint64_t b = first; b < first + kChunk; ++b) {
      const auto bits = static_cast<std::uint32_t>(b);
      const auto f = std::bit_cast<float>(bits);
      const int n = std::snprintf(want, sizeof want, "%g", static_cast<double>(f));
      char* end = surfgram::format_g(got, f);
      *end = '\0';
      bool same = end - got == n && std::memcmp(want, got, static_cast<std::size_t>(n)) == 0;
      if (same && std::isfinite(f)) {
        float back = 0;
        const auto want_bits = std::bit_cast<std::uint32_t>(std::strtof(got, nullptr));
        same = surfgram::parse_whole_float({got, static_cast<std::size_t>(end - got)}, back) &&
               std::bit_cast<std::uint32_t>(back) == want_bits;
        if (same && surfgram::scan_short_quoted_float(got, back) == end)
          same = std::bit_cast<std::uint32_t>(back) == want_bits;
      }
      if (!same) {
        ++bad;
        report_mismatch(sweep, bits, want, got);
      }
    }
    sweep.mismatches += bad;
    ++sweep.done_chunks;
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::thread::hardware_concurrency();
  if (argc > 1) threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  if (threads == 0) threads = 1;

  const auto start = std::chrono::steady_clock::now();
  Sweep sweep;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(sweep_worker, std::ref(sweep));
  for (auto& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::uint64_t checked = sweep.done_chunks.load() * kChunk;
  std::printf("checked %" PRIu64 " float bit patterns on %u threads in %.1f s: %" PRIu64 " mismatches\n", checked,
              threads, seconds, sweep.mismatches.load());
  return sweep.mismatches.load() == 0 && checked == kPatterns ? 0 : 1;
}
