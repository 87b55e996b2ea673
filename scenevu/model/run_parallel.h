// Work split into parts run at the same time, for the passes over a scene's
// records in the scene model and the renderer.
#pragma once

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

}  // namespace scenevu
