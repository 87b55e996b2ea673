// The bytes of a text file in runs of whole lines, from a file or from
// memory, for the matrix and grid readers.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "surfgram/input/byte_source.h"

namespace surfgram {

// UTF-8's byte-order mark: an encoding marker at the start of a file, not
// part of its first line.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file is read in large blocks; a line longer than the buffer grows it,
// so every line is handed over whole, up to max_line. A byte-order mark at
// the start is left out.
//
// With split_long_lines a longer line is handed over in pieces instead: a
// run then holds part of one line and no line end (partial()), and the
// reader gives back the bytes it could not use yet (an unfinished field,
// keep()), which start the next run. Only what one piece needs is held.
//
// Gzip-compressed bytes (a file, or memory, that begins with the gzip magic)
// are inflated as they are read: the runs are the text they hold.
class LineSource {
 public:
  // No limit on the length of a line but the memory left.
  static constexpr std::size_t kNoLineLimit = std::numeric_limits<std::size_t>::max();

  explicit LineSource(std::string_view memory);
  // max_line: the longest line the buffer grows to; a longer one ends the
  // reading like a read error, and line_too_long() tells it apart. With
  // split_long_lines it is handed over in pieces, and only bytes given back
  // that fill the whole buffer end the reading so.
  LineSource(int fd, std::size_t max_line, bool split_long_lines = false);
  // The same on a source that the caller keeps.
  LineSource(ByteSource& source, std::size_t max_line, bool split_long_lines = false);

  // The next run of whole lines; the last line of the file may lack its line
  // end. Empty at the end of the file. False after a read error.
  bool next(std::string_view& lines);

  // True when the last run is a piece of a line longer than max_line: no
  // line end in it, and more of the line follows.
  bool partial() const { return partial_; }

  // The last n bytes of the last run start the next one.
  void keep(std::size_t n) {
    used_ -= n;
    kept_ = n;
  }

  // Where byte p of the last run stands in the file (0 in memory, which
  // never needs it).
  long long offset_of(const char* p) const {
    return buffer_ ? base_ + (p - buffer_.get()) : p - strip_mark(memory_).data();
  }

  // Why the last next() failed, when it is more than a read error (the
  // compressed data is damaged), else empty.
  std::string failure() const { return source_ ? source_->failure() : std::string(); }

  // Back to the start of the file, or to a byte of it that offset_of gave.
  // False when the file cannot be read again (a pipe).
  bool rewind() { return seek(0); }
  bool seek(long long offset);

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
  std::size_t memory_at_ = 0;  // where the next delivery of memory_ (its mark stripped) starts
  std::unique_ptr<ByteSource> owned_;
  ByteSource* source_ = nullptr;  // null: the whole text is memory_
  std::size_t max_line_ = kNoLineLimit;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t have_ = 0;  // bytes in the buffer
  std::size_t used_ = 0;  // bytes of them handed over
  std::size_t kept_ = 0;  // bytes given back at the start of the buffer
  long long base_ = 0;    // the file offset of the buffer's first byte
  bool split_ = false;
  bool partial_ = false;
  bool at_eof_ = false;
  bool first_ = true;
  bool too_long_ = false;
};

}  // namespace surfgram
