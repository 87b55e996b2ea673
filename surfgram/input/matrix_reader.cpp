#include "surfgram/input/matrix_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/number_read.h"
#include "common/number_scan.h"
#include "surfgram/input/line_source.h"
#include "surfgram/input/word.h"

namespace surfgram {

namespace {

std::string quoted_message(const char* before, std::string_view word, const char* after, long long line) {
  std::string m = before;
  m += word;
  m += after;
  m += std::to_string(line);
  m += ".\n";
  return m;
}

std::string too_many(const char* what) {
  return std::string("Error: Too many ") + what + ".  Exceeds MAX_POINTS = " + std::to_string(MAX_POINTS) + ".\n";
}

// The line-by-line state machine of the reader. Each line is handed over
// whole, with its line end when it has one.
class MatrixParser {
 public:
  explicit MatrixParser(Grid& grid) : g_(grid) {}

  // Handles one physical line. False after an error; error() holds the
  // message.
  bool line(std::string_view text) {
    ++line_number_;
    std::string_view rest = text;
    std::string_view word;
    next_word(rest, word, kFirstWordDelimiters);
    if (word.empty()) return true;  // blank line
    if (word.starts_with("next")) return row_end();
    if (word.starts_with("!")) {
      if (line_number_ == 1 && rest.find("Real Matrix[") != std::string_view::npos) indexed_ = true;
      return true;
    }
    return data_line(word, rest);
  }

  bool indexed() const { return indexed_; }

  // A plain-layout line that holds one number and its line end, already
  // read: stored as line() would store it.
  bool plain_value(float v) {
    ++line_number_;
    return store(v);
  }

  // An indexed data line of a row index and a column index from 1 to 999
  // and a value, already read: stored as line() would store it.
  bool indexed_value(int r, int c, float v) {
    ++line_number_;
    if (r > g_.ncols) g_.ncols = r;
    if (c > g_.nrows) g_.nrows = c;
    j_ = r - 1;
    i_ = c - 1;
    return store(v);
  }

  // After the last line.
  void finish() {
    if (!indexed_) g_.nrows = i_ + (j_ != 0 ? 1 : 0);
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool row_end() {
    if (g_.ncols == 0) {
      g_.ncols = j_;
    } else if (g_.ncols != j_) {
      // Spelling kept as published: scripts may match this line.
      return fail("Error: Missmatching number of columns on row " + std::to_string(i_) + ", (" +
                  std::to_string(j_) + "!=" + std::to_string(g_.ncols) + ").\n");
    }
    j_ = 0;
    ++i_;
    if (i_ > MAX_POINTS - 1) return fail(too_many("columns"));
    return true;
  }

  bool data_line(std::string_view word, std::string_view rest) {
    if (indexed_) {
      int r = 0;
      if (!parse_int(word, r))
        return fail(quoted_message("Bad integer row index '", word, "' on line ", line_number_));
      if (r > g_.ncols) g_.ncols = r;
      if (r < 0) return fail("Error: Row index was negative (" + std::to_string(r) + ").\n");
      if (r == 0) return fail("Error: Row index was zero on line " + std::to_string(line_number_) + ".\n");
      j_ = r - 1;
      next_word(rest, word, kFieldDelimiters);
      int c = 0;
      if (!parse_int(word, c)) {
        return fail(quoted_message("Bad integer column index '", word, "' on line ", line_number_));
      }
      if (c > g_.nrows) g_.nrows = c;
      if (c < 0) return fail("Error: column index was negative (" + std::to_string(c) + ").\n");
      if (c == 0) return fail("Error: column index was zero on line " + std::to_string(line_number_) + ".\n");
      if (c > MAX_POINTS - 1) return fail(too_many("columns"));
      i_ = c - 1;
      next_word(rest, word, kFieldDelimiters);
    }
    float v = 0;
    if (!parse_float(word, v)) return fail(quoted_message("Bad float '", word, "' on line ", line_number_));
    return store(v);
  }

  bool store(float v) {
    if (j_ >= MAX_POINTS - 1) return fail(too_many("rows"));
    g_.matrix[i_][j_] = v;
    g_.widen(v);
    ++j_;
    return true;
  }

  Grid& g_;
  long long line_number_ = 0;  // a file may hold more lines than an int counts
  int i_ = 0;
  int j_ = 0;
  bool indexed_ = false;
  std::string error_;
};

// The fast paths for the common lines. Each either handles the line and
// moves p past its line end, or leaves p alone and the line to
// MatrixParser::line.
enum class FastLine { kNotHandled, kHandled, kFailed };

// An index from 1 to 999 and the field delimiters after it.
const char* scan_index(const char* p, const char* end, int& index) {
  index = 0;
  const char* const start = p;
  for (; p < end && *p >= '0' && *p <= '9' && p - start < 3; ++p) index = index * 10 + (*p - '0');
  if (index == 0 || p == end || !kFieldDelimiters.contains(*p)) return nullptr;
  while (p < end && kFieldDelimiters.contains(*p)) ++p;
  return p;
}

FastLine read_value_line(const char*& p, const char* end, MatrixParser& parser) {
  float v = 0;
  const char* after = scan_short_signed_float(p, end, v);
  if (after == nullptr || after == end || *after != '\n') return FastLine::kNotHandled;
  p = after + 1;
  return parser.plain_value(v) ? FastLine::kHandled : FastLine::kFailed;
}

FastLine read_index_line(const char*& p, const char* end, MatrixParser& parser) {
  int r = 0, c = 0;
  float v = 0;
  const char* q = scan_index(p, end, r);
  if (q != nullptr) q = scan_index(q, end, c);
  const char* after = q != nullptr ? scan_short_signed_float(q, end, v) : nullptr;
  if (after == nullptr || after == end || *after != '\n') return FastLine::kNotHandled;
  p = after + 1;
  return parser.indexed_value(r, c, v) ? FastLine::kHandled : FastLine::kFailed;
}

// Hands every complete line of [data, data + n) to the parser; returns the
// number of bytes consumed (up to the last line end), or -1 after an error.
long long feed_lines(MatrixParser& parser, const char* data, std::size_t n) {
  std::size_t pos = 0;
  const char* const end = data + n;
  while (pos < n) {
    // Most lines are one short number (plain layout) or two small indices
    // and a short number (indexed layout), with a line end right after:
    // read them in one pass, without splitting them into words first.
    const char* p = data + pos;
    const FastLine fast = parser.indexed() ? read_index_line(p, end, parser) : read_value_line(p, end, parser);
    if (fast == FastLine::kFailed) return -1;
    if (fast == FastLine::kHandled) {
      pos = static_cast<std::size_t>(p - data);
      continue;
    }
    const void* nl = std::memchr(data + pos, '\n', n - pos);
    if (nl == nullptr) break;
    const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(nl) - data) + 1;
    if (!parser.line(std::string_view(data + pos, line_end - pos))) return -1;
    pos = line_end;
  }
  return static_cast<long long>(pos);
}

// Reads every run of lines of the source; name names the file in the
// message of a read error.
std::string read_lines(LineSource& source, const std::string& name, Grid& grid) {
  MatrixParser parser(grid);
  std::string_view lines;
  for (;;) {
    if (!source.next(lines)) return "Error: Cannot read '" + name + "'.\n";
    if (lines.empty()) break;
    const long long used = feed_lines(parser, lines.data(), lines.size());
    if (used < 0) return parser.error();
    // Only the run at the end of the file can end in a line without a line
    // end; it counts like any other.
    if (static_cast<std::size_t>(used) < lines.size() &&
        !parser.line(lines.substr(static_cast<std::size_t>(used)))) {
      return parser.error();
    }
  }
  parser.finish();
  return {};
}

}  // namespace

std::string read_matrix_text(std::string_view text, Grid& grid) {
  LineSource source(text);
  return read_lines(source, {}, grid);
}

std::string read_matrix_source(ByteSource& source, const std::string& name, Grid& grid) {
  LineSource lines(source, LineSource::kNoLineLimit);
  return read_lines(lines, name, grid);
}

std::string read_file(const std::string& path, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "Error: Cannot open '" + path + "'.\n";
  // A line of any length is read whole while memory lasts: a line too long
  // for it is a read error.
  LineSource source(fd, LineSource::kNoLineLimit);
  std::string error = read_lines(source, path, grid);
  ::close(fd);
  return error;
}

}  // namespace surfgram
