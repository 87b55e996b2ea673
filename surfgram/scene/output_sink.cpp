#include "surfgram/output_sink.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace surfgram {

void FileSink::open(int fd) {
  fd_ = fd;
  // The start is left to the file system, so that small files see no
  // reservation at all.
  reserved_ = kReserveAfter;
  reserved_any_ = false;
  struct statfs fs;
  reserving_ = ::fstatfs(fd, &fs) == 0 && fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

void FileSink::reserve(long long end) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!reserving_ || end <= reserved_) return;
  const long long length = std::max(std::min(kReserveStep, reserved_), end - reserved_);
  reserved_any_ = true;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, reserved_, length) == 0) {
    reserved_ += length;
  } else {
    reserving_ = false;
  }
}

bool FileSink::write_at(const char* data, std::size_t size, long long offset) {
  reserve(offset + static_cast<long long>(size));
  while (size > 0) {
    const ssize_t w = ::pwrite(fd_, data, size, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    size -= static_cast<std::size_t>(w);
    offset += w;
  }
  return true;
}

void FileSink::finish(long long end) {
  // The file's size is end; truncating to it frees the blocks reserved past
  // it. Should that fail, the file is whole all the same.
  std::lock_guard<std::mutex> lock(mutex_);
  if (reserved_any_) static_cast<void>(::ftruncate(fd_, end));
  reserved_any_ = false;
}

}  // namespace surfgram
