// The buffered output of the exports, over the temporary-and-rename file.

#include <cerrno>
#include <cstring>

#include "scenevu/export/output_file.h"

namespace scenevu {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;

std::string reason(int code) { return code == 0 ? "File name too long" : std::strerror(code); }
}  // namespace

bool OutputFile::open(const std::string& path, std::string& error) {
  // Cleared so that a failure that sets no errno reads as 0 and not as some earlier call's error.
  errno = 0;
  if (!file_.open(path)) {
    // The one failure without an errno is a name too long to add a suffix to.
    error = reason(errno);
    return false;
  }
  buffer_.resize(kBufferBytes);
  used_ = 0;
  errno_ = 0;
  return true;
}

void OutputFile::open_memory(std::string& text) {
  memory_ = &text;
  buffer_.resize(kBufferBytes);
  used_ = 0;
  errno_ = 0;
}

void OutputFile::flush() {
  if (memory_ != nullptr) {
    memory_->append(buffer_.data(), used_);
    used_ = 0;
    return;
  }
  // After one failed write nothing more is written, and errno_ keeps the first reason. The buffer
  // is emptied regardless, so write() finds room again and its loop ends.
  if (errno_ == 0 && used_ > 0 && !surfgram::write_all(file_.fd(), buffer_.data(), used_)) errno_ = errno;
  used_ = 0;
}

void OutputFile::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // Needs a buffer from open() or open_memory(): with an empty one k would stay 0 and the loop
    // would not end.
    if (used_ == buffer_.size()) flush();
    std::size_t k = std::min(n, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, p, k);
    used_ += k;
    p += k;
    n -= k;
  }
}

void OutputFile::zeros(std::size_t n) {
  static const char kZeros[64] = {};
  while (n > 0) {
    std::size_t k = std::min(n, sizeof kZeros);
    write(kZeros, k);
    n -= k;
  }
}

bool OutputFile::commit(std::string& error) {
  // Comes first so that a failure on the last bytes is in errno_ before the file is committed.
  flush();
  if (memory_ != nullptr) return true;
  errno = 0;
  if (!file_.commit(errno_ == 0)) {
    // The first failed write outranks the commit's own errno; EIO covers a failure that left none.
    error = std::strerror(errno_ != 0 ? errno_ : errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace scenevu
