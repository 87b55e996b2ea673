// The parallel load: the file split into pieces at element boundaries,
// parsed by a pool of threads each into a scene of its own, and merged in
// file order into the result by one parser that reads the file as a whole.
//
// Where pieces start. Piece k starts at the first '<' that begins a line in
// its range, from k times the piece size to the next piece's (the first
// piece at 0), and ends where the next piece that has such a start starts.
// That is where an element starts, unless it lies inside a comment, a text's
// content or an attribute value that runs across lines; then the piece
// before it ends inside an element, its parse stops short of its end, and
// the merging parser reads the rest of it and the next piece itself, as the
// parse of the whole file does. A piece whose end lies too far ahead (very
// long lines; a scene on one line) is read by the merging parser too, in
// blocks, so that no thread holds more than a few megabytes of the file.
//
// The state that crosses elements (Carried in parser.h). A piece is parsed
// from the state of the merge when its parse begins: a guess, since pieces
// before it may not be merged yet. Two parts are not guessed: the colour
// (quads read before the piece's first <col> are patched by the merge with
// the colour where the piece really starts) and the type being read (the
// piece records its type switches with the array sizes at each, and the
// merge replays them into segments). What the piece read of the guess (the
// layer, whether it is inside a def_obj or a set_camera) is checked at the
// merge. A piece whose guess was wrong, that defines a type defined before
// it, or whose parse failed is parsed again by the merging parser from the
// true state; so the result, errors and their lines included, is always the
// parse of the whole file. Types get their numbers in the merge, in the
// order the file names them.
//
// Threads. Each worker reads a piece into a buffer of its own (reused, so it
// stays in the core's cache) and parses it. The worker that finishes the
// piece the merge waits for merges it, and the pieces parsed after it, so
// that no thread sleeps waiting to merge; the merge only reserves room in the
// scene's arrays, and the copies of the records are done by the workers too.
// A piece to be parsed again is read again from the file.
//
// Memory: at most kPiecesPerThread pieces per thread are parsed and not yet
// copied, each holding its records; with the workers' buffers that is a few
// megabytes besides the scene. Peak memory on the largest scene: 1.08 times
// its vertex data.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "scenevu/model/parser.h"
#include "scenevu/model/run_parallel.h"
#include "scenevu/surface_grid.h"

namespace scenevu {

namespace scene_parsing {

Carried Parser::state() const {
  Carried c;
  c.layer = layer_;
  c.in_def = in_def_;
  c.in_camera = in_camera_;
  c.in_stray = in_stray_;
  c.def_line = def_line_;
  c.current_type = current_type_;
  c.color = color_;
  c.color_outside_def = color_outside_def_;
  c.color_from = color_from_;
  c.outside_from = outside_from_;
  return c;
}

void Parser::resume(const Carried& c) {
  layer_ = c.layer;
  in_def_ = c.in_def;
  in_camera_ = c.in_camera;
  in_stray_ = c.in_stray;
  def_line_ = c.def_line;
  current_type_ = c.current_type;
  color_ = c.color;
  color_outside_def_ = c.color_outside_def;
  color_from_ = c.color_from;
  outside_from_ = c.outside_from;
}

bool Parser::apply_chunk(const ChunkOutput& out, PieceCopies& copies) {
  const ChunkTrace& trace = out.trace;
  const Carried& guess = out.start;
  if (((trace.assumed & kLayerPart) && guess.layer != layer_) ||
      ((trace.assumed & kInDefPart) && guess.in_def != in_def_) ||
      ((trace.assumed & kInCameraPart) && guess.in_camera != in_camera_))
    return false;
  const Scene& piece = out.scene;
  for (std::uint32_t k = 2; k < piece.types.size(); ++k) {
    if (piece.types[k].kind == TypeKind::kUndefined) continue;
    std::uint32_t known = find_type(type_name(piece, k));
    if (known != kNone && scene_.types[known].kind != TypeKind::kUndefined) return false;
  }

  // The piece's lines count from 1 at its start.
  const auto base_line = static_cast<std::uint32_t>(lines_);
  std::vector<std::uint32_t> type_of(piece.types.size());
  type_of[kBackLayer] = kBackLayer;
  type_of[kFrontLayer] = kFrontLayer;
  for (std::uint32_t k = 2; k < piece.types.size(); ++k) {
    const ObjectType& local = piece.types[k];
    std::uint32_t t = find_or_add_type(type_name(piece, k), local.line + base_line);
    type_of[k] = t;
    if (local.kind == TypeKind::kUndefined) continue;
    ObjectType& type = scene_.types[t];
    type.kind = local.kind;
    type.line = local.line + base_line;
    type.nslices = local.nslices;
    std::copy(local.size, local.size + 3, type.size);
    type.color = local.color;
  }

  // With the piece's records the arrays still fit their 32-bit indices.
  for (int k = 0; k < kRecordKinds; ++k)
    index32(record_count(scene_, static_cast<RecordKind>(k)) + record_count(piece, static_cast<RecordKind>(k)));
  index32(scene_.instances.size() + piece.instances.size());
  index32(scene_.texts.size() + piece.texts.size());
  index32(scene_.text_chars.size() + piece.text_chars.size());
  const Marks base = marks_now();
  scene_.quads.append_later(piece.quads, copies.runs);
  for (const ChunkTrace::ColorPatch& patch : trace.patches) {
    std::uint32_t c = patch.from == ColorFrom::kIncomingColor ? color_ : color_outside_def_;
    copies.colors.push_back({&scene_.quads[base.records[kQuadRecords] + patch.quad].corner[0].extra, c});
    if ((c >> 24) != 255) scene_.translucent = true;
  }
  scene_.lines.append_later(piece.lines, copies.runs);
  scene_.thin_lines.append_later(piece.thin_lines, copies.runs);
  scene_.strokes.append_later(piece.strokes, copies.runs);
  for (std::size_t i = 0; i < piece.instances.size(); ++i) {
    InstanceRecord r = piece.instances[i];
    r.type = type_of[r.type];
    r.line += base_line;
    scene_.instances.push_back(r);
  }
  const auto chars = static_cast<std::uint32_t>(scene_.text_chars.size());
  for (TextRecord t : piece.texts) {
    t.content_begin += chars;
    t.line_slot += base.records[is_thin(t.thickness) ? kThinLineRecords : kLineRecords];
    scene_.texts.push_back(t);
  }
  scene_.text_chars += piece.text_chars;
  for (const ChunkTrace::TypeSwitch& s : trace.switches) {
    Marks at = s.at;
    for (int k = 0; k < kRecordKinds; ++k) at.records[k] += base.records[k];
    at.instances += base.instances;
    at.texts += base.texts;
    close_segment(at);
    current_type_ = type_of[s.type];
    open_segment(current_type_, at);
  }

  SkipCounts& skipped = scene_.skipped;
  skipped.unknown_elements += piece.skipped.unknown_elements;
  skipped.unknown_attributes += piece.skipped.unknown_attributes;
  if (skipped.bad_elements == 0 && piece.skipped.bad_elements > 0)
    skipped.first_bad_line = piece.skipped.first_bad_line + base_line;
  skipped.bad_elements += piece.skipped.bad_elements;
  skipped.stray_text += piece.skipped.stray_text;
  if (piece.translucent) scene_.translucent = true;
  if (trace.background_set) std::copy(piece.background, piece.background + 3, scene_.background);
  Camera& camera = scene_.camera;
  if (trace.camera_set[0]) {
    camera.fov = piece.camera.fov;
    camera.near_plane = piece.camera.near_plane;
    camera.far_plane = piece.camera.far_plane;
  }
  if (trace.camera_set[1]) std::copy(piece.camera.position, piece.camera.position + 3, camera.position);
  if (trace.camera_set[2]) std::copy(piece.camera.pointat, piece.camera.pointat + 3, camera.pointat);

  // The state where the piece ends.
  const Carried& end = out.end;
  auto resolve = [&](ColorFrom from, std::uint32_t own) {
    return from == ColorFrom::kOwn ? own : from == ColorFrom::kIncomingColor ? color_ : color_outside_def_;
  };
  std::uint32_t color = resolve(end.color_from, end.color);
  std::uint32_t outside = resolve(end.outside_from, end.color_outside_def);
  color_ = color;
  color_outside_def_ = outside;
  if (trace.written & kLayerPart) layer_ = end.layer;
  if (trace.written & kInDefPart) in_def_ = end.in_def;
  if (trace.written & kInCameraPart) in_camera_ = end.in_camera;
  if (trace.written & kDefLinePart) def_line_ = end.def_line + base_line;
  in_stray_ = end.in_stray;
  lines_ += out.newlines;
  return true;
}

}  // namespace scene_parsing

namespace {

using scene_parsing::Carried;
using scene_parsing::ChunkOutput;
using scene_parsing::ColorFrom;
using scene_parsing::ParseError;
using scene_parsing::Parser;
using scene_parsing::PieceCopies;

// The size of the pieces: small enough to keep the memory of those in
// flight low, large enough that each costs little to hand out and merge.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
// Pieces parsed and not yet merged and copied, per thread.
constexpr unsigned kPiecesPerThread = 2;
// What a piece reads beyond its nominal end to find where it ends, at first
// and at most, in pieces (a piece without a line start that far is parsed by
// the merge: 4 MB for pieces of 256 KB).
constexpr std::size_t kLookAhead = 4096;
constexpr std::size_t kMostLookAheadPieces = 16;
// The blocks in which the merge reads what it parses itself.
constexpr std::size_t kMergeBlock = std::size_t(4) << 20;

// Bytes at an offset, from a file or from memory.
struct Source {
  int fd = -1;
  std::string_view text;
  std::uint64_t size = 0;

  // Reads n bytes at offset (all inside the source); false with errno set.
  bool read(std::uint64_t offset, char* dst, std::size_t n) const {
    if (fd < 0) {
      std::memcpy(dst, text.data() + offset, n);
      return true;
    }
    while (n > 0) {
      ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;  // the file shrank while being read
        return false;
      }
      dst += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
};

// Reads go from page-aligned file offsets into page-aligned memory: the
// kernel copies from the page cache five times as fast as when the two are
// not aligned alike (measured here: 0.06 s against 0.3 s for 716 MB).
constexpr std::size_t kAlign = 4096;

// A growing byte array, page-aligned, whose growth does not clear what is
// read over.
class Bytes {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void resize(std::size_t n) {
    if (n > capacity_) {
      std::size_t capacity = (std::max(n, capacity_ + capacity_ / 2) + kAlign - 1) / kAlign * kAlign;
      Memory grown(static_cast<char*>(std::aligned_alloc(kAlign, capacity)));
      if (!grown) throw std::bad_alloc();
      if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    size_ = n;
  }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  using Memory = std::unique_ptr<char, Free>;
  Memory data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// A piece moves through these states, in its slot of the window.
enum class Stage : std::uint8_t {
  kFree,     // the slot may take the next piece
  kParsing,  // a worker reads and parses it
  kParsed,   // ready for the merge
  kCopying,  // merged; its records are to be copied into the scene (copies)
};

// A worker's bytes of the source, from offset `from` on: one buffer per
// worker, reused for every piece it parses, so it stays in the core's cache.
// The merge reads a piece's bytes again when it must parse them itself.
struct Window {
  Bytes bytes;
  std::uint64_t from = 0;
  char* at(std::uint64_t offset) { return bytes.data() + (offset - from); }
};

// What a worker found in a piece's range.
enum class Extent : std::uint8_t {
  kWhole,   // [begin, end), parsed
  kEmpty,   // no line starts with '<' in its range: the piece before runs on over it
  kLonger,  // no line starts with '<' for kMostLookAheadPieces after its
            // range: the merge parses it up to the next piece that starts
};

struct Piece {
  std::uint64_t begin = 0, end = 0, stop = 0;  // offsets in the source
  Extent extent = Extent::kWhole;
  bool failed = false;  // its parse stopped on an error
  int read_errno = 0;   // reading it failed
  Stage stage = Stage::kFree;
  ChunkOutput out;
  PieceCopies copies;
};

// Empties a piece's scene for the next piece, keeping the pages of its
// record arrays (the memory is reused, not returned and asked for again).
void reuse_scene(Scene& scene) {
  PagedArray<QuadRecord> quads = std::move(scene.quads);
  PagedArray<LineRecord> lines = std::move(scene.lines), thin_lines = std::move(scene.thin_lines);
  PagedArray<StrokeRecord> strokes = std::move(scene.strokes);
  PagedArray<InstanceRecord> instances = std::move(scene.instances);
  scene = Scene{};
  quads.reuse();
  lines.reuse();
  thin_lines.reuse();
  strokes.reuse();
  instances.reuse();
  scene.quads = std::move(quads);
  scene.lines = std::move(lines);
  scene.thin_lines = std::move(thin_lines);
  scene.strokes = std::move(strokes);
  scene.instances = std::move(instances);
}

class ParallelLoad {
 public:
  ParallelLoad(const Source& source, Scene& scene, const LoadOptions& options)
      : source_(source), scene_(scene), progress_(options.progress), parser_(scene) {
    threads_ = options.threads > 0 ? options.threads : std::min(usable_cores(), 64u);
    piece_bytes_ = options.chunk_bytes > 0 ? options.chunk_bytes : kPieceBytes;
    pieces_ = (source.size + piece_bytes_ - 1) / piece_bytes_;
    slots_.resize(threads_ * kPiecesPerThread);
  }

  // False with error set, or with no_threads set when no thread could be
  // started (the caller parses the file itself then).
  bool run(LoadError& error, bool& no_threads);

 private:
  // The first offset in [at, limit) where a line starts with '<' (start), or
  // none (start = limit); w holds the source from w.from on and is read
  // further as needed. False with errno set when reading failed.
  bool find_start(Window& w, std::uint64_t at, std::uint64_t limit, std::uint64_t& start);
  bool extend(Window& w, std::size_t n);
  // False with errno set when reading failed.
  bool read_and_parse(Piece& p, Window& w, std::uint64_t k, const Carried& guess);
  void work();
  // Merges the pieces parsed next in file order, unless another thread is
  // merging. Called and returns with the lock held.
  void merge_ready(std::unique_lock<std::mutex>& lock);
  // Merges piece p into the scene; the held bytes and p's are parsed by the
  // merging parser when p cannot be taken as parsed. False with errno set
  // when reading failed; throws ParseError.
  bool merge(Piece& p, bool last);
  bool merge_piece(Piece& p);
  // The merging parser reads the source's [begin, end) itself, in blocks.
  bool parse_here(std::uint64_t begin, std::uint64_t end);
  // Appends the source's bytes [begin, end) to the held bytes.
  bool hold(std::uint64_t begin, std::uint64_t end);
  Piece& slot(std::uint64_t k) { return slots_[k % slots_.size()]; }
  bool all_done() const {
    return merged_ == pieces_ &&
           std::all_of(slots_.begin(), slots_.end(), [](const Piece& p) { return p.stage == Stage::kFree; });
  }

  const Source& source_;
  Scene& scene_;
  LoadProgress* progress_;
  unsigned threads_ = 1;
  std::size_t piece_bytes_ = 0;
  std::uint64_t pieces_ = 0;
  std::vector<Piece> slots_;

  // Under mutex_.
  std::mutex mutex_;
  std::condition_variable work_cv_, done_cv_;
  std::uint64_t next_ = 0;    // the next piece to parse
  std::uint64_t merged_ = 0;  // the next piece to merge
  std::vector<Piece*> to_copy_;
  bool merging_ = false;  // a thread merges; it alone touches what follows
  bool stop_ = false;     // workers end
  bool failed_ = false;   // the merge stopped on an error (error_)
  unsigned workers_waiting_ = 0;
  Carried guess_;  // the merge's state, for the pieces parsed next

  // The merge: the parser that reads the file as a whole, and its bytes not
  // yet parsed (an element cut by the end of a piece) with a NUL after them.
  Parser parser_;
  Bytes held_;
  std::size_t held_size_ = 0;
  bool counted_ = false;  // the merging parser counted the lines up to the end
  bool longer_ = false;   // a piece ran on too far: the merge reads it
  std::uint64_t longer_from_ = 0;
  LoadError error_;
};

bool ParallelLoad::extend(Window& w, std::size_t n) {
  std::uint64_t have = w.from + w.bytes.size();
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, source_.size - have));
  std::size_t old = w.bytes.size();
  w.bytes.resize(old + n);
  return source_.read(have, w.bytes.data() + old, n);
}

bool ParallelLoad::find_start(Window& w, std::uint64_t at, std::uint64_t limit, std::uint64_t& start) {
  start = limit;
  if (at == 0) {
    start = 0;
    return true;
  }
  // w holds at - 1 (at >= w.from + 1).
  std::uint64_t pos = at - 1;
  for (;;) {
    std::uint64_t have = std::min(w.from + w.bytes.size(), limit);
    while (pos + 1 < have) {
      const char* q = w.at(pos);
      const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(have - 1 - pos));
      if (!nl) {
        pos = have - 1;
        break;
      }
      pos += static_cast<std::uint64_t>(static_cast<const char*>(nl) - q);
      if (*w.at(pos + 1) == '<') {
        start = pos + 1;
        return true;
      }
      ++pos;
    }
    if (have >= limit) return true;
    if (!extend(w, 64 << 10)) return false;  // keeps the reads aligned
  }
}

bool ParallelLoad::read_and_parse(Piece& p, Window& w, std::uint64_t k, const Carried& guess) {
  p.failed = false;
  reuse_scene(p.out.scene);
  p.out.trace.clear();
  w.bytes.clear();
  std::uint64_t nominal = k * piece_bytes_;
  w.from = nominal > 0 ? (nominal - 1) / kAlign * kAlign : 0;
  if (!extend(w, static_cast<std::size_t>(nominal - w.from) + piece_bytes_ + kLookAhead)) return false;
  const std::uint64_t size = source_.size;
  const std::uint64_t next_nominal = std::min<std::uint64_t>(nominal + piece_bytes_, size);
  p.extent = Extent::kWhole;
  if (!find_start(w, nominal, next_nominal, p.begin)) return false;
  if (p.begin == next_nominal && nominal > 0) {
    p.extent = Extent::kEmpty;
    return true;
  }
  if (k + 1 == pieces_) {
    p.end = size;
    if (!extend(w, static_cast<std::size_t>(p.end - (w.from + w.bytes.size())))) return false;
  } else {
    const std::uint64_t limit = std::min<std::uint64_t>(next_nominal + kMostLookAheadPieces * piece_bytes_, size);
    if (!find_start(w, next_nominal, limit, p.end)) return false;
    if (p.end == limit && limit < size) {
      p.extent = Extent::kLonger;
      return true;
    }
  }
  w.bytes.resize(static_cast<std::size_t>(p.end - w.from) + 1);
  *w.at(p.end) = 0;
  p.stop = p.begin;

  Carried start = guess;
  start.in_stray = false;  // a piece starts at a '<'
  start.color_from = ColorFrom::kIncomingColor;
  start.outside_from = ColorFrom::kIncomingOutside;
  p.out.start = start;
  Parser parser(p.out.scene, &p.out.trace);
  parser.resume(start);
  const char* begin = w.at(p.begin);
  parser.start(begin);
  try {
    const char* stop = parser.parse(begin, w.at(p.end), p.end == source_.size);
    p.stop = p.begin + static_cast<std::uint64_t>(stop - begin);
    parser.rebase(stop, stop);
    p.out.newlines = parser.lines_counted() - 1;
    p.out.end = parser.state();
  } catch (...) {
    // An error (or no memory): the merging parser reads the piece again.
    p.failed = true;
  }
  return true;
}

void ParallelLoad::work() {
  Window window;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto can_parse = [&] { return next_ < pieces_ && slot(next_).stage == Stage::kFree; };
    if (!stop_ && to_copy_.empty() && !can_parse()) {
      ++workers_waiting_;
      work_cv_.wait(lock, [&] { return stop_ || !to_copy_.empty() || can_parse(); });
      --workers_waiting_;
    }
    if (stop_) return;
    if (!to_copy_.empty()) {
      // Copies first: they free slots.
      Piece* p = to_copy_.back();
      to_copy_.pop_back();
      lock.unlock();
      p->copies.run();
      p->copies.clear();
      lock.lock();
      p->stage = Stage::kFree;
      if (all_done()) done_cv_.notify_one();
      continue;
    }
    if (!can_parse()) continue;
    std::uint64_t k = next_++;
    Carried guess = guess_;
    Piece& p = slot(k);
    p.stage = Stage::kParsing;
    lock.unlock();
    p.read_errno = read_and_parse(p, window, k, guess) ? 0 : errno;
    lock.lock();
    p.stage = Stage::kParsed;
    merge_ready(lock);
  }
}

void ParallelLoad::merge_ready(std::unique_lock<std::mutex>& lock) {
  // The thread that parsed the piece the merge waits for merges it, and what
  // is ready after it: no thread sleeps waiting to merge.
  while (!merging_ && !failed_ && merged_ < pieces_ && slot(merged_).stage == Stage::kParsed) {
    merging_ = true;
    std::uint64_t k = merged_;
    Piece& p = slot(k);
    lock.unlock();
    bool ok = p.read_errno == 0;
    int read_errno = p.read_errno;
    try {
      if (ok && !merge(p, k + 1 == pieces_)) {
        ok = false;
        read_errno = errno;
      }
      if (!ok) {
        error_.line = 0;
        error_.message = std::strerror(read_errno);
      }
    } catch (ParseError&) {
      ok = false;
      error_ = parser_.error();
    } catch (std::bad_alloc&) {
      ok = false;
      error_.line = 0;
      error_.message = "out of memory";
    }
    Carried state = parser_.state();
    if (progress_) progress_->parsed = std::min<std::uint64_t>((k + 1) * piece_bytes_, source_.size);
    lock.lock();
    merging_ = false;
    if (!ok) {
      failed_ = true;
      done_cv_.notify_one();
      return;
    }
    if (p.copies.runs.empty() && p.copies.colors.empty()) {
      p.stage = Stage::kFree;
    } else {
      p.stage = Stage::kCopying;
      to_copy_.push_back(&p);
    }
    guess_ = state;
    merged_ = k + 1;
    if (workers_waiting_ > 0) work_cv_.notify_one();
    if (all_done()) done_cv_.notify_one();
  }
}

bool ParallelLoad::hold(std::uint64_t begin, std::uint64_t end) {
  auto n = static_cast<std::size_t>(end - begin);
  held_.resize(held_size_ + n + 1);
  if (!source_.read(begin, held_.data() + held_size_, n)) return false;
  held_size_ += n;
  held_.data()[held_size_] = 0;
  return true;
}

bool ParallelLoad::parse_here(std::uint64_t begin, std::uint64_t end) {
  const bool at_eof = end == source_.size;
  std::uint64_t pos = begin;
  do {
    std::uint64_t to = std::min<std::uint64_t>(end, pos + kMergeBlock);
    if (!hold(pos, to)) return false;
    pos = to;
    const bool last = at_eof && pos == end;
    const char* data = held_.data();
    parser_.start(data);
    const char* stop = parser_.parse(data, data + held_size_, last);
    counted_ = false;
    if (last) return true;
    auto used = static_cast<std::size_t>(stop - data);
    parser_.rebase(stop, data);
    std::memmove(held_.data(), stop, held_size_ - used + 1);
    held_size_ -= used;
    counted_ = true;
  } while (pos < end);
  return true;
}

bool ParallelLoad::merge(Piece& p, bool last) {
  if (!merge_piece(p)) return false;
  if (last && longer_) {
    // No piece starts after the last long one: the merge reads to the end.
    longer_ = false;
    return parse_here(longer_from_, source_.size);
  }
  return true;
}

bool ParallelLoad::merge_piece(Piece& p) {
  if (p.extent == Extent::kEmpty) return true;
  if (longer_) {
    // The merge reads up to where this piece starts.
    longer_ = false;
    if (!parse_here(longer_from_, p.begin)) return false;
  }
  if (p.extent == Extent::kLonger) {
    longer_ = true;
    longer_from_ = p.begin;
    return true;
  }
  if (held_size_ == 0 && !p.failed && parser_.apply_chunk(p.out, p.copies)) {
    // The piece as parsed; what follows its stop is held for the next.
    counted_ = true;
    return hold(p.stop, p.end);
  }
  return parse_here(p.begin, p.end);
}

bool ParallelLoad::run(LoadError& error, bool& no_threads) {
  if (progress_) progress_->total = source_.size;
  held_.resize(1);
  held_.data()[0] = 0;
  std::vector<std::thread> workers;
  try {
    for (unsigned i = 0; i < threads_; ++i) workers.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for (a limit of the system) still load it.
    if (workers.empty()) {
      no_threads = true;
      return false;
    }
  }
  bool failed;
  {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return failed_ || all_done(); });
    failed = failed_;
    stop_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : workers) t.join();
  if (failed) {
    error = error_;
    return false;
  }
  try {
    if (pieces_ == 0) {
      parser_.start(held_.data());
      parser_.parse(held_.data(), held_.data(), true);
      counted_ = false;
    }
    parser_.finish(!counted_);
  } catch (ParseError&) {
    error = parser_.error();
    return false;
  }
  scene_.bytes = source_.size;
  return true;
}

}  // namespace

bool parse_scene_parallel(std::string_view text, Scene& scene, LoadError& error, const LoadOptions& options) {
  Source source;
  source.text = text;
  source.size = text.size();
  bool no_threads = false;
  if (ParallelLoad(source, scene, options).run(error, no_threads)) {
    recognize_grids(scene);
    return true;
  }
  return no_threads ? parse_scene_buffer(text, scene, error) : false;
}

bool load_scene_file(const std::string& path, Scene& scene, LoadError& error, const LoadOptions& options) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error.line = 0;
    error.message = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool ok;
  Source source;
  source.fd = fd;
  source.size = static_cast<std::uint64_t>(st.st_size);
  // A small file is one piece; a pipe cannot be read at offsets.
  std::size_t piece = options.chunk_bytes > 0 ? options.chunk_bytes : kPieceBytes;
  if (options.progress) options.progress->total = S_ISREG(st.st_mode) ? source.size : 0;
  // On one core the parse of the whole file does the same with less work.
  const unsigned threads = options.threads > 0 ? options.threads : usable_cores();
  if (!S_ISREG(st.st_mode) || threads == 1 || source.size <= piece) {
    ok = load_scene_stream(fd, scene, error, options.progress);
  } else {
    bool no_threads = false;
    ok = ParallelLoad(source, scene, options).run(error, no_threads);
    if (no_threads) ok = load_scene_stream(fd, scene, error, options.progress);
  }
  ::close(fd);
  if (ok) recognize_grids(scene);
  return ok;
}

}  // namespace scenevu
