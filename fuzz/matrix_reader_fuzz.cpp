// Fuzz target: the matrix reader on arbitrary bytes.
//
// Besides crashes and undefined behaviour it checks what every read must
// leave: either one message ending in a line end, or counts inside the grid
// and a value range that is either empty or finite and ordered. The same
// text with every line feed turned into a carriage return and line feed must
// read to the same grid (the carriage return is a delimiter wherever a word
// can end at a line end), and fail exactly when the original fails.
//
// Every input is also read in the grid layout (the header choice taken from
// the input's size), with the same checks and the same CRLF test, and, when
// it begins with the .npy mark, as a NumPy file; each read either fails with
// one line or leaves the counts inside the grid, a finite or empty range,
// and nothing but NaN or values inside the range in the cells it reports.
//
// Every input is also read as a .npz archive and through the one entry of
// every layout under the names of each layout, each read failing in one
// line or leaving a grid as above; and, gzip-compressed, in the plain and
// grid layouts, where it must read to the same grid and messages as the
// text itself, whatever the inflating cuts its lines into.
//
// The first bytes of every input are also read as one number by the
// shared number readers and compared with a reference: the number's text
// cut out by the grammar alone and converted by the C library's correctly
// rounded strtof (or, for integers, summed with saturation).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <zlib.h>

#include "common/number_read.h"
#include "fuzz/fuzz_check.h"
#include "surfgram/input/grid_reader.h"
#include "surfgram/input/matrix_reader.h"
#include "surfgram/input/npy_reader.h"
#include "surfgram/input/npz_reader.h"
#include "surfgram/input_reader.h"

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

// A grid-layout or .npy read: one line of error, or a grid whose cells hold
// values inside the range or NaN.
void check_read(const surfgram::ReadResult& r, const Grid& grid) {
  if (!r.error.empty()) {
    FUZZ_CHECK(r.error.back() == '\n' && r.error.find('\n') == r.error.size() - 1);
    return;
  }
  check_result(r.error, grid);
  for (const std::string& note : r.notes) FUZZ_CHECK(note.back() == '\n' && note.find('\n') == note.size() - 1);
  for (int i = 0; i < grid.nrows; ++i) {
    for (int j = 0; j < grid.ncols; ++j) {
      const float v = grid.matrix[i][j];
      FUZZ_CHECK(std::isnan(v) || (v >= grid.zmin && v <= grid.zmax));
    }
  }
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

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and a sign; the sign's text ("", "+" or "-").
std::string skip_space_and_sign(std::string_view text, std::size_t& k) {
  k = 0;
  while (k < text.size() && is_space(text[k])) ++k;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) return std::string(1, text[k++]);
  return "";
}

bool reference_float(std::string_view text, float& out) {
  std::size_t k = 0;
  std::string number = skip_space_and_sign(text, k);
  if (text.size() - k >= 3 && (text[k] | 0x20) == 'n' && (text[k + 1] | 0x20) == 'a' &&
      (text[k + 2] | 0x20) == 'n') {
    out = NAN;
    return true;
  }
  std::size_t digits = 0;
  for (; k < text.size() && is_digit(text[k]); ++k, ++digits) number += text[k];
  if (k < text.size() && text[k] == '.') {
    number += text[k++];
    for (; k < text.size() && is_digit(text[k]); ++k, ++digits) number += text[k];
  }
  if (digits == 0) return false;
  if (k + 1 < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    std::size_t e = k + 1;
    if (text[e] == '+' || text[e] == '-') ++e;
    if (e < text.size() && is_digit(text[e])) {
      while (e < text.size() && is_digit(text[e])) ++e;
      number += text.substr(k, e - k);
    }
  }
  const float value = std::strtof(number.c_str(), nullptr);
  if (std::isinf(value)) return false;  // beyond the float range
  out = value;
  return true;
}

bool reference_int(std::string_view text, int& out) {
  std::size_t k = 0;
  const bool negative = skip_space_and_sign(text, k) == "-";
  if (k >= text.size() || !is_digit(text[k])) return false;
  long long v = 0;
  for (; k < text.size() && is_digit(text[k]); ++k) v = std::min(v * 10 + (text[k] - '0'), 1LL << 40);
  v = negative ? -v : v;
  out = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return true;
}

void check_numbers(std::string_view text) {
  float got = 0, want = 0;
  const bool got_ok = surfgram::parse_float(text, got);
  FUZZ_CHECK(got_ok == reference_float(text, want));
  if (got_ok) {
    FUZZ_CHECK(std::isnan(got) == std::isnan(want));
    FUZZ_CHECK(std::isnan(got) ? !std::signbit(got) : std::memcmp(&got, &want, sizeof got) == 0);
  }
  int got_int = 0, want_int = 0;
  const bool got_int_ok = surfgram::parse_int(text, got_int);
  FUZZ_CHECK(got_int_ok == reference_int(text, want_int));
  if (got_int_ok) FUZZ_CHECK(got_int == want_int);
}

bool same_grid(const Grid& a, const Grid& b) {
  if (a.nrows != b.nrows || a.ncols != b.ncols) return false;
  if (std::memcmp(&a.zmin, &b.zmin, sizeof a.zmin) != 0 || std::memcmp(&a.zmax, &b.zmax, sizeof a.zmax) != 0)
    return false;
  return std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0;
}

void check_grid_layout(std::string_view text, Grid& grid, Grid& crlf_grid) {
  surfgram::ReadOptions options;
  options.header = static_cast<surfgram::HeaderChoice>(text.size() % 3);
  grid.reset();
  const surfgram::ReadResult r = surfgram::read_grid_text(text, "in.csv", options, grid);
  check_read(r, grid);
  if (text.find('\n') == std::string_view::npos) return;
  crlf_grid.reset();
  const surfgram::ReadResult crlf = surfgram::read_grid_text(with_crlf(text), "in.csv", options, crlf_grid);
  check_read(crlf, crlf_grid);
  FUZZ_CHECK(r.error.empty() == crlf.error.empty());
  if (r.error.empty()) FUZZ_CHECK(same_grid(grid, crlf_grid));
}

// text as one gzip member, in small deflate blocks so that the inflated
// runs end anywhere; empty if zlib fails.
std::string gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, text.size()) + 4096 + text.size() / 8, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int ret = Z_OK;
  for (std::size_t at = 0; ret == Z_OK;) {
    const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + at % 7919);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
    z.avail_in = static_cast<uInt>(n);
    at += n;
    ret = deflate(&z, at == text.size() ? Z_FINISH : Z_FULL_FLUSH);
  }
  out.resize(ret == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// The text gzip-compressed reads as the text, in the plain and grid layouts.
void check_compressed(std::string_view text, Grid& grid, Grid& plain_grid) {
  if (text.starts_with("\x1f\x8b")) return;
  const std::string packed = gzip(text);
  if (packed.empty()) return;
  plain_grid.reset();
  grid.reset();
  const std::string want = surfgram::read_matrix_text(text, plain_grid);
  const std::string got = surfgram::read_matrix_text(packed, grid);
  FUZZ_CHECK(want == got);
  if (want.empty()) FUZZ_CHECK(same_grid(grid, plain_grid));
  plain_grid.reset();
  grid.reset();
  const surfgram::ReadResult want_grid = surfgram::read_grid_text(text, "in.csv", {}, plain_grid);
  const surfgram::ReadResult got_grid = surfgram::read_grid_text(packed, "in.csv", {}, grid);
  FUZZ_CHECK(want_grid.error == got_grid.error && want_grid.notes == got_grid.notes);
  if (want_grid.error.empty()) FUZZ_CHECK(same_grid(grid, plain_grid));
}

// The archive reader, and the one entry under each layout's name.
void check_entries(std::string_view text, Grid& grid) {
  surfgram::ReadOptions options;
  if (text.size() % 2) options.array = "a";
  grid.reset();
  check_read(surfgram::read_npz_bytes(text, "in.npz", options, grid), grid);
  for (const char* name : {"in.csv", "in.npy", "in.npz"}) {
    grid.reset();
    check_read(surfgram::read_input_bytes(text, name, {}, grid), grid);
  }
  // The plain layout leaves the cells no line fills at 0, outside the range.
  for (const char* name : {"in.txt", "in.gz"}) {
    grid.reset();
    const surfgram::ReadResult r = surfgram::read_input_bytes(text, name, {}, grid);
    FUZZ_CHECK(r.error.empty() || r.error.back() == '\n');  // a quoted word may hold a line end
    check_result(r.error, grid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 4 MB each: static, reset for every input.
  static Grid grid;
  static Grid crlf_grid;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_numbers(text.substr(0, 64));

  check_grid_layout(text, grid, crlf_grid);
  check_compressed(text, grid, crlf_grid);
  check_entries(text, grid);
  if (text.starts_with("\x93NUMPY")) {
    grid.reset();
    check_read(surfgram::read_npy_bytes(text, "in.npy", grid), grid);
  }

  grid.reset();
  const std::string error = surfgram::read_matrix_text(text, grid);
  check_result(error, grid);

  if (text.find('\n') == std::string_view::npos) return 0;
  crlf_grid.reset();
  const std::string crlf_error = surfgram::read_matrix_text(with_crlf(text), crlf_grid);
  check_result(crlf_error, crlf_grid);
  FUZZ_CHECK(error.empty() == crlf_error.empty());
  if (error.empty()) FUZZ_CHECK(same_grid(grid, crlf_grid));
  return 0;
}
