#include "surfgram/input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/file_start.h"
#include "common/number_read.h"
#include "surfgram/input/byte_source.h"
#include "surfgram/input/file_kind.h"
#include "surfgram/input/grid_reader.h"
#include "surfgram/input/matrix_reader.h"
#include "surfgram/input/npy_reader.h"
#include "surfgram/input/npz_reader.h"
#include "surfgram/input/raster_reader.h"
#include "surfgram/input/word.h"
#include "surfgram/input/xyz_reader.h"

namespace surfgram {

namespace {

bool ends_with_any_case(std::string_view s, std::string_view lower_suffix) {
  return s.size() >= lower_suffix.size() && equals_lower(s.substr(s.size() - lower_suffix.size()), lower_suffix);
}

// Line 1 is the header of the indexed layout.
bool indexed_header(std::string_view text) {
  const std::string_view line1 = text.substr(0, text.find('\n'));
  const std::size_t first = line1.find_first_not_of(" \t,\r\xEF\xBB\xBF");
  return first != std::string_view::npos && line1[first] == '!' &&
         line1.find("Real Matrix[", first) != std::string_view::npos;
}

// The hint for a plain-layout read that failed (empty when the first data
// line of text, the start of the file, does not look like a row of a grid).
std::string grid_hint(std::string_view text) {
  if (indexed_header(text)) return {};
  const FirstRow row = first_row_numbers(text);
  if (row.numbers < 2) return {};
  return "Hint: line " + std::to_string(row.line) + " holds " + std::to_string(row.numbers) +
         " numbers; to read each line as one row of the matrix (comma, tab or blank separated), add -grid.\n";
}

// The plain and indexed layouts, whose reader gives only an error: a read
// that failed, or gave fewer than 2 rows or columns, gets the hint for -grid
// when the start of the file suggests it.
bool matrix_failed(const std::string& error, const Grid& grid) {
  return !error.empty() ? !error.starts_with("Error: Cannot open") : grid.nrows < 2 || grid.ncols < 2;
}

ReadResult matrix_from_file(const std::string& path, const ReadOptions&, Grid& grid) {
  return {read_file(path, grid), {}, {}};
}

ReadResult matrix_from_bytes(std::string_view bytes, const std::string&, const ReadOptions&, Grid& grid) {
  return {read_matrix_text(bytes, grid), {}, {}};
}

ReadResult matrix_from_source(ByteSource& source, const std::string& name, const ReadOptions&, Grid& grid) {
  return {read_matrix_source(source, name, grid), {}, {}};
}

ReadResult npy_from_file(const std::string& path, const ReadOptions&, Grid& grid) {
  return read_npy_file(path, grid);
}

ReadResult npy_from_bytes(std::string_view bytes, const std::string& name, const ReadOptions&, Grid& grid) {
  return read_npy_bytes(bytes, name, grid);
}

ReadResult npy_from_source(ByteSource& source, const std::string& name, const ReadOptions&, Grid& grid) {
  return read_npy_source(source, name, grid);
}

// Whether the plain or indexed layout takes a file by its start: its first
// word (after blank lines and a byte-order mark) is a number, a row end or a
// comment. Every other file fails in that layout at its first word, so only
// those go to the readers that know a file by its content.
bool matrix_takes(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t,\n\r");
  if (first == std::string_view::npos) return true;
  std::string_view word = start.substr(first);
  word = word.substr(0, word.find_first_of(" \t,\n\r"));
  float v;
  return word.starts_with("next") || word.starts_with('!') || parse_float(word, v);
}

// Only a regular file: the start of a pipe, once read, is gone.
bool raster_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !matrix_takes(read_file_start(path)) && raster_file_identified(path);
}

bool raster_bytes(std::string_view bytes, const std::string& name) {
  return !matrix_takes(bytes.substr(0, std::size_t{64} << 10)) && raster_bytes_identified(bytes, name);
}

// A three-column grid that the x y z reader reads as a lattice gets a note
// that says so.
constexpr std::size_t kMaxXyzNoteBytes = std::size_t{64} << 20;

bool three_columns(const ReadResult& r, const Grid& grid) {
  return r.error.empty() && grid.ncols == 3 && grid.nrows >= 4;
}

// read_lattice(lattice): the x y z reader's result on the same file.
template <class Read>
void note_xyz_points(Read&& read_lattice, ReadResult& r) {
  const auto lattice = std::make_unique<Grid>();
  if (!read_lattice(*lattice).error.empty()) return;
  r.notes.push_back(" (three numbers a line, as x y z points on a lattice of " + std::to_string(lattice->ncols) +
                    " x " + std::to_string(lattice->nrows) + ": -xyz reads them so)\n");
}

ReadResult grid_from_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  ReadResult r = read_grid_file(path, options, grid);
  struct stat st;
  if (three_columns(r, grid) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) <= kMaxXyzNoteBytes)
    note_xyz_points([&](Grid& lattice) { return read_xyz_file(path, options, lattice); }, r);
  return r;
}

ReadResult grid_from_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                           Grid& grid) {
  ReadResult r = read_grid_text(bytes, name, options, grid);
  if (three_columns(r, grid) && bytes.size() <= kMaxXyzNoteBytes)
    note_xyz_points([&](Grid& lattice) { return read_xyz_text(bytes, name, options, lattice); }, r);
  return r;
}

bool xyz_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string start = read_file_start(path);
  return looks_like_xyz_scan_lines(start, static_cast<unsigned long long>(st.st_size) == start.size());
}

bool xyz_bytes(std::string_view bytes, const std::string&) {
  constexpr std::size_t kStart = std::size_t{64} << 10;
  return looks_like_xyz_scan_lines(bytes.substr(0, kStart), bytes.size() <= kStart);
}

// What a source holds, whole, up to the 2 GiB an x y z file may hold; false
// after a read error or beyond.
bool read_whole(ByteSource& source, std::string& text) {
  constexpr std::size_t kMaxBytes = std::size_t{2} << 30;
  char buffer[1 << 16];
  for (long long n; (n = source.read(buffer, sizeof buffer)) != 0;) {
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxBytes) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The x y z reader holds the whole text: compressed, it reads the text
// inflated whole.
ReadResult xyz_from_source(ByteSource& source, const std::string& name, const ReadOptions& options, Grid& grid) {
  std::string text;
  if (!read_whole(source, text)) {
    const std::string& why = source.failure();
    return {"Error: Cannot read '" + name + (why.empty() ? "'" : "': " + why) + ".\n", {}, {}};
  }
  return read_xyz_text(text, name, options, grid);
}

ReadResult xyz_from_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
  bool compressed = false;
  ReadResult r;
  {
    const std::unique_ptr<ByteSource> source = decompressed_source(fd_source(fd), &compressed);
    if (compressed) r = xyz_from_source(*source, path, options, grid);
  }
  ::close(fd);
  return compressed ? r : read_xyz_file(path, options, grid);
}

ReadResult xyz_from_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                          Grid& grid) {
  if (!bytes.starts_with(kGzipMagic)) return read_xyz_text(bytes, name, options, grid);
  const std::unique_ptr<ByteSource> source = decompressed_source(memory_source(bytes));
  return xyz_from_source(*source, name, options, grid);
}

// One input layout: the first bytes or the names it is chosen by, or the
// test of a file's content that chooses it when nothing else does, and its
// readers of a file, of bytes in memory and of a source read once (a pipe;
// null when the layout reads only files it opens itself).
struct LayoutEntry {
  InputLayout layout;
  std::string_view extensions[2];  // lower case; a name ending in one in any case chooses the layout
  std::string_view magic;          // a file that begins with these bytes is in this layout whatever its name
  bool ReadOptions::*by_option;    // an option that chooses it too (-grid, -xyz), or null
  bool (*file_is)(const std::string& path);
  bool (*bytes_are)(std::string_view bytes, const std::string& name);
  ReadResult (*from_file)(const std::string& path, const ReadOptions& options, Grid& grid);
  ReadResult (*from_bytes)(std::string_view bytes, const std::string& name, const ReadOptions& options,
                           Grid& grid);
  ReadResult (*from_source)(ByteSource& source, const std::string& name, const ReadOptions& options, Grid& grid);
};

// The layouts, in the order they are tried: first by their mark, then by
// name (or -grid), then by content; the last, the plain and indexed
// layouts, takes every other file. Adding a layout is one entry here, its
// reader in its own file, and its tests. Gzip compression is not a layout:
// every reader but the raster one inflates what begins with the gzip magic,
// and the name chooses by what comes before its ".gz".
constexpr LayoutEntry kLayouts[] = {
    {InputLayout::kXyz,
     {".xyz", {}},
     {},
     &ReadOptions::xyz,
     xyz_file,
     xyz_bytes,
     xyz_from_file,
     xyz_from_bytes,
     xyz_from_source},
    {InputLayout::kNpy,
     {".npy", {}},
     kNpyMagic,
     nullptr,
     nullptr,
     nullptr,
     npy_from_file,
     npy_from_bytes,
     npy_from_source},
    {InputLayout::kNpz,
     {".npz", {}},
     kZipMagic,
     nullptr,
     nullptr,
     nullptr,
     read_npz_file,
     read_npz_bytes,
     read_npz_source},
    {InputLayout::kGrid,
     {".csv", ".tsv"},
     {},
     &ReadOptions::grid,
     nullptr,
     nullptr,
     grid_from_file,
     grid_from_bytes,
     nullptr},
    {InputLayout::kRaster,
     {},
     {},
     nullptr,
     raster_file,
     raster_bytes,
     read_raster_file,
     read_raster_bytes,
     nullptr},
    {InputLayout::kMatrix,
     {},
     {},
     nullptr,
     nullptr,
     nullptr,
     matrix_from_file,
     matrix_from_bytes,
     matrix_from_source},
};

constexpr std::string_view kGzipSuffix = ".gz";

// The name that chooses the layout: without its ".gz".
std::string_view layout_name(std::string_view path) {
  if (ends_with_any_case(path, kGzipSuffix)) path.remove_suffix(kGzipSuffix.size());
  return path;
}

// By the start of the file (what it holds, when compressed) first, then by
// its name, then by the test of its content (is, null for none: a
// compressed file, a pipe).
template <typename ContentTest>
const LayoutEntry& layout_for(std::string_view path, std::string_view start, const ReadOptions& options,
                              ContentTest is) {
  for (const LayoutEntry& e : kLayouts)
    if (!e.magic.empty() && start.starts_with(e.magic)) return e;
  const std::string_view name = layout_name(path);
  for (const LayoutEntry& e : kLayouts) {
    if (e.by_option != nullptr && options.*e.by_option) return e;
    for (std::string_view ext : e.extensions)
      if (!ext.empty() && ends_with_any_case(name, ext)) return e;
  }
  for (const LayoutEntry& e : kLayouts)
    if (is(e)) return e;
  return kLayouts[std::size(kLayouts) - 1];
}

bool by_name_only(const LayoutEntry&) { return false; }

constexpr std::size_t kStartBytes = std::size_t{64} << 10;

// The first bytes of what a file holds: inflated when it is gzip-compressed.
std::string file_start(const std::string& path, bool& compressed) {
  std::string start = read_file_start(path);
  compressed = start.starts_with(kGzipMagic);
  if (!compressed) return start;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const std::unique_ptr<ByteSource> source = decompressed_source(fd_source(fd));
  start = source->peek(kStartBytes);
  ::close(fd);
  return start;
}

// Why the compressed data of a source cannot be read to its end, or empty.
std::string compression_failure(std::unique_ptr<ByteSource> raw) {
  const std::unique_ptr<ByteSource> source = inflated_source(std::move(raw), Compression::kGzip);
  std::vector<char> scratch(1 << 16);
  long long got = 0;
  do {
    got = source->read(scratch.data(), scratch.size());
  } while (got > 0);
  return got < 0 ? source->failure() : std::string();
}

// What the run knows of its input besides the read.
struct Input {
  const std::string& name;  // in messages
  const LayoutEntry& layout;
  std::string_view start;  // the first bytes it holds (empty when unknown)
  bool compressed;
};

bool read_error_only(const std::string& error, const std::string& name) {
  return error == "Error: Cannot read '" + name + "'.\n";
}

// The messages of a read, made plain: a read error that is damaged
// compression says so (why: what the source says, or how to find it); a
// file that holds something else than numbers is named for what it looks
// like, never quoted; a failed plain-layout read gets the hint for -grid.
void explain(ReadResult& r, const Input& in, Grid& grid, const std::function<std::string()>& why) {
  if (!r.error.empty()) {
    if (r.error.starts_with("Error: Cannot open")) return;
    if (read_error_only(r.error, in.name)) {
      if (in.compressed)
        if (const std::string what = why(); !what.empty())
          r.error = "Error: Cannot read '" + in.name + "': " + what + ".\n";
      return;
    }
    // A layout with a mark of its own tells its files by it; a raster's
    // reader says what is wrong with it.
    const bool text = in.layout.layout == InputLayout::kMatrix || in.layout.layout == InputLayout::kGrid ||
                      in.layout.layout == InputLayout::kXyz;
    const bool marked = !in.layout.magic.empty() && !in.start.starts_with(in.layout.magic);
    const std::string foreign = text || marked ? foreign_file_message(in.start, in.name, in.compressed, text)
                                               : std::string();
    if (!foreign.empty()) {
      r.error = foreign;
      r.hint.clear();
      return;
    }
  }
  if (in.layout.layout == InputLayout::kMatrix && matrix_failed(r.error, grid)) r.hint = grid_hint(in.start);
}

// -array chooses among the arrays of a .npz archive only.
bool array_misplaced(ReadResult& r, const Input& in, const ReadOptions& options) {
  if (!options.array || in.layout.layout == InputLayout::kNpz) return false;
  r.error = "Error: -array chooses an array of a .npz archive; '" + in.name + "' is none.\n";
  return true;
}

// A file of another kind than a regular one (a pipe, a device) is read once,
// as it comes: its first bytes are looked at in passing.
bool read_once(const struct stat& st) {
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

ReadResult read_streamed(int fd, const std::string& name, const ReadOptions& options, Grid& grid) {
  bool compressed = false;
  const std::unique_ptr<ByteSource> source = decompressed_source(fd_source(fd), &compressed);
  const std::string start(source->peek(kStartBytes));
  const Input in{name, layout_for(name, start, options, by_name_only), start, compressed};
  ReadResult r;
  if (array_misplaced(r, in, options)) return r;
  r = in.layout.from_source(*source, name, options, grid);
  explain(r, in, grid, [&] { return source->failure(); });
  return r;
}

// The layout of a file: a compressed one is no raster.
const LayoutEntry& file_layout(const std::string& path, std::string_view start, bool compressed,
                               const ReadOptions& options) {
  return layout_for(path, start, options,
                    [&](const LayoutEntry& e) { return !compressed && e.file_is && e.file_is(path); });
}

}  // namespace

InputLayout choose_layout(const std::string& path, const ReadOptions& options) {
  bool compressed = false;
  const std::string start = file_start(path, compressed);
  return file_layout(path, start, compressed, options).layout;
}

ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid) {
  const bool standard_input = path == kStandardInput;
  const std::string name = standard_input ? std::string(kStandardInputPath) : path;
  struct stat st;
  const bool once = standard_input ? ::fstat(0, &st) == 0 && read_once(st)
                                   : ::stat(path.c_str(), &st) == 0 && read_once(st);
  if (once) {
    // The grid reader opens what it reads itself, by its name, and it is
    // the only one to read it.
    if (const LayoutEntry& e = layout_for(name, {}, options, by_name_only); !e.from_source && !options.array)
      return e.from_file(name, options, grid);
    if (standard_input) return read_streamed(0, name, options, grid);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
    ReadResult r = read_streamed(fd, name, options, grid);
    ::close(fd);
    return r;
  }
  bool compressed = false;
  const std::string start = file_start(name, compressed);
  const Input in{name, file_layout(name, start, compressed, options), start, compressed};
  ReadResult r;
  if (array_misplaced(r, in, options)) return r;
  r = in.layout.from_file(name, options, grid);
  explain(r, in, grid, [&] {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string why = compression_failure(fd_source(fd));
    ::close(fd);
    return why;
  });
  return r;
}

ReadResult read_input_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                            Grid& grid) {
  const bool compressed = bytes.starts_with(kGzipMagic);
  std::string inflated;
  if (compressed) inflated = decompressed_source(memory_source(bytes))->peek(kStartBytes);
  const std::string_view start = compressed ? std::string_view(inflated) : bytes;
  const Input in{name,
                 layout_for(name, start, options,
                            [&](const LayoutEntry& e) {
                              return !compressed && e.bytes_are && e.bytes_are(bytes, name);
                            }),
                 start, compressed};
  ReadResult r;
  if (array_misplaced(r, in, options)) return r;
  r = in.layout.from_bytes(bytes, name, options, grid);
  explain(r, in, grid, [&] { return compression_failure(memory_source(bytes)); });
  return r;
}

}  // namespace surfgram
