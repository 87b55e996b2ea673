// The scene file writer: one large buffer of our own, flushed to the file
// only when full. Element writers append fixed template pieces with put()
// and numbers with num(); nothing is allocated per element.
//
// The file is written to a temporary beside its final name and renamed onto
// it by commit() only when every write, the flush and the close succeeded,
// so an existing file of that name is never damaged.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "scene/number_format.h"

namespace surfgram {

class SceneOutput {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  SceneOutput();
  ~SceneOutput();  // removes an uncommitted temporary
  SceneOutput(const SceneOutput&) = delete;
  SceneOutput& operator=(const SceneOutput&) = delete;

  // Creates the temporary for final_name. False when it cannot be made.
  bool open(const std::string& final_name);
  // Collects everything in memory instead of a file (tests, fuzzing).
  void open_memory(std::string* sink);

  void put(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(end_ - pos_)) {
      put_slow(s);
      return;
    }
    if (s.empty()) return;  // an empty view may carry a null pointer
    std::memcpy(pos_, s.data(), s.size());
    pos_ += s.size();
  }
  void put(char c) {
    if (pos_ == end_) flush_buffer();
    *pos_++ = c;
  }
  // "%g" of a single-precision value, of a double, "%d" of an int.
  void num(float v) {
    reserve_number();
    pos_ = format_g(pos_, v);
  }
  void num(double v) {
    reserve_number();
    pos_ = format_g(pos_, v);
  }
  void num(int v) {
    reserve_number();
    pos_ = format_int(pos_, v);
  }

  // Space for n bytes at the write position (n <= kBufferSize); the caller
  // writes up to n bytes at the returned pointer and then calls advance().
  char* reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n) flush_buffer();
    return pos_;
  }
  void advance(char* new_pos) { pos_ = new_pos; }

  // Flush, close, rename onto the final name. False on any failure, in which
  // case the temporary is removed and the final name left untouched.
  bool commit();
  // Drops everything written; the final name is left untouched.
  void discard();

  bool failed() const { return failed_; }

 private:
  void reserve_number() {
    if (end_ - pos_ < kMaxNumberChars) flush_buffer();
  }
  void put_slow(std::string_view s);
  void flush_buffer();

  char* buffer_;
  char* pos_;
  char* end_;
  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::string final_name_;
  std::string temp_name_;
  bool failed_ = false;
};

}  // namespace surfgram
