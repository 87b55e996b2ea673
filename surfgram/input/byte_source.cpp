/*
 * Reads bytes from a descriptor, memory, a window of another source or compressed data behind one
 * interface, with lookahead and a tracked position. The base class hands out looked-ahead bytes
 * first and turns to a subclass's read_raw and seek_raw when none are left, so the raw offset
 * stands at the position plus the bytes still held. Sources stack: the inflater owns the source it
 * pulls from, while a window borrows its outer source and must find its place there again whenever
 * something else moved it. The reason for a failed read is copied outward from the inner source.
 */
#include "surfgram/input/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace surfgram {

// May return fewer than n bytes before the end: with 3 looked-ahead bytes left and n = 10 it gives
// those 3, and the next call goes to read_raw.
long long ByteSource::read(char* buf, std::size_t n) {
  const std::size_t left = ahead_.size() - ahead_at_;
  if (left > 0) {
    const std::size_t k = std::min(left, n);
    std::memcpy(buf, ahead_.data() + ahead_at_, k);
    ahead_at_ += k;
    pos_ += static_cast<long long>(k);
    return static_cast<long long>(k);
  }
  const long long got = n == 0 ? 0 : read_raw(buf, n);
  if (got > 0) pos_ += got;
  if (got < 0) failed_ = true;
  return got;
}

// A short read is no end, so it loops until n bytes are in; on false the bytes got so far are used
// up and stay in buf.
bool ByteSource::read_exact(char* buf, std::size_t n) {
  while (n > 0) {
    const long long got = read(buf, n);
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The position stays put, but the raw offset moves on. The view points into ahead_, so a later
// peek that must refill, or a seek out of the held bytes, invalidates it.
std::string_view ByteSource::peek(std::size_t n) {
  if (ahead_.size() - ahead_at_ < n) {
    // With 5 bytes held, 3 of them read, peek(4) drops those 3, keeps 2 and asks for 2 more.
    ahead_.erase(0, ahead_at_);
    ahead_at_ = 0;
    std::size_t have = ahead_.size();
    ahead_.resize(n);
    while (have < n) {
      const long long got = read_raw(ahead_.data() + have, n - have);
      if (got < 0) failed_ = true;
      if (got <= 0) break;
      have += static_cast<std::size_t>(got);
    }
    ahead_.resize(have);
  }
  return std::string_view(ahead_).substr(ahead_at_, n);
}

bool ByteSource::seek(long long offset) {
  const auto left = static_cast<long long>(ahead_.size() - ahead_at_);
  // At position 10 with 4 bytes ahead, offsets 10 to 14 are reached by moving ahead_at_, which
  // works in a pipe too.
  if (offset >= pos_ && offset <= pos_ + left) {
    ahead_at_ += static_cast<std::size_t>(offset - pos_);
    pos_ = offset;
    return true;
  }
  // The held bytes belong to the old place and would otherwise be served after the jump.
  ahead_.clear();
  ahead_at_ = 0;
  if (offset < 0 || !seek_raw(offset)) return false;
  pos_ = offset;
  return true;
}

namespace {

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }

  long long size() override {
    struct stat st;
    if (!regular_ || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }

 private:
  long long read_raw(char* buf, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buf, n);
      // A signal before any byte arrived is no error.
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) raw_ += got;
      return got;
    }
  }

  bool seek_raw(long long offset) override {
    if (regular_) {
      if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != offset) return false;
      raw_ = offset;
      return true;
    }
    // Forward only: what lies between is read and dropped.
    if (offset < raw_) return false;
    // read_raw moves raw_, which ends the loop; skipping 100000 bytes takes pieces of at most
    // 65536.
    std::vector<char> scratch(std::min<long long>(offset - raw_, 1 << 16));
    while (raw_ < offset) {
      if (read_raw(scratch.data(),
                   static_cast<std::size_t>(
                       std::min<long long>(offset - raw_, static_cast<long long>(scratch.size())))) <= 0)
        return false;
    }
    return true;
  }

  int fd_;
  bool regular_ = false;
  long long raw_ = 0;
};

// Keeps a view, not a copy: the bytes must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  long long size() override { return static_cast<long long>(bytes_.size()); }

 private:
  long long read_raw(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return static_cast<long long>(k);
  }
  bool seek_raw(long long offset) override {
    if (static_cast<unsigned long long>(offset) > bytes_.size()) return false;
    at_ = static_cast<std::size_t>(offset);
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

class WindowSource final : public ByteSource {
 public:
  WindowSource(ByteSource& outer, long long begin, long long length)
      : outer_(outer), begin_(begin), length_(length) {}
  long long size() override { return length_; }

 private:
  long long read_raw(char* buf, std::size_t n) override {
    if (at_ >= length_) return 0;
    // With begin_ 100 and at_ 20 the outer source must stand at 120 before the read.
    if (outer_.position() != begin_ + at_ && !outer_.seek(begin_ + at_)) {
      failure_ = outer_.failure();
      return -1;
    }
    const long long got =
        outer_.read(buf, static_cast<std::size_t>(std::min<long long>(static_cast<long long>(n), length_ - at_)));
    if (got < 0) failure_ = outer_.failure();
    if (got > 0) at_ += got;
    return got;
  }
  bool seek_raw(long long offset) override {
    if (offset > length_) return false;
    at_ = offset;
    return true;
  }

  ByteSource& outer_;
  long long begin_, length_;
  long long at_ = 0;
};

constexpr char kDamaged[] = "the compressed data is damaged";
constexpr char kEndsEarly[] = "the compressed data ends early";

class InflateSource final : public ByteSource {
 public:
  InflateSource(std::unique_ptr<ByteSource> raw, Compression compression)
      : raw_(std::move(raw)), gzip_(compression == Compression::kGzip), in_(1 << 16) {
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer, a negative value a bare deflate
    // stream.
    ready_ = inflateInit2(&z_, gzip_ ? 16 + MAX_WBITS : -MAX_WBITS) == Z_OK;
  }
  ~InflateSource() override {
    if (ready_) inflateEnd(&z_);
  }
  InflateSource(const InflateSource&) = delete;
  InflateSource& operator=(const InflateSource&) = delete;

  long long size() override { return -1; }

 private:
  // Inflates until some output exists, then returns it rather than fill buf. A failure sticks
  // until seek_raw starts over.
  long long read_raw(char* buf, std::size_t n) override {
    if (!ready_) return fail("out of memory");
    if (!failure_.empty()) return -1;
    z_.next_out = reinterpret_cast<Bytef*>(buf);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    const uInt wanted = z_.avail_out;
    while (!done_) {
      if (z_.avail_in == 0 && !raw_end_ && !fill()) return -1;
      const int ret = inflate(&z_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        // inflateReset keeps the unread input, so the next member goes on from the same buffer.
        done_ = !(gzip_ && another_member());
        if (!done_ && inflateReset(&z_) != Z_OK) return fail(kDamaged);
      } else if (ret == Z_MEM_ERROR) {
        return fail("out of memory");
      } else if (ret != Z_OK && ret != Z_BUF_ERROR) {
        return fail(kDamaged);
      } else if (z_.avail_in == 0 && raw_end_ && z_.avail_out == wanted) {
        // Reached only when this call produced nothing: data inflated before the cut is returned
        // first, and the next call reports the early end.
        return fail(kEndsEarly);
      }
      if (z_.avail_out < wanted) break;
    }
    const long long got = wanted - z_.avail_out;
    out_ += got;
    return got;
  }

  bool seek_raw(long long offset) override {
    // There is no index: going from 5000 back to 3000 restarts and inflates 3000 bytes again.
    if (offset < out_ || !failure_.empty()) {
      // Back to the start of the compressed data.
      if (!ready_ || !raw_->seek(0) || inflateReset(&z_) != Z_OK) return false;
      z_.avail_in = 0;
      raw_end_ = done_ = false;
      out_ = 0;
      failure_.clear();
    }
    std::vector<char> scratch(1 << 16);
    while (out_ < offset) {
      const long long got =
          read_raw(scratch.data(), static_cast<std::size_t>(std::min<long long>(offset - out_, 1 << 16)));
      if (got <= 0) return false;
    }
    return true;
  }

  long long fail(const char* what) {
    failure_ = what;
    return -1;
  }

  bool fill() {
    const long long got = raw_->read(in_.data(), in_.size());
    if (got < 0) {
      failure_ = raw_->failure();
      if (failure_.empty()) failure_ = "a read error";
      return false;
    }
    // No bytes is not a failure here; read_raw decides whether the stream was complete.
    raw_end_ = got == 0;
    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
    z_.avail_in = static_cast<uInt>(got);
    return true;
  }

  // After a gzip member: whether another follows (what else follows is
  // left alone, as gzip itself does with trailing zeros).
  bool another_member() {
    char head[2];
    std::size_t have = std::min<std::size_t>(z_.avail_in, 2);
    std::memcpy(head, z_.next_in, have);
    if (have < 2) {
      // The magic may straddle the buffer's end; peek leaves what it shows for the next fill().
      const std::string_view more = raw_->peek(2 - have);
      std::memcpy(head + have, more.data(), more.size());
      have += more.size();
    }
    return have == 2 && std::string_view(head, 2) == kGzipMagic;
  }

  std::unique_ptr<ByteSource> raw_;
  bool gzip_;
  std::vector<char> in_;
  z_stream z_{};
  bool ready_ = false;
  bool raw_end_ = false;
  bool done_ = false;
  long long out_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> fd_source(int fd) { return std::make_unique<FdSource>(fd); }

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

std::unique_ptr<ByteSource> window_source(ByteSource& outer, long long begin, long long length) {
  return std::make_unique<WindowSource>(outer, begin, length);
}

std::unique_ptr<ByteSource> inflated_source(std::unique_ptr<ByteSource> raw, Compression compression) {
  return std::make_unique<InflateSource>(std::move(raw), compression);
}

std::unique_ptr<ByteSource> decompressed_source(std::unique_ptr<ByteSource> raw, bool* compressed) {
  // peek uses nothing up, so either result starts at the first byte.
  const bool gzip = raw->peek(2) == kGzipMagic;
  if (compressed) *compressed = gzip;
  if (!gzip) return raw;
  return inflated_source(std::move(raw), Compression::kGzip);
}

}  // namespace surfgram
