#include "surfgram/scene_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace surfgram {

namespace {

char* allocate_buffer(std::size_t size) {
  char* b = static_cast<char*>(std::malloc(size));
  if (b == nullptr) std::abort();
  return b;
}

}  // namespace

SceneOutput::SceneOutput(std::size_t buffer_size)
    : capacity_(std::max(buffer_size, kMaxReserve)),
      buffers_{allocate_buffer(capacity_), allocate_buffer(capacity_)} {
  pos_ = buffers_[0];
  end_ = buffers_[0] + capacity_;
}

SceneOutput::~SceneOutput() {
  discard();
  std::free(buffers_[0]);
  std::free(buffers_[1]);
}

void SceneOutput::room_fault(const char* what) {
  std::fprintf(stderr, "scene output: %s\n", what);
  std::abort();
}

bool SceneOutput::open(const std::string& final_name) {
  discard();
  if (!file_.open(final_name)) return false;
  file_sink_.fd = file_.fd();
  start(&file_sink_);
  return true;
}

void SceneOutput::open_memory(std::string* text) {
  discard();
  memory_.text = text;
  start(&memory_);
}

void SceneOutput::open(OutputSink& sink) {
  discard();
  start(&sink);
}

void SceneOutput::start(OutputSink* sink) {
  sink_ = sink;
  failed_ = false;
  write_failed_ = false;
  stopping_ = false;
  writer_ = std::thread(&SceneOutput::writer_loop, this);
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
    const bool ok = skip || sink_->write(data, n);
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
  if (s.size() >= capacity_) {
    // Large pieces go straight out, after everything before them.
    if (sink_ != nullptr) {
      wait_idle();
      if (!failed_ && !sink_->write(s.data(), s.size())) {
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
    if (writer_.joinable()) {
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
  end_ = pos_ + capacity_;
}

bool SceneOutput::commit() {
  flush_buffer();
  if (sink_ == nullptr) return false;
  stop_writer();
  sink_ = nullptr;
  if (!file_.is_open()) return !failed_;
  return file_.commit(!failed_);
}

void SceneOutput::discard() {
  stop_writer();
  pos_ = buffers_[active_];
  end_ = pos_ + capacity_;
  limit_ = nullptr;
  sink_ = nullptr;
  file_.discard();
}

}  // namespace surfgram
