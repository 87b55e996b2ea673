// Fuzz target: the matrix reader on arbitrary bytes.
//
// Besides crashes and undefined behaviour it checks what every read must
// leave: either one message ending in a line end, or counts inside the grid
// and a value range that is either empty or finite and ordered. The same
// text with every line feed turned into a carriage return and line feed must
// read to the same grid (the carriage return is a delimiter wherever a word
// can end at a line end), and fail exactly when the original fails.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/matrix_reader.h"

using surfgram::Grid;
using surfgram::MAX_POINTS;

namespace {

void check_result(const std::string& error, const Grid& grid) {
  if (!error.empty()) {
    FUZZ_CHECK(error.back() == '\n');
    return;
  }
  FUZZ_CHECK(grid.nrows >= 0 && grid.nrows <= MAX_POINTS);
  FUZZ_CHECK(grid.ncols >= 0 && grid.ncols <= MAX_POINTS);
  FUZZ_CHECK(!std::isnan(grid.zmin) && !std::isnan(grid.zmax));
  const bool no_value = grid.zmin == 9e19f && grid.zmax == -9e19f;
  FUZZ_CHECK(no_value || (grid.zmin <= grid.zmax && std::isfinite(grid.zmin) && std::isfinite(grid.zmax)));
}

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Grid crlf_grid;  // 4 MB: static, like the tool's own grid
  Grid& grid = surfgram::the_grid();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  grid.reset();
  const std::string error = surfgram::read_matrix_text(text, grid);
  check_result(error, grid);

  if (text.find('\n') == std::string_view::npos) return 0;
  crlf_grid.reset();
  const std::string crlf_error = surfgram::read_matrix_text(with_crlf(text), crlf_grid);
  check_result(crlf_error, crlf_grid);
  FUZZ_CHECK(error.empty() == crlf_error.empty());
  if (error.empty()) {
    FUZZ_CHECK(grid.nrows == crlf_grid.nrows && grid.ncols == crlf_grid.ncols);
    FUZZ_CHECK(std::memcmp(&grid.zmin, &crlf_grid.zmin, sizeof grid.zmin) == 0);
    FUZZ_CHECK(std::memcmp(&grid.zmax, &crlf_grid.zmax, sizeof grid.zmax) == 0);
    FUZZ_CHECK(std::memcmp(grid.matrix, crlf_grid.matrix, sizeof grid.matrix) == 0);
  }
  return 0;
}
