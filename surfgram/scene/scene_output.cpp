#include "surfgram/scene_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "common/usable_cores.h"

namespace surfgram {

namespace {

// A file takes 8 to 11 GB/s into the page cache, one write at a time (the
// file system locks the file for each), and a worker formats about 3.5
// GB/s: four workers keep the file busy. More were measured to gain
// nothing; they only wait longer for the file's lock.
constexpr unsigned kMaxWorkers = 4;

char* allocate_buffer(std::size_t size) {
  char* b = static_cast<char*>(std::malloc(size));
  if (b == nullptr) std::abort();
  return b;
}

}  // namespace

void SceneBuffer::room_fault(const char* what) {
  std::fprintf(stderr, "scene output: %s\n", what);
  std::abort();
}

SceneOutput::Slot::Slot(std::size_t bytes) : data(allocate_buffer(bytes)), capacity(bytes) {}

SceneOutput::Slot::~Slot() { std::free(data); }

// A worker's range: its slot's buffer, grown when the range's text outgrows
// it (a range may have the room of two buffers; a grown buffer keeps its
// size).
class SceneOutput::Part final : public SceneBuffer {
 public:
  explicit Part(Slot& slot) : slot_(slot) {
    pos_ = slot.data;
    end_ = slot.data + slot.capacity;
  }
  std::size_t size() const { return static_cast<std::size_t>(pos_ - slot_.data); }

 private:
  void make_room() override { grow(kMaxReserve); }
  void put_slow(std::string_view s) override {
    grow(s.size());
    std::memcpy(pos_, s.data(), s.size());
    pos_ += s.size();
  }
  void grow(std::size_t n) {
    const std::size_t used = size();
    const std::size_t capacity = std::max(2 * slot_.capacity, used + n);
    char* data = static_cast<char*>(std::realloc(slot_.data, capacity));
    if (data == nullptr) std::abort();
    slot_.data = data;
    slot_.capacity = capacity;
    pos_ = data + used;
    end_ = data + capacity;
  }

  Slot& slot_;
};

SceneOutput::Workers SceneOutput::default_workers() {
  const unsigned cores = usable_cores();
  return {cores > 2 ? std::min(cores - 2, kMaxWorkers) : 0, kPartsMinBytes};
}

SceneOutput::SceneOutput(std::size_t buffer_size) : SceneOutput(buffer_size, default_workers()) {}

SceneOutput::SceneOutput(std::size_t buffer_size, Workers workers)
    : capacity_(std::max(buffer_size, kMaxReserve)), workers_(workers) {
  slots_.push_back(std::make_unique<Slot>(capacity_));
  active_ = slots_.back().get();
  pos_ = active_->data;
  end_ = pos_ + capacity_;
}

SceneOutput::~SceneOutput() { discard(); }

bool SceneOutput::open(const std::string& final_name) {
  discard();
  if (!file_.open(final_name)) return false;
  file_sink_.open(file_.fd());
  start(nullptr);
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
  open_ = true;
  failed_ = false;
  write_failed_ = false;
  dropping_ = false;
  writer_stopping_ = false;
  placed_ = 0;
  writer_ = std::thread(&SceneOutput::writer_loop, this);
}

SceneOutput::Slot* SceneOutput::place_ready(Slot* own) {
  Slot* mine = nullptr;
  bool handed = false;
  while (!pending_.empty() && pending_.front()->ready) {
    Slot* slot = pending_.front();
    pending_.pop_front();
    slot->offset = placed_;
    placed_ += static_cast<long long>(slot->size);
    if (slot == own && sink_ == nullptr) {
      mine = slot;
    } else {
      to_write_.push_back(slot);
      handed = true;
    }
  }
  if (handed) writer_wake_.notify_one();
  return mine;
}

void SceneOutput::write_slot(std::unique_lock<std::mutex>& lock, Slot* slot) {
  // Once the output failed nothing more reaches the sink.
  const bool skip = write_failed_ || dropping_ || slot->size == 0;
  lock.unlock();
  bool ok = true;
  if (!skip) {
    ok = sink_ != nullptr ? sink_->write(slot->data, slot->size)
                          : file_sink_.write_at(slot->data, slot->size, slot->offset);
  }
  lock.lock();
  if (!ok) write_failed_ = true;
  slot->ready = false;
  free_.push_back(slot);
  --unwritten_;
  owner_wake_.notify_one();
}

void SceneOutput::writer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    writer_wake_.wait(lock, [this] { return !to_write_.empty() || (writer_stopping_ && pending_.empty()); });
    if (to_write_.empty()) return;  // stopping with nothing left
    Slot* slot = to_write_.front();
    to_write_.pop_front();
    write_slot(lock, slot);
  }
}

void SceneOutput::worker_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    worker_wake_.wait(lock, [this] { return !jobs_.empty() || workers_stopping_; });
    if (jobs_.empty()) return;
    Slot* slot = jobs_.front();
    jobs_.pop_front();
    const PartWriter& write = *part_writer_;
    // Once the output failed nothing more reaches the sink: the rest of
    // the ranges are not formatted.
    const bool skip = write_failed_ || dropping_;
    lock.unlock();
    std::exception_ptr error;
    slot->size = 0;
    if (!skip) {
      try {
        Part part(*slot);
        write(slot->first, slot->end, part);
        slot->size = part.size();
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (error) {
      if (!part_error_) part_error_ = error;
      write_failed_ = true;
    }
    slot->ready = true;
    // Into a file, the range is written here while it is in this core's
    // cache, as soon as its offset is known.
    Slot* mine = place_ready(slot);
    if (--parts_left_ == 0) owner_wake_.notify_one();
    if (mine != nullptr) write_slot(lock, mine);
  }
}

SceneOutput::Slot* SceneOutput::take_slot(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (!free_.empty()) {
      Slot* slot = free_.back();
      free_.pop_back();
      return slot;
    }
    if (slots_.size() < slot_limit_) {
      slots_.push_back(std::make_unique<Slot>(capacity_));
      return slots_.back().get();
    }
    owner_wake_.wait(lock);
  }
}

void SceneOutput::wait_idle() {
  if (!open_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  owner_wake_.wait(lock, [this] { return unwritten_ == 0; });
  failed_ = write_failed_;
}

bool SceneOutput::start_workers(unsigned count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_stopping_ = false;
    slot_limit_ = std::max<std::size_t>(slot_limit_, count + 3);
  }
  // A process that may start no more threads writes with those it has.
  try {
    while (worker_threads_.size() < count) worker_threads_.emplace_back(&SceneOutput::worker_loop, this);
  } catch (const std::system_error&) {
  }
  return !worker_threads_.empty();
}

void SceneOutput::stop_workers() {
  if (worker_threads_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_stopping_ = true;
  }
  worker_wake_.notify_all();
  for (std::thread& t : worker_threads_) t.join();
  worker_threads_.clear();
}

void SceneOutput::stop_writer() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_stopping_ = true;
  }
  writer_wake_.notify_all();
  writer_.join();
  failed_ = write_failed_;
}

void SceneOutput::put_slow(std::string_view s) {
  flush_buffer();
  if (s.size() < static_cast<std::size_t>(end_ - pos_)) {
    std::memcpy(pos_, s.data(), s.size());
    pos_ += s.size();
    return;
  }
  // Large pieces go straight out, after everything before them.
  if (!open_) return;
  wait_idle();
  if (failed_) return;
  long long offset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offset = placed_;
    placed_ += static_cast<long long>(s.size());
  }
  if (!(sink_ != nullptr ? sink_->write(s.data(), s.size()) : file_sink_.write_at(s.data(), s.size(), offset))) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_failed_ = failed_ = true;
  }
}

void SceneOutput::flush_buffer() {
  const std::size_t n = static_cast<std::size_t>(pos_ - active_->data);
  if (n > 0 && open_) {
    std::unique_lock<std::mutex> lock(mutex_);
    active_->size = n;
    active_->ready = true;
    pending_.push_back(active_);
    ++unwritten_;
    place_ready(nullptr);
    active_ = take_slot(lock);
    failed_ = write_failed_;
  }
  pos_ = active_->data;
  end_ = pos_ + active_->capacity;
}

void SceneOutput::write_parts(int count, std::size_t item_bytes, const PartWriter& write) {
  if (count <= 0) return;
  item_bytes = std::max<std::size_t>(item_bytes, 1);
  const double room = static_cast<double>(count) * static_cast<double>(item_bytes);
  // A range has a 64th of the loop's room, but at least a buffer's and at
  // most two buffers': large writes in a large loop, and in a smaller one
  // fewer buffers filled for the first time (a page's first use costs about
  // as much as formatting into it). Its text is about half its room.
  const std::size_t range_room =
      static_cast<std::size_t>(std::clamp(room / 64, static_cast<double>(capacity_), 2.0 * capacity_));
  const int per_range = static_cast<int>(std::clamp<std::size_t>(range_room / item_bytes, 1, count));
  const int ranges = (count + per_range - 1) / per_range;
  // A small loop, or one no worker can be started for, is written here.
  if (workers_.count < 2 || !open_ || room < static_cast<double>(workers_.min_bytes) || ranges < 2 ||
      !start_workers(std::min<unsigned>(workers_.count, static_cast<unsigned>(ranges)))) {
    write(0, count, *this);
    return;
  }
  end_reservation();
  flush_buffer();

  std::unique_lock<std::mutex> lock(mutex_);
  part_writer_ = &write;
  part_error_ = nullptr;
  {
    // The caller's write and what it refers to must outlive every range
    // handed out, whatever happens here.
    struct WaitForRanges {
      SceneOutput& out;
      std::unique_lock<std::mutex>& lock;
      ~WaitForRanges() {
        out.owner_wake_.wait(lock, [this] { return out.parts_left_ == 0; });
        out.part_writer_ = nullptr;
      }
    } wait_for_ranges{*this, lock};
    // The ranges take their places after everything flushed before them;
    // this thread's (empty) buffer goes after them at its next flush.
    for (int first = 0; first < count; first += per_range) {
      Slot* slot = take_slot(lock);
      slot->first = first;
      slot->end = std::min(count, first + per_range);
      slot->ready = false;
      pending_.push_back(slot);
      ++unwritten_;
      jobs_.push_back(slot);
      ++parts_left_;
      worker_wake_.notify_one();
    }
  }
  failed_ = write_failed_;
  if (part_error_) std::rethrow_exception(std::exchange(part_error_, nullptr));
}

bool SceneOutput::commit() {
  flush_buffer();
  if (!open_) return false;
  stop_workers();
  stop_writer();
  open_ = false;
  if (sink_ != nullptr) {
    sink_ = nullptr;
    return !failed_;
  }
  if (!failed_) file_sink_.finish(placed_);
  return file_.commit(!failed_);
}

void SceneOutput::discard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropping_ = true;
  }
  stop_workers();
  stop_writer();
  pos_ = active_->data;
  end_ = pos_ + active_->capacity;
  limit_ = nullptr;
  open_ = false;
  sink_ = nullptr;
  file_.discard();
}

}  // namespace surfgram
