// The bytes of an input: an open file or pipe, bytes in memory, a stretch of
// another source, or the data that gzip or deflate compression holds, read in
// order, looked ahead into, and gone back in where the source allows.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace surfgram {

// The first bytes of every gzip file.
inline constexpr std::string_view kGzipMagic = "\x1f\x8b";

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Up to n bytes from the position on; 0 at the end, -1 after an error.
  long long read(char* buf, std::size_t n);
  // Exactly n bytes from the position on; false when the source ends
  // before or fails.
  bool read_exact(char* buf, std::size_t n);
  // The next bytes (up to n; fewer at the end or after an error), which
  // the next reads return again.
  std::string_view peek(std::size_t n);
  // To byte offset of the source. False when the source cannot go there:
  // back in a pipe, past its end, or compressed data that is damaged.
  bool seek(long long offset);
  long long position() const { return pos_; }

  // The size in bytes, or -1 when only reading to the end would tell (a
  // pipe, compressed data).
  virtual long long size() = 0;
  // What went wrong, when a read or seek failed on a reason that is more
  // than a read error ("the compressed data is damaged"), else empty.
  const std::string& failure() const { return failure_; }
  // Whether a read failed (peek() does not say).
  bool failed() const { return failed_; }

 protected:
  // Up to n bytes at the raw position (which read and seek keep just past
  // what was looked ahead); 0 at the end, -1 after an error.
  virtual long long read_raw(char* buf, std::size_t n) = 0;
  // Moves the raw position to offset.
  virtual bool seek_raw(long long offset) = 0;

  std::string failure_;

 private:
  bool failed_ = false;
  std::string ahead_;         // looked-ahead bytes, from the position on
  std::size_t ahead_at_ = 0;  // how many of them were read since
  long long pos_ = 0;
};

// Reads from fd, which stays open and owned by the caller: a regular file
// from its start (every offset is reachable), anything else (a pipe, a
// device) from where it stands, forward only.
std::unique_ptr<ByteSource> fd_source(int fd);
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);
// Bytes begin .. begin + length of outer, which must outlive it.
std::unique_ptr<ByteSource> window_source(ByteSource& outer, long long begin, long long length);

enum class Compression {
  kGzip,     // one or more gzip members one after the other
  kDeflate,  // a raw deflate stream (a member of a zip archive)
};
// The data raw holds compressed. Going back starts again from the start of
// raw, which must then be able to go back there.
std::unique_ptr<ByteSource> inflated_source(std::unique_ptr<ByteSource> raw, Compression compression);

// raw as it is, or inflated when it begins with the gzip magic. compressed
// tells which.
std::unique_ptr<ByteSource> decompressed_source(std::unique_ptr<ByteSource> raw, bool* compressed = nullptr);

}  // namespace surfgram
