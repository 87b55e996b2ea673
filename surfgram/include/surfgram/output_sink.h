// Where the scene output's bytes go: a filled buffer, a large piece written
// directly, the rest at commit. One method, so that the file, a string and
// the sinks of tests all take the same path through the output.
#pragma once

#include <cstddef>
#include <string>

#include "common/safe_file.h"

namespace surfgram {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes all of [data, data + size), after everything taken before. False
  // when the bytes could not be written; the output then gives no more.
  // Called from the output's writer thread, one call at a time.
  virtual bool write(const char* data, std::size_t size) = 0;
};

// Writes to an open file descriptor, retrying short and interrupted writes.
class FileSink final : public OutputSink {
 public:
  int fd = -1;
  bool write(const char* data, std::size_t size) override { return write_all(fd, data, size); }
};

// Appends to a string (tests, fuzzing).
class StringSink final : public OutputSink {
 public:
  std::string* text = nullptr;
  bool write(const char* data, std::size_t size) override {
    text->append(data, size);
    return true;
  }
};

}  // namespace surfgram
