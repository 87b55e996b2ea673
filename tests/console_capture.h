// A FILE* whose output is collected in memory, for code that writes to a
// console stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace surfgram::testing {

class ConsoleCapture {
 public:
  ConsoleCapture() : file_(open_memstream(&data_, &size_)) {}
  ~ConsoleCapture() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace surfgram::testing
