// Loading a scene: from a file, in pieces parsed in parallel, or from text
// in memory (tokenizer.cpp, elements.cpp, parallel_load.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scenevu/scene.h"

namespace scenevu {

struct LoadError {
  std::uint32_t line = 0;  // 0: the error concerns the file as a whole
  std::string message;
};

// How far a load has come, for a progress bar drawn by another thread:
// total is set before parsing starts (0 when unknown: a pipe), parsed grows
// to it.
struct LoadProgress {
  std::atomic<std::uint64_t> parsed{0};  // bytes
  std::atomic<std::uint64_t> total{0};   // bytes
};

struct LoadOptions {
  unsigned threads = 0;         // parsing threads; 0: one per core this process may use
  std::size_t chunk_bytes = 0;  // the pieces the file is split into; 0: chosen from its size
  LoadProgress* progress = nullptr;
};

// Loads a scene file. False with error set when the file cannot be read or
// is malformed. Unknown elements and attributes and elements with bad
// numbers are skipped and counted instead. A large file is split into pieces
// at element boundaries that are parsed in parallel, each read into a buffer
// of its own, so the memory beyond the scene stays a few buffers per thread;
// the result (records, their order, counts, errors and their lines) is that
// of parse_scene_buffer on the whole text.
bool load_scene_file(const std::string& path, Scene& scene, LoadError& error, const LoadOptions& options = {});

// The parallel parse of load_scene_file on a scene held in memory, whatever
// its size (the tests force tiny pieces and few threads).
bool parse_scene_parallel(std::string_view text, Scene& scene, LoadError& error, const LoadOptions& options);

// The same parser on a scene held in memory. chunk_bytes > 0 feeds it in
// pieces of that size, as the file reader does with its buffer (tests of the
// streaming use tiny pieces).
bool parse_scene_buffer(std::string_view text, Scene& scene, LoadError& error, std::size_t chunk_bytes = 0);

// The same parser on a scene that arrives in order through read(dst, n),
// which puts up to n bytes at dst and returns how many, 0 at the end, or -1
// with errno set when the source failed: for a scene that another thread of
// the process writes while it is parsed, so that it is never held whole.
bool parse_scene_stream(const std::function<long(char*, std::size_t)>& read, Scene& scene, LoadError& error);

}  // namespace scenevu
