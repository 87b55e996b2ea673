/*
 * Collects output in two buffers, so that one can be filled while a background thread writes the
 * other to the file. A filled buffer is handed over through pending_ under mutex_, and stays busy
 * until the thread sets that pointer back to null. With a memory sink no thread runs and buffers
 * are appended directly. open() and open_memory() first drop earlier output.
 */
#include "scene/scene_output.h"

#include <cstdlib>

namespace surfgram {

namespace {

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
  // Joins the writer before the buffers it may be reading are freed.
  discard();
  std::free(buffers_[0]);
  std::free(buffers_[1]);
}

bool SceneOutput::open(const std::string& final_name) {
  discard();
  if (!file_.open(final_name)) return false;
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
    // After a failed write later buffers are skipped but still cleared, so a waiting
    // flush_buffer() wakes.
    const bool skip = write_failed_;
    // Unlocked during the write so that the caller can go on filling the other buffer.
    lock.unlock();
    const bool ok = skip || write_all(file_.fd(), data, n);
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
  // Needs no lock: the join has ended the writer thread.
  failed_ = write_failed_;
}

void SceneOutput::put_slow(std::string_view s) {
  flush_buffer();
  if (s.size() >= kBufferSize) {
    // Large pieces go straight out, after everything before them.
    if (sink_ != nullptr) {
      sink_->append(s);
    } else if (file_.is_open()) {
      // The calling thread writes this piece itself, so the queued buffer must reach the file
      // first to keep the order.
      wait_idle();
      if (!failed_ && !write_all(file_.fd(), s.data(), s.size())) {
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
      // After buffer 0 is handed over, 1 is filled; the next flush waits for 0, hands over 1 and
      // returns to 0.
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
  if (!file_.is_open()) return false;
  // Joining first lets the last buffer's result reach failed_ before the file is committed.
  stop_writer();
  return file_.commit(!failed_);
}

void SceneOutput::discard() {
  stop_writer();
  pos_ = buffers_[active_];
  end_ = pos_ + kBufferSize;
  sink_ = nullptr;
  file_.discard();
}

}  // namespace surfgram
