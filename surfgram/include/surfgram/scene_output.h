// The scene file writer: large buffers of our own, handed to a sink (see
// output_sink.h) only when full. Element writers append fixed template
// pieces with put() and numbers with num(); nothing is allocated per
// element.
//
// A full buffer goes to a background thread that hands it to the sink
// while the element writers fill the other buffer, so producing the text
// and moving it into the file overlap. Bytes reach the sink in order; the
// output is the same as with a single buffer, of any size.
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
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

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
// SceneOutput::reserve): a template piece, or a formatted number (all 16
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

class SceneOutput {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;
  // The most a writer reserves at once; every buffer holds at least this.
  static constexpr std::size_t kMaxReserve = 512;
#if defined(SURFGRAM_CHECK_WRITES) || !defined(NDEBUG)
  static constexpr bool kCheckedWrites = true;
#else
  static constexpr bool kCheckedWrites = false;
#endif

  // Two buffers of buffer_size bytes each (at least kMaxReserve).
  explicit SceneOutput(std::size_t buffer_size = kBufferSize);
  ~SceneOutput();  // removes an uncommitted temporary
  SceneOutput(const SceneOutput&) = delete;
  SceneOutput& operator=(const SceneOutput&) = delete;

  // Creates the temporary for final_name. False when it cannot be made.
  bool open(const std::string& final_name);
  // Collects everything in memory instead of a file (tests, fuzzing).
  void open_memory(std::string* text);
  // Hands everything to sink, which must outlive the commit or discard.
  void open(OutputSink& sink);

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
    if (end_ - pos_ < static_cast<std::ptrdiff_t>(sizeof t)) flush_buffer();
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
    if (static_cast<std::size_t>(end_ - pos_) < n) flush_buffer();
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

  // Flush, close, rename onto the final name. False on any failure, in which
  // case the temporary is removed and the final name left untouched.
  bool commit();
  // Drops everything written; the final name is left untouched.
  void discard();

  bool failed() const { return failed_; }

 private:
  void reserve_number() {
    end_reservation();
    if (end_ - pos_ < kMaxNumberChars) flush_buffer();
  }
  // Any write but advance() ends a reservation: a pointer reserve() gave
  // is stale after it.
  void end_reservation() {
    if constexpr (kCheckedWrites) limit_ = nullptr;
  }
  // Reports a broken reserve() contract and aborts (checked builds).
  [[noreturn]] static void room_fault(const char* what);
  void start(OutputSink* sink);
  void put_slow(std::string_view s);
  // Hands the filled part of the active buffer on and switches buffers.
  void flush_buffer();
  // Waits until the background writer has written everything handed to it.
  void wait_idle();
  void stop_writer();
  void writer_loop();

  std::size_t capacity_;  // of each buffer
  char* buffers_[2];
  int active_ = 0;
  char* pos_;
  char* end_;
  char* limit_ = nullptr;       // end of the room reserved (checked builds)
  OutputSink* sink_ = nullptr;  // while open
  SafeFile file_;
  FileSink file_sink_;
  StringSink memory_;
  bool failed_ = false;  // main thread's view, updated at each hand-over

  // Shared with the background writer, under mutex_.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;  // a buffer waiting to be written
  std::size_t pending_size_ = 0;
  bool write_failed_ = false;
  bool stopping_ = false;
};

}  // namespace surfgram
