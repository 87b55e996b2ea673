// Work split into parts run at the same time, for the passes over a scene's
// records in the scene model and the renderer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

#include "common/usable_cores.h"

namespace scenevu {

using surfgram::usable_cores;

// Runs body(i) for i in [0, n): body(0) on this thread, the others on
// threads of their own; returns when all are done. n is at least 1. An
// exception of a part (no memory) is thrown here once every part is done.
template <class F>
void run_parallel(unsigned n, F body) {
  std::vector<std::exception_ptr> failed(n);
  auto part = [&](unsigned i) {
    try {
      body(i);
    } catch (...) {
      failed[i] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < n; ++i) pool.emplace_back(part, i);
  part(0u);
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

// The parts to split items into so that each has at least min_items: from
// 1 (small work stays on the calling thread, which starts no threads) up to
// the usable cores, at most 8.
inline unsigned parts_for(std::size_t items, std::size_t min_items) {
  const std::size_t parts = items / std::max<std::size_t>(1, min_items);
  return static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, std::min(8u, usable_cores())));
}

// Runs body(part, begin, end) for parts stretches [begin, end) that follow
// each other over [0, n), as run_parallel does.
template <class F>
void run_stretches(std::size_t n, unsigned parts, F body) {
  run_parallel(parts, [&](unsigned part) { body(part, n * part / parts, n * (part + 1) / parts); });
}

// Whether test(i) holds for every i in [0, n): in stretches of at least
// 65536 on several cores, each stopping once any test has failed.
template <class F>
bool all_of_index(std::size_t n, F test) {
  std::atomic<bool> all{true};
  run_stretches(n, parts_for(n, 65536), [&](unsigned, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && all.load(std::memory_order_relaxed); ++i)
      if (!test(i)) all.store(false, std::memory_order_relaxed);
  });
  return all.load();
}

}  // namespace scenevu
