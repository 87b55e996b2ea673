// The scene parser's tokenizer and its streaming: one pass over the file's
// bytes, no document tree. Each element is read straight into the compact
// record arrays of the Scene (by the handlers in elements.cpp); def_obj
// blocks become object types whose content is a list of segments (index
// ranges into those arrays).
//
// Streaming. The file is read through a fixed buffer in chunks; the data at
// hand always ends with a NUL sentinel. An element that runs past the end of
// the data (a handler meets the sentinel, or a text or comment has no end
// yet) throws NeedMore; parse() then returns the element's start, the bytes
// before it are dropped, the rest moves to the front of the buffer, more is
// read behind it, and the element is parsed again from its first byte. An
// element longer than the buffer grows the buffer. At the end of the file
// the same situation is a truncation error.
//
// The rule this puts on every element handler: an element may be parsed any
// number of times before it completes, so a handler changes the scene (adds
// records, types, instances, texts or segments, changes the colour, the
// layer or the camera) only after it has read the element's last byte. The
// skip counts are the one exception: parse() restores them when an element
// is read again. A handler that failed this rule would add an element twice
// whenever it straddles a chunk boundary, which the tests of tiny chunks and
// the fuzzer's whole-versus-chunked comparison catch.
//
// This is the parse of a whole file (or pipe) on one thread; a large file is
// parsed in pieces on every core by parallel_load.cpp, through the same
// handlers, with the same result.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "scenevu/model/parser.h"
#include "scenevu/surface_grid.h"

namespace scenevu {

namespace scene_parsing {

const char* Parser::parse(const char* begin, const char* end, bool at_eof) {
  p_ = begin;
  end_ = end;
  at_eof_ = at_eof;
  for (;;) {
    if (in_stray_) {
      // Text outside the elements: skipped up to the next tag, possibly
      // across chunks.
      while (*p_ != '<' && *p_ != 0) ++p_;
      if (*p_ == 0) {
        if (p_ >= end_) return p_;
        fail_at(p_, "NUL byte in the file");
      }
      in_stray_ = false;
    }
    skip_space();
    element_ = p_;
    if (*p_ == '<') {
      // What an element counts is undone when it has to be read again.
      const SkipCounts before = scene_.skipped;
      try {
        ++p_;
        element();
      } catch (NeedMore&) {
        scene_.skipped = before;
        return element_;
      }
      continue;
    }
    if (*p_ == 0) {
      if (p_ >= end_) return p_;
      fail_at(p_, "NUL byte in the file");
    }
    ++scene_.skipped.stray_text;
    in_stray_ = true;
  }
}

// <!-- ... -->, <!DOCTYPE ...>, <? ... ?>: skipped.
void Parser::comment() {
  if (end_ - p_ >= 3 && std::memcmp(p_, "!--", 3) == 0) {
    element_name_ = "!--";
    std::string_view rest(p_ + 3, static_cast<std::size_t>(end_ - p_ - 3));
    std::size_t close = rest.find("-->");
    if (close == std::string_view::npos) incomplete();
    refuse_nul(rest.substr(0, close));
    p_ = rest.data() + close + 3;
    return;
  }
  // A declaration is named in messages by its mark and name: <?xml>, <!DOCTYPE>.
  const char* name_end = p_ + 1;
  while (is_name_char(*name_end)) ++name_end;
  element_name_ = std::string_view(p_, static_cast<std::size_t>(name_end - p_));
  if (end_ - p_ < 3 && at_eof_ == false) incomplete();
  auto* close = static_cast<const char*>(std::memchr(p_, '>', static_cast<std::size_t>(end_ - p_)));
  if (!close) incomplete();
  refuse_nul(std::string_view(p_, static_cast<std::size_t>(close - p_)));
  p_ = close + 1;
}

void Parser::finish(bool count_rest) {
  if (in_def_) {
    error_.line = def_line_;
    error_.message = "<def_obj> is not closed by </def_obj>";
    throw ParseError{};
  }
  close_segment(marks_now());
  if (count_rest) line_at(end_);
  scene_.line_count = lines_counted();
}

}  // namespace scene_parsing

namespace {

using scene_parsing::ParseError;
using scene_parsing::Parser;

// Feeds read(dst, n) -> bytes read (0 at the end, -1 on error) through a
// growing buffer with a NUL sentinel.
template <class Read>
bool parse_stream(Scene& scene, LoadError& error, std::size_t chunk, Read&& read) {
  std::vector<char> buffer(chunk + 1);
  std::size_t size = 0;
  Parser parser(scene);
  parser.start(buffer.data());
  bool at_eof = false;
  try {
    for (;;) {
      while (!at_eof && size < buffer.size() - 1) {
        long got = read(buffer.data() + size, buffer.size() - 1 - size);
        if (got < 0) {
          error.line = 0;
          error.message = std::strerror(errno);
          return false;
        }
        if (got == 0) at_eof = true;
        size += static_cast<std::size_t>(got);
        scene.bytes += static_cast<std::uint64_t>(got);
      }
      buffer[size] = 0;
      const char* begin = buffer.data();
      const char* stop = parser.parse(begin, begin + size, at_eof);
      if (at_eof) break;
      auto used = static_cast<std::size_t>(stop - begin);
      if (used == 0 && size == buffer.size() - 1) {
        // One element longer than the buffer: make room for it.
        std::vector<char> grown(buffer.size() * 2);
        std::memcpy(grown.data(), buffer.data(), size);
        parser.rebase(begin, grown.data());
        buffer.swap(grown);
        continue;
      }
      parser.rebase(stop, buffer.data());
      std::memmove(buffer.data(), stop, size - used);
      size -= used;
    }
    parser.finish();
  } catch (ParseError&) {
    error = parser.error();
    return false;
  }
  return true;
}

}  // namespace

bool parse_scene_buffer(std::string_view text, Scene& scene, LoadError& error, std::size_t chunk_bytes) {
  std::size_t chunk = chunk_bytes > 0 ? chunk_bytes : std::max<std::size_t>(text.size(), 1);
  std::size_t pos = 0;
  bool ok = parse_stream(scene, error, chunk, [&](char* dst, std::size_t n) -> long {
    std::size_t k = std::min(n, text.size() - pos);
    if (chunk_bytes > 0) k = std::min(k, chunk_bytes);
    std::memcpy(dst, text.data() + pos, k);
    pos += k;
    return static_cast<long>(k);
  });
  if (ok) recognize_grids(scene);
  return ok;
}

bool parse_scene_stream(const std::function<long(char*, std::size_t)>& read, Scene& scene, LoadError& error) {
  constexpr std::size_t kChunk = std::size_t(4) << 20;
  const bool ok = parse_stream(scene, error, kChunk, read);
  if (ok) recognize_grids(scene);
  return ok;
}

bool load_scene_stream(int fd, Scene& scene, LoadError& error, LoadProgress* progress) {
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kChunk = std::size_t(4) << 20;
  return parse_stream(scene, error, kChunk, [&](char* dst, std::size_t n) -> long {
    for (;;) {
      ssize_t got = ::read(fd, dst, n);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0 && progress) progress->parsed += static_cast<std::uint64_t>(got);
      return static_cast<long>(got);
    }
  });
}

}  // namespace scenevu
