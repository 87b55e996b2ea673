// Where the scene output's bytes go: a filled buffer, a large piece written
// directly, the rest at commit. One method, so that a string and the sinks
// of tests and of the Python module all take the same path through the
// output. A scene file is written through a FileSink instead, at the
// offsets of the buffers.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace surfgram {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes all of [data, data + size), after everything taken before. False
  // when the bytes could not be written; the output then gives no more.
  // Called from the output's writer thread, one call at a time.
  virtual bool write(const char* data, std::size_t size) = 0;
};

// Writes a file at given offsets, from any number of threads at once:
// each thread copies its own buffer while it is still in its cache, and
// the file system puts the writes in turn.
//
// Past its first few megabytes a file's blocks are reserved ahead of the
// writes (fallocate, the file's size left as it is), as many as were
// written so far, up to a step at a time: a file system that reserves
// blocks at each write (ext4's delayed allocation) then takes the bytes in
// about two thirds of the time. A reservation that fails (no room, a file
// system without it) ends the reserving and nothing else: the writes then
// fail or succeed as they would. finish() gives back what was reserved
// past the end. Memory file systems are not reserved on: there the
// reservation is the page allocation itself, done once more.
class FileSink {
 public:
  static constexpr long long kReserveAfter = 4 << 20;
  static constexpr long long kReserveStep = 32 << 20;

  void open(int fd);
  // Writes all of [data, data + size) at offset, retrying short and
  // interrupted writes. False on an error.
  bool write_at(const char* data, std::size_t size, long long offset);
  // Frees the blocks reserved past end, the file's final size.
  void finish(long long end);

 private:
  // Reserves the blocks up to at least end.
  void reserve(long long end);

  int fd_ = -1;
  std::mutex mutex_;  // for the reservation
  bool reserving_ = false;
  bool reserved_any_ = false;  // a reservation was tried (one that failed may have taken blocks)
  long long reserved_ = 0;     // the end of the blocks reserved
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
