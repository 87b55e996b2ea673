// The scene file writer: large buffers of our own, handed to a sink (see
// output_sink.h) only when full. Element writers append fixed template
// pieces with put() and numbers with num(); nothing is allocated per
// element.
//
// A full buffer goes to a background thread that hands it to the sink
// while the element writers fill another buffer, so producing the text and
// moving it into the file overlap. Bytes reach the sink in order; the
// output is the same as with a single buffer, of any size.
//
// The long loops over the grid's rows go through write_parts(): consecutive
// ranges of rows are formatted at the same time by worker threads, each
// into a buffer of its own, and every buffer takes its place in the output
// in the order of the ranges, so the bytes are those of the plain loop. A
// bounded number of buffers is in use at any time: memory does not grow
// with the scene.
//
// A scene file is written through a SafeFile: a temporary beside its final
// name, renamed onto it by commit() only when every write, the flush and
// the close succeeded, so an existing file of that name is never damaged.
//
// Writers that format a whole line at once reserve() its room, write with
// the unchecked append() helpers and advance(). Builds with
// SURFGRAM_CHECK_WRITES (the sanitizer builds) or without NDEBUG check that
// every advance() stays within the room reserved before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/number_format.h"
#include "common/safe_file.h"
#include "surfgram/number_text.h"
#include "surfgram/output_sink.h"

namespace surfgram {

// The room to reserve for a line of the given template pieces and of
// `numbers` numbers, each counted at the kMaxNumberChars that a formatter
// or a NumberText copy may touch. Writers derive their room from the very
// pieces they append, so a template cannot outgrow it.
constexpr std::size_t room(std::initializer_list<std::string_view> pieces, std::size_t numbers) {
  std::size_t n = numbers * kMaxNumberChars;
  for (const std::string_view piece : pieces) n += piece.size();
  return n;
}
static_assert(sizeof(NumberText) <= kMaxNumberChars);

// Unchecked appends for writers that reserved room first (see
// SceneBuffer::reserve): a template piece, or a formatted number (all 16
// bytes are copied; room for them must be reserved).
template <std::size_t N>
inline char* append(char* p, const char (&piece)[N]) {
  std::memcpy(p, piece, N - 1);
  return p + (N - 1);
}
inline char* append(char* p, std::string_view piece) {
  std::memcpy(p, piece.data(), piece.size());
  return p + piece.size();
}
inline char* append(char* p, const NumberText& t) {
  std::memcpy(p, &t, sizeof t);
  return p + t.size;
}

// The text of the scene being filled in: the writes of the element writers
// into a buffer; what happens when it is full is the derived class's (the
// scene output hands it on, a worker's range grows it).
class SceneBuffer {
 public:
  // The most a writer reserves at once; every buffer holds at least this.
  static constexpr std::size_t kMaxReserve = 512;
#if defined(SURFGRAM_CHECK_WRITES) || !defined(NDEBUG)
  static constexpr bool kCheckedWrites = true;
#else
  static constexpr bool kCheckedWrites = false;
#endif

  SceneBuffer(const SceneBuffer&) = delete;
  SceneBuffer& operator=(const SceneBuffer&) = delete;

  void put(std::string_view s) {
    end_reservation();
    if (s.size() > static_cast<std::size_t>(end_ - pos_)) {
      put_slow(s);
      return;
    }
    if (s.empty()) return;  // an empty view may carry a null pointer
    std::memcpy(pos_, s.data(), s.size());
    pos_ += s.size();
  }
  // "%g" of a single-precision value, of a double, "%d" of an int.
  void num(float v) {
    reserve_number();
    pos_ = format_g(pos_, v);
  }
  void num(double v) {
    reserve_number();
    pos_ = format_g(pos_, v);
  }
  // A number formatted in advance: all 16 bytes are copied, its size kept.
  void put(const NumberText& t) {
    end_reservation();
    if (end_ - pos_ < static_cast<std::ptrdiff_t>(sizeof t)) make_room();
    std::memcpy(pos_, &t, sizeof t);
    pos_ += t.size;
  }
  void num(int v) {
    reserve_number();
    pos_ = format_int(pos_, v);
  }

  // Space for n bytes at the write position (n <= kMaxReserve); the caller
  // writes up to n bytes at the returned pointer and then calls advance()
  // with the end of what it wrote, before any other write.
  char* reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n) make_room();
    if constexpr (kCheckedWrites) {
      if (n > kMaxReserve) room_fault("reserve() asked for more than kMaxReserve");
      limit_ = pos_ + n;
    }
    return pos_;
  }
  void advance(char* new_pos) {
    if constexpr (kCheckedWrites) {
      if (limit_ == nullptr) room_fault("advance() without reserve()");
      if (new_pos < pos_ || new_pos > limit_) room_fault("advance() past the reserved room");
      limit_ = nullptr;
    }
    pos_ = new_pos;
  }

 protected:
  SceneBuffer() = default;
  virtual ~SceneBuffer() = default;

  // Makes at least kMaxReserve bytes free at pos_.
  virtual void make_room() = 0;
  // Writes s, which is longer than the room left.
  virtual void put_slow(std::string_view s) = 0;

  // Any write but advance() ends a reservation: a pointer reserve() gave
  // is stale after it.
  void end_reservation() {
    if constexpr (kCheckedWrites) limit_ = nullptr;
  }

  char* pos_ = nullptr;
  char* end_ = nullptr;
  char* limit_ = nullptr;  // end of the room reserved (checked builds)

 private:
  void reserve_number() {
    end_reservation();
    if (end_ - pos_ < kMaxNumberChars) make_room();
  }
  // Reports a broken reserve() contract and aborts (checked builds).
  [[noreturn]] static void room_fault(const char* what);
};

class SceneOutput final : public SceneBuffer {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  // Below this much room (about 12 MB of text) a loop of write_parts stays
  // on the calling thread: starting the workers and filling their buffers
  // for the first time would cost more than the formatting they share.
  static constexpr std::size_t kPartsMinBytes = 24 << 20;

  // The worker threads of write_parts, and the room a loop needs to use
  // them. Fewer than 2 workers: every loop runs on the calling thread.
  struct Workers {
    unsigned count;
    std::size_t min_bytes;
  };
  // By the usable cores: the calling thread and the sink's thread are
  // counted out, and no more are started than it takes to keep the sink
  // busy.
  static Workers default_workers();

  // Buffers of buffer_size bytes each (at least kMaxReserve): two while
  // nothing runs in parts; once parts run, one for each worker and three
  // more (this thread's, the sink's thread's, a range waiting).
  explicit SceneOutput(std::size_t buffer_size = kBufferSize);
  SceneOutput(std::size_t buffer_size, Workers workers);
  ~SceneOutput() override;  // removes an uncommitted temporary

  // Creates the temporary for final_name. False when it cannot be made.
  bool open(const std::string& final_name);
  // Collects everything in memory instead of a file (tests, fuzzing).
  void open_memory(std::string* text);
  // Hands everything to sink, which must outlive the commit or discard.
  void open(OutputSink& sink);

  // Writes items [0, count) in order, write(first, end, buffer) putting the
  // text of items [first, end) into buffer. item_bytes is the most one item
  // writes. The items are written in consecutive ranges of at most a
  // buffer's worth (at least one item each), the ranges on the worker
  // threads at the same time, each into a buffer of its own; the bytes are
  // those of write(0, count, *this), which is what runs when the room of
  // all the items is under the workers' min_bytes. Returns once every range
  // is in its buffer (write is not called after); an exception of write is
  // thrown here once every range is done, and the output then fails.
  using PartWriter = std::function<void(int first, int end, SceneBuffer& out)>;
  void write_parts(int count, std::size_t item_bytes, const PartWriter& write);

  // Flush, close, rename onto the final name. False on any failure, in which
  // case the temporary is removed and the final name left untouched.
  bool commit();
  // Drops everything written; the final name is left untouched.
  void discard();

  bool failed() const { return failed_; }

 private:
  // A buffer on its way from a writer of the scene to the sink.
  struct Slot {
    explicit Slot(std::size_t bytes);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    char* data;
    std::size_t capacity;
    std::size_t size = 0;
    bool ready = false;    // filled: its place in the output can be known
    long long offset = 0;  // its place in the output, once known
    int first = 0;         // the range a worker is to write into it
    int end = 0;
  };
  class Part;

  void make_room() override { flush_buffer(); }
  void put_slow(std::string_view s) override;
  void start(OutputSink* sink);
  // Hands the filled part of the active buffer on and takes a free one.
  void flush_buffer();
  // A free buffer: one the sink is done with, or a new one within the
  // limit; waits for the writes otherwise.
  Slot* take_slot(std::unique_lock<std::mutex>& lock);
  // Gives every ready buffer at the head of pending_ its offset and hands
  // it to the sink's thread, but for own, which the calling worker writes
  // itself: returns own when it was among them (a file only).
  Slot* place_ready(Slot* own);
  // Writes a buffer whose offset is known; then it is free again.
  void write_slot(std::unique_lock<std::mutex>& lock, Slot* slot);
  // Waits until everything handed on is written.
  void wait_idle();
  // Starts up to count workers; false when none runs.
  bool start_workers(unsigned count);
  void stop_workers();
  void stop_writer();
  void writer_loop();
  void worker_loop();

  const std::size_t capacity_;  // of each buffer as it is made
  const Workers workers_;
  Slot* active_;  // the buffer this thread fills
  bool open_ = false;
  OutputSink* sink_ = nullptr;  // when open on a sink or in memory; else the file
  SafeFile file_;
  FileSink file_sink_;
  StringSink memory_;
  bool failed_ = false;  // this thread's view, updated at each hand-over

  // Shared with the sink's thread and the workers, under mutex_.
  std::mutex mutex_;
  std::thread writer_;
  std::vector<std::thread> worker_threads_;
  std::condition_variable writer_wake_;       // a buffer to write, or stopping
  std::condition_variable worker_wake_;       // a range to write, or stopping
  std::condition_variable owner_wake_;        // a buffer written, or the last range done
  std::vector<std::unique_ptr<Slot>> slots_;  // every buffer made
  std::size_t slot_limit_ = 2;
  std::vector<Slot*> free_;
  std::deque<Slot*> pending_;   // handed on, in the order of the output, offsets not yet known
  std::deque<Slot*> to_write_;  // for the sink's thread, in the order of the output
  std::size_t unwritten_ = 0;   // handed on and not written yet
  long long placed_ = 0;        // the bytes of every buffer given its offset
  std::deque<Slot*> jobs_;      // ranges no worker has taken yet
  const PartWriter* part_writer_ = nullptr;
  int parts_left_ = 0;  // ranges of the current loop not formatted yet
  std::exception_ptr part_error_;
  bool write_failed_ = false;
  bool dropping_ = false;  // discarding: what is handed on is not written
  bool writer_stopping_ = false;
  bool workers_stopping_ = false;
};

}  // namespace surfgram
