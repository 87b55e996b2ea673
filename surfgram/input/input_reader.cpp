#include "surfgram/input_reader.h"

#include <sys/stat.h>

#include <memory>

#include "common/file_start.h"
#include "common/number_read.h"
#include "surfgram/input/grid_reader.h"
#include "surfgram/input/matrix_reader.h"
#include "surfgram/input/npy_reader.h"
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
// when start (the start of the file) suggests it.
bool matrix_failed(const std::string& error, const Grid& grid) {
  return !error.empty() ? !error.starts_with("Error: Cannot open") : grid.nrows < 2 || grid.ncols < 2;
}

ReadResult matrix_from_file(const std::string& path, const ReadOptions&, Grid& grid) {
  ReadResult r;
  r.error = read_file(path, grid);
  if (matrix_failed(r.error, grid)) r.hint = grid_hint(read_file_start(path));
  return r;
}

ReadResult matrix_from_bytes(std::string_view bytes, const std::string&, const ReadOptions&, Grid& grid) {
  ReadResult r;
  r.error = read_matrix_text(bytes, grid);
  if (matrix_failed(r.error, grid)) r.hint = grid_hint(bytes);
  return r;
}

ReadResult npy_from_file(const std::string& path, const ReadOptions&, Grid& grid) {
  return read_npy_file(path, grid);
}

ReadResult npy_from_bytes(std::string_view bytes, const std::string& name, const ReadOptions&, Grid& grid) {
  return read_npy_bytes(bytes, name, grid);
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

// Only a regular file: the start of a pipe, once read, is gone.
bool raster_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !matrix_takes(read_file_start(path)) && raster_file_identified(path);
}

bool raster_bytes(std::string_view bytes, const std::string& name) {
  return !matrix_takes(bytes.substr(0, std::size_t{64} << 10)) && raster_bytes_identified(bytes, name);
}

// One input layout: the names it is chosen by, or the test of a file's
// content that chooses it when no name does, and its reader of a file and
// of bytes in memory.
struct LayoutEntry {
  InputLayout layout;
  std::string_view extensions[2];  // lower case; a name ending in one in any case chooses the layout
  bool ReadOptions::*by_option;    // an option that chooses it too (-grid, -xyz), or null
  bool (*file_is)(const std::string& path);
  bool (*bytes_are)(std::string_view bytes, const std::string& name);
  ReadResult (*from_file)(const std::string& path, const ReadOptions& options, Grid& grid);
  ReadResult (*from_bytes)(std::string_view bytes, const std::string& name, const ReadOptions& options,
                           Grid& grid);
};

// The layouts, in the order they are tried: first by name (or -grid), then
// by content; the last, the plain and indexed layouts, takes every other
// file. Adding a layout is one entry here, its reader in its own file, and
// its tests.
constexpr LayoutEntry kLayouts[] = {
    {InputLayout::kXyz, {".xyz", {}}, &ReadOptions::xyz, xyz_file, xyz_bytes, read_xyz_file, read_xyz_text},
    {InputLayout::kNpy, {".npy", {}}, nullptr, nullptr, nullptr, npy_from_file, npy_from_bytes},
    {InputLayout::kGrid, {".csv", ".tsv"}, &ReadOptions::grid, nullptr, nullptr, grid_from_file, grid_from_bytes},
    {InputLayout::kRaster, {}, nullptr, raster_file, raster_bytes, read_raster_file, read_raster_bytes},
    {InputLayout::kMatrix, {}, nullptr, nullptr, nullptr, matrix_from_file, matrix_from_bytes},
};

const LayoutEntry* layout_by_name(std::string_view path, const ReadOptions& options) {
  for (const LayoutEntry& e : kLayouts) {
    if (e.by_option != nullptr && options.*e.by_option) return &e;
    for (std::string_view ext : e.extensions)
      if (!ext.empty() && ends_with_any_case(path, ext)) return &e;
  }
  return nullptr;
}

const LayoutEntry& layout_of_file(const std::string& path, const ReadOptions& options) {
  if (const LayoutEntry* e = layout_by_name(path, options)) return *e;
  for (const LayoutEntry& e : kLayouts)
    if (e.file_is && e.file_is(path)) return e;
  return kLayouts[std::size(kLayouts) - 1];
}

const LayoutEntry& layout_of_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options) {
  if (const LayoutEntry* e = layout_by_name(name, options)) return *e;
  for (const LayoutEntry& e : kLayouts)
    if (e.bytes_are && e.bytes_are(bytes, name)) return e;
  return kLayouts[std::size(kLayouts) - 1];
}

}  // namespace

InputLayout choose_layout(const std::string& path, const ReadOptions& options) {
  return layout_of_file(path, options).layout;
}

ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid) {
  return layout_of_file(path, options).from_file(path, options, grid);
}

ReadResult read_input_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                            Grid& grid) {
  return layout_of_bytes(bytes, name, options).from_bytes(bytes, name, options, grid);
}

}  // namespace surfgram
