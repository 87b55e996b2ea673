// The temporary-and-rename output of the exports.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "viewer/export/export.h"

namespace scenevu {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  // Beside the final name, so that the rename stays on one file system; the
  // name's last part is cut where name and suffix would not fit.
  constexpr char kSuffix[] = ".tmp-XXXXXX";
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t keep = std::min<std::size_t>(path.size() - base, NAME_MAX - (sizeof kSuffix - 1));
  std::string name = path.substr(0, base + keep) + kSuffix;
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  temporary_ = name;
  // mkstemp makes the file 0600; give it the mode a plain create would.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  buffer_.resize(kBufferBytes);
  used_ = 0;
  errno_ = 0;
  return true;
}

void OutputFile::flush() {
  const char* p = buffer_.data();
  std::size_t left = used_;
  used_ = 0;
  while (left > 0 && errno_ == 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void OutputFile::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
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
  if (fd_ < 0) {
    error = "not open";
    return false;
  }
  flush();
  if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
  fd_ = -1;
  if (errno_ == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) errno_ = errno;
  if (errno_ != 0) {
    error = std::strerror(errno_);
    return false;  // the destructor removes the temporary
  }
  temporary_.clear();
  return true;
}

}  // namespace scenevu
