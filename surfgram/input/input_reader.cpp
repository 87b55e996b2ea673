#include "surfgram/input_reader.h"

#include "common/file_start.h"
#include "surfgram/input/grid_reader.h"
#include "surfgram/input/matrix_reader.h"
#include "surfgram/input/npy_reader.h"
#include "surfgram/input/word.h"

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

// One input layout: the names it is chosen by, and its reader of a file and
// of bytes in memory.
struct LayoutEntry {
  InputLayout layout;
  std::string_view extensions[2];  // lower case; a name ending in one in any case chooses the layout
  bool by_grid_option;             // -grid chooses it too
  ReadResult (*from_file)(const std::string& path, const ReadOptions& options, Grid& grid);
  ReadResult (*from_bytes)(std::string_view bytes, const std::string& name, const ReadOptions& options,
                           Grid& grid);
};

// The layouts, in the order they are tried; the last, the plain and indexed
// layouts, takes every other name. Adding a layout is one entry here, its
// reader in its own file, and its tests.
constexpr LayoutEntry kLayouts[] = {
    {InputLayout::kNpy, {".npy", {}}, false, npy_from_file, npy_from_bytes},
    {InputLayout::kGrid, {".csv", ".tsv"}, true, read_grid_file, read_grid_text},
    {InputLayout::kMatrix, {}, false, matrix_from_file, matrix_from_bytes},
};

const LayoutEntry& layout_for(std::string_view path, const ReadOptions& options) {
  for (const LayoutEntry& e : kLayouts) {
    if (e.by_grid_option && options.grid) return e;
    for (std::string_view ext : e.extensions)
      if (!ext.empty() && ends_with_any_case(path, ext)) return e;
  }
  return kLayouts[std::size(kLayouts) - 1];
}

}  // namespace

InputLayout choose_layout(std::string_view path, const ReadOptions& options) {
  return layout_for(path, options).layout;
}

ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid) {
  return layout_for(path, options).from_file(path, options, grid);
}

ReadResult read_input_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                            Grid& grid) {
  return layout_for(name, options).from_bytes(bytes, name, options, grid);
}

}  // namespace surfgram
