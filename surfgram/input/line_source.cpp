#include "surfgram/input/line_source.h"

#include <cstring>
#include <new>
#include <utility>

namespace surfgram {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
}  // namespace

LineSource::LineSource(std::string_view memory) : memory_(memory) {
  if (!memory.starts_with(kGzipMagic)) return;
  owned_ = inflated_source(memory_source(memory), Compression::kGzip);
  source_ = owned_.get();
  capacity_ = kBufferBytes;
  buffer_.reset(new char[capacity_]);
}

LineSource::LineSource(int fd, std::size_t max_line, bool split_long_lines)
    : owned_(decompressed_source(fd_source(fd))),
      source_(owned_.get()),
      max_line_(max_line),
      capacity_(kBufferBytes),
      buffer_(new char[capacity_]),
      split_(split_long_lines) {}

LineSource::LineSource(ByteSource& source, std::size_t max_line, bool split_long_lines)
    : source_(&source),
      max_line_(max_line),
      capacity_(kBufferBytes),
      buffer_(new char[capacity_]),
      split_(split_long_lines) {}

bool LineSource::next(std::string_view& lines) {
  if (!source_) {
    lines = memory_done_ ? std::string_view{} : strip_mark(memory_).substr(memory_at_);
    memory_done_ = true;
    return true;
  }
  std::memmove(buffer_.get(), buffer_.get() + used_, have_ - used_);
  have_ -= used_;
  base_ += static_cast<long long>(used_);
  used_ = 0;
  partial_ = false;
  const std::size_t kept = std::exchange(kept_, 0);
  for (;;) {
    if (!at_eof_ && have_ == capacity_) {
      // A full buffer without a line end: a piece of a long line, as long as
      // it holds more than the bytes given back.
      if (split_ && capacity_ >= max_line_ && have_ > kept) {
        lines = std::string_view(buffer_.get(), have_);
        used_ = have_;
        partial_ = true;
        return true;
      }
      if (!grow()) return false;
    }
    if (!at_eof_) {
      const long long got = source_->read(buffer_.get() + have_, capacity_ - have_);
      if (got < 0) return false;
      if (got == 0) at_eof_ = true;
      have_ += static_cast<std::size_t>(got);
    }
    if (first_) {
      // A mark split across reads: read on until it is whole or cannot be.
      const std::string_view head(buffer_.get(), have_);
      if (!at_eof_ && have_ < kByteOrderMark.size() && kByteOrderMark.starts_with(head)) continue;
      first_ = false;
      if (head.starts_with(kByteOrderMark)) used_ = kByteOrderMark.size();
    }
    const std::size_t start = used_;
    std::size_t whole = have_;
    if (!at_eof_) {
      const char* last = static_cast<const char*>(::memrchr(buffer_.get() + start, '\n', have_ - start));
      if (last == nullptr) continue;  // no line end yet: read on
      whole = static_cast<std::size_t>(last - buffer_.get()) + 1;
    }
    lines = std::string_view(buffer_.get() + start, whole - start);
    used_ = whole;
    return true;
  }
}

bool LineSource::seek(long long offset) {
  memory_done_ = false;
  if (!source_) {
    // Text in memory is read again from any of its bytes.
    if (offset < 0 || static_cast<std::size_t>(offset) > strip_mark(memory_).size()) return false;
    memory_at_ = static_cast<std::size_t>(offset);
    return true;
  }
  if (!source_->seek(offset)) return false;
  have_ = used_ = kept_ = 0;
  base_ = offset;
  at_eof_ = false;
  partial_ = false;
  first_ = offset == 0;
  return true;
}

// A line too long for the memory left ends the reading like a read error,
// instead of ending the process.
bool LineSource::grow() {
  if (capacity_ >= max_line_) {
    too_long_ = true;
    return false;
  }
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity_ * 2]);
  if (!bigger) return false;
  std::memcpy(bigger.get(), buffer_.get(), have_);
  buffer_ = std::move(bigger);
  capacity_ *= 2;
  return true;
}

}  // namespace surfgram
