// The buffered output of the exports (output_file.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/safe_file.h"

namespace scenevu {

// Buffered writes into a temporary beside the final name (SafeFile); commit()
// flushes, closes and renames it onto the name. Destroyed uncommitted, it
// removes the temporary, so a failed export never leaves a partial file.
// Opened on a string instead, it appends everything to the string.
class OutputFile {
 public:
  // False with the reason when the temporary cannot be created (errno as
  // the failed open left it, 0 for a name too long to add a suffix to).
  bool open(const std::string& path, std::string& error);
  // Appends to text, which must outlive the commit.
  void open_memory(std::string& text);
  void write(const void* data, std::size_t n);
  void zeros(std::size_t n);
  // False with the reason of the first failed write, the close or the rename.
  bool commit(std::string& error);

 private:
  void flush();

  surfgram::SafeFile file_;
  std::string* memory_ = nullptr;
  int errno_ = 0;  // of the first failed write
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace scenevu
