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

// The hint for a plain-layout file that failed (empty when its first data
// line does not look like a row of a grid).
std::string grid_hint(const std::string& path) {
  const std::string text = read_file_start(path);
  if (indexed_header(text)) return {};
  const FirstRow row = first_row_numbers(text);
  if (row.numbers < 2) return {};
  return "Hint: line " + std::to_string(row.line) + " holds " + std::to_string(row.numbers) +
         " numbers; to read each line as one row of the matrix (comma, tab or blank separated), add -grid.\n";
}

}  // namespace

InputLayout choose_layout(std::string_view path, const ReadOptions& options) {
  if (ends_with_any_case(path, ".npy")) return InputLayout::kNpy;
  if (options.grid || ends_with_any_case(path, ".csv") || ends_with_any_case(path, ".tsv"))
    return InputLayout::kGrid;
  return InputLayout::kMatrix;
}

ReadResult read_input(const std::string& path, const ReadOptions& options, Grid& grid) {
  switch (choose_layout(path, options)) {
    case InputLayout::kNpy:
      return read_npy_file(path, grid);
    case InputLayout::kGrid:
      return read_grid_file(path, options, grid);
    case InputLayout::kMatrix:
      break;
  }
  ReadResult r;
  r.error = read_file(path, grid);
  const bool failed = !r.error.empty() ? !r.error.starts_with("Error: Cannot open")
                                       : grid.nrows < 2 || grid.ncols < 2;
  if (failed) r.hint = grid_hint(path);
  return r;
}

}  // namespace surfgram
