#include "scene/scene_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace surfgram {

namespace {

// Writes all of [data, data + n) to fd, retrying short writes.
bool write_all(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

char* allocate_buffer() {
  char* b = static_cast<char*>(std::malloc(SceneOutput::kBufferSize));
  if (b == nullptr) std::abort();
  return b;
}

}  // namespace

SceneOutput::SceneOutput() : buffers_{allocate_buffer(), allocate_buffer()} {
  pos_ = buffers_[0];
  end_ = buffers_[0] + kBufferSize;
}

SceneOutput::~SceneOutput() {
  discard();
  std::free(buffers_[0]);
  std::free(buffers_[1]);
}

bool SceneOutput::open(const std::string& final_name) {
  discard();
  final_name_ = final_name;
  // mkstemp needs a writable template ending in XXXXXX; the temporary sits
  // beside the final name so that the rename stays on one file system. Its
  // name is the final name's with a suffix, the final name's last part cut
  // where the two would not fit in a file name (a final name that is too
  // long itself cannot be created).
  constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  const std::size_t slash = final_name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t base_length = final_name.size() - base;
  if (base_length > NAME_MAX) return false;
  std::string tmpl = final_name.substr(0, base + std::min(base_length, NAME_MAX - kSuffix.size()));
  tmpl += kSuffix;
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) return false;
  temp_name_ = tmpl;
  // mkstemp creates the file with mode 0600; give it the mode a plain
  // create would, so the scene file is as readable as any other output.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  failed_ = false;
  write_failed_ = false;
  stopping_ = false;
  writer_ = std::thread(&SceneOutput::writer_loop, this);
  return true;
}

void SceneOutput::open_memory(std::string* sink) {
  discard();
  sink_ = sink;
  failed_ = false;
}

void SceneOutput::writer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
    if (pending_ == nullptr) return;  // stopping with nothing left
    const char* data = pending_;
    const std::size_t n = pending_size_;
    const bool skip = write_failed_;
    lock.unlock();
    const bool ok = skip || write_all(fd_, data, n);
    lock.lock();
    if (!ok) write_failed_ = true;
    pending_ = nullptr;
    changed_.notify_all();
  }
}

void SceneOutput::wait_idle() {
  if (!writer_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  failed_ = write_failed_;
}

void SceneOutput::stop_writer() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
  failed_ = write_failed_;
}

void SceneOutput::put_slow(std::string_view s) {
  flush_buffer();
  if (s.size() >= kBufferSize) {
    // Large pieces go straight out, after everything before them.
    if (sink_ != nullptr) {
      sink_->append(s);
    } else if (fd_ >= 0) {
      wait_idle();
      if (!failed_ && !write_all(fd_, s.data(), s.size())) {
        std::lock_guard<std::mutex> lock(mutex_);
        write_failed_ = failed_ = true;
      }
    }
    return;
  }
  std::memcpy(pos_, s.data(), s.size());
  pos_ += s.size();
}

void SceneOutput::flush_buffer() {
  char* const buffer = buffers_[active_];
  const std::size_t n = static_cast<std::size_t>(pos_ - buffer);
  if (n > 0) {
    if (sink_ != nullptr) {
      sink_->append(buffer, n);
    } else if (writer_.joinable()) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return pending_ == nullptr; });
      failed_ = write_failed_;
      pending_ = buffer;
      pending_size_ = n;
      changed_.notify_all();
      active_ ^= 1;  // the other buffer is free: its write has finished
    }
  }
  pos_ = buffers_[active_];
  end_ = pos_ + kBufferSize;
}

bool SceneOutput::commit() {
  flush_buffer();
  if (sink_ != nullptr) {
    sink_ = nullptr;
    return true;
  }
  if (fd_ < 0) return false;
  stop_writer();
  bool ok = !failed_;
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp_name_.c_str());
  temp_name_.clear();
  return ok;
}

void SceneOutput::discard() {
  stop_writer();
  pos_ = buffers_[active_];
  end_ = pos_ + kBufferSize;
  sink_ = nullptr;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_name_.empty()) {
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
  }
}

}  // namespace surfgram
