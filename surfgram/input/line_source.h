// The bytes of a text file in runs of whole lines, from a file or from
// memory, for the matrix and grid readers.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>

namespace surfgram {

// UTF-8's byte-order mark: an encoding marker at the start of a file, not
// part of its first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file is read in large blocks; a line longer than the buffer grows it,
// so every line is handed over whole. A byte-order mark at the start is
// left out.
class LineSource {
 public:
  // No limit on the length of a line but the memory left.
  static constexpr std::size_t kNoLineLimit = std::numeric_limits<std::size_t>::max();

  explicit LineSource(std::string_view memory) : memory_(memory) {}
  // max_line: the longest line the buffer grows to; a longer one ends the
  // reading like a read error, and line_too_long() tells it apart.
  LineSource(int fd, std::size_t max_line);

  // The next run of whole lines; the last line of the file may lack its line
  // end. Empty at the end of the file. False after a read error.
  bool next(std::string_view& lines);

  // Back to the start of the file. False when the file cannot be read again
  // (a pipe).
  bool rewind();

  static std::string_view strip_mark(std::string_view s) {
    if (s.starts_with(kByteOrderMark)) s.remove_prefix(kByteOrderMark.size());
    return s;
  }

  // True when next() failed on a line longer than max_line.
  bool line_too_long() const { return too_long_; }

 private:
  bool grow();

  std::string_view memory_;
  bool memory_done_ = false;
  int fd_ = -1;
  std::size_t max_line_ = kNoLineLimit;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t have_ = 0;  // bytes in the buffer
  std::size_t used_ = 0;  // bytes of them handed over
  bool at_eof_ = false;
  bool first_ = true;
  bool too_long_ = false;
};

}  // namespace surfgram
