#include "surfgram/input/grid_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/number_read.h"
#include "common/number_scan.h"
#include "surfgram/input/block_mean.h"
#include "surfgram/input/line_source.h"
#include "surfgram/input/word.h"

namespace surfgram {

namespace {

// No grid has lines this long; a file without line ends (a device, a binary
// file) must not take all memory before it is refused.
constexpr std::size_t kMaxLine = std::size_t{256} << 20;
constexpr float kMissingValue = std::numeric_limits<float>::quiet_NaN();

// ---- Fields -----------------------------------------------------------------

enum class Delimiter { kComma, kTab, kBlanks };

// Blanks around a field. A carriage return counts as one, so a CRLF line end
// leaves nothing behind.
bool is_blank(char c, Delimiter d) { return c == ' ' || c == '\r' || (c == '\t' && d != Delimiter::kTab); }

// Ends a field outside quotes.
bool is_delimiter(char c, Delimiter d) {
  switch (d) {
    case Delimiter::kComma:
      return c == ',';
    case Delimiter::kTab:
      return c == '\t';
    case Delimiter::kBlanks:
      return c == ' ' || c == '\t';
  }
  return false;
}

Delimiter detect_delimiter(std::string_view line) {
  if (line.find(',') != std::string_view::npos) return Delimiter::kComma;
  if (line.find('\t') != std::string_view::npos) return Delimiter::kTab;
  return Delimiter::kBlanks;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A field's text: trimmed, one pair of double quotes taken off, trimmed again.
std::string_view field_text(std::string_view raw) {
  std::string_view s = trim(raw);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  return s;
}

bool is_missing_word(std::string_view s) {
  std::string_view unsigned_s = s;
  if (!unsigned_s.empty() && (unsigned_s[0] == '-' || unsigned_s[0] == '+')) unsigned_s.remove_prefix(1);
  return equals_lower(unsigned_s, "nan") || equals_lower(s, "na") || equals_lower(s, "n/a") ||
         equals_lower(s, "null") || equals_lower(s, "#n/a");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole text is one decimal number: optional sign, digits with an
// optional point, an optional exponent with digits.
bool is_number_text(std::string_view s) {
  std::size_t k = 0;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  std::size_t digits = 0;
  for (; k < s.size() && is_digit(s[k]); ++k) ++digits;
  if (k < s.size() && s[k] == '.') {
    for (++k; k < s.size() && is_digit(s[k]); ++k) ++digits;
  }
  if (digits == 0) return false;
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    std::size_t exponent_digits = 0;
    for (; k < s.size() && is_digit(s[k]); ++k) ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return k == s.size();
}

enum class FieldKind { kNumber, kMissing, kBad };

// A field's value, through the number reader of the plain layout. A number
// beyond the float range is no number, as in the plain layout.
FieldKind classify_field(std::string_view raw, float& v) {
  const std::string_view s = field_text(raw);
  if (s.empty() || is_missing_word(s)) {
    v = kMissingValue;
    return FieldKind::kMissing;
  }
  if (!is_number_text(s) || !parse_float(s, v)) return FieldKind::kBad;
  return FieldKind::kNumber;
}

// The end of the field that starts at p: the next delimiter outside double
// quotes, or the line end.
const char* field_end(const char* p, const char* end, Delimiter d) {
  bool quoted = false;
  for (; p < end && *p != '\n'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (!quoted && is_delimiter(*p, d)) {
      break;
    }
  }
  return p;
}

// The raw fields of one line (without its line end).
std::vector<std::string_view> split_fields(std::string_view line, Delimiter d) {
  std::vector<std::string_view> fields;
  const char* p = line.data();
  const char* const end = p + line.size();
  if (d == Delimiter::kBlanks) {
    for (;;) {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
      if (p == end) break;
      const char* e = field_end(p, end, d);
      fields.emplace_back(p, static_cast<std::size_t>(e - p));
      p = e;
    }
    return fields;
  }
  for (;;) {
    const char* e = field_end(p, end, d);
    fields.emplace_back(p, static_cast<std::size_t>(e - p));
    if (e == end) break;
    p = e + 1;
  }
  return fields;
}

// A field's text for a message: at most 40 bytes, control bytes shown as '?',
// so that the message stays one short line.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (s.size() > 40) out += "...";
  return out;
}

// ---- Lines ------------------------------------------------------------------

// The start of the next line after the one that starts at p.
const char* next_line(const char* p, const char* end) {
  const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  return nl != nullptr ? static_cast<const char*>(nl) + 1 : end;
}

enum class LineKind { kBlank, kComment, kData };

// A spreadsheet's #N/A (any case) that stands as a whole first field, so a
// row that begins with a missing lookup is data, not a comment.
bool starts_with_not_available(const char* p, const char* end) {
  if (end - p < 4 || !equals_lower(std::string_view(p, 4), "#n/a")) return false;
  if (end - p == 4) return true;
  const char c = p[4];
  return c == ',' || c == '\t' || c == ' ' || c == '\r' || c == '\n';
}

// Blank: nothing but blanks, tabs and carriage returns. Comment: the first
// other character is # or !, except a first field #N/A.
LineKind line_kind(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
  if (p == end || *p == '\n') return LineKind::kBlank;
  if (*p == '!' || (*p == '#' && !starts_with_not_available(p, end))) return LineKind::kComment;
  return LineKind::kData;
}

// ---- The parser -------------------------------------------------------------

// Rows stored straight into the grid (no reduction).
// The range is kept apart while a row is read: the grid's own fields could
// alias the row's cells, which would make every value wait for the last.
struct DirectRows {
  Grid& grid;
  float* row = nullptr;
  float zmin = 0, zmax = 0;
  void start_row(long long i) {
    row = grid.matrix[i];
    zmin = grid.zmin;
    zmax = grid.zmax;
  }
  void put(long long j, float v) {
    row[j] = v;
    if (v < zmin) zmin = v;
    if (v > zmax) zmax = v;
  }
  void end_row() {
    grid.zmin = zmin;
    grid.zmax = zmax;
  }
};

// Rows averaged in blocks.
struct AveragedRows {
  BlockMean& mean;
  void start_row(long long) {}
  void put(long long, float v) { mean.add(v); }
  void end_row() { mean.end_row(); }
};

// An optional sign and a short number, read in one pass (the common field).
inline const char* scan_field_number(const char* p, const char* end, float& v) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // Null too where no digit follows (a second sign, a word, the end).
  const char* after = scan_short_float(p, end, v);
  if (after != nullptr && negative) v = -v;
  return after;
}

class GridParser {
 public:
  enum class Status { kOk, kFailed, kNeedRowCount };

  // known_rows: the number of data rows when counted before, else -1; a file
  // of more than 1000 rows then stops with kNeedRowCount.
  GridParser(const std::string& name, const ReadOptions& options, long long known_rows, Grid& grid)
      : name_(name), options_(options), known_rows_(known_rows), grid_(grid) {}

  // Handles the whole lines of [p, end). On kNeedRowCount p is the start of
  // the first row beyond 1000.
  Status feed(const char*& p, const char* end) {
    while (p < end) {
      const LineKind kind = line_kind(p, end);
      if (kind != LineKind::kData) {
        ++line_number_;
        p = next_line(p, end);
        continue;
      }
      if (state_ == State::kRows) {
        if (rows_ == known_rows_) return fail("Error: '" + name_ + "' changed while it was read.\n");
        if (known_rows_ < 0 && rows_ == kMaxGridRows) return Status::kNeedRowCount;
        ++line_number_;
        const bool ok = mean_ ? read_row(p, end, AveragedRows{*mean_}) : read_row(p, end, DirectRows{grid_});
        if (!ok) return Status::kFailed;
        continue;
      }
      ++line_number_;
      const char* line_end = next_line(p, end);
      std::string_view line(p, static_cast<std::size_t>(line_end - p));
      if (line.ends_with('\n')) line.remove_suffix(1);
      p = line_end;
      const bool ok = state_ == State::kFirstLine ? first_line(line) : first_row(split_fields(line, delimiter_));
      if (!ok) return Status::kFailed;
    }
    return Status::kOk;
  }

  // After the last line.
  ReadResult finish() {
    ReadResult r;
    if (state_ != State::kRows) {
      r.error = "Error: No data in '" + name_ + "'.\n";
      return r;
    }
    if (known_rows_ >= 0 && rows_ != known_rows_) {
      r.error = "Error: '" + name_ + "' changed while it was read.\n";
      return r;
    }
    if (!column_names_note_.empty()) r.notes.push_back(column_names_note_);
    const BlockShape shape = block_shape(rows_, columns_);
    if (mean_) {
      mean_->finish();
      grid_.nrows = mean_->rows_done();
      grid_.ncols = shape.out_cols;
    } else {
      grid_.nrows = static_cast<int>(rows_);
      grid_.ncols = static_cast<int>(columns_);
    }
    if (shape.reduced()) r.notes.insert(r.notes.begin(), block_note(shape));
    return r;
  }

  const std::string& error() const { return error_; }

 private:
  enum class State { kFirstLine, kFirstRow, kRows };

  Status fail(std::string message) {
    error_ = std::move(message);
    return Status::kFailed;
  }

  // The first data line: it fixes the delimiter, and may be column names.
  bool first_line(std::string_view line) {
    delimiter_ = detect_delimiter(line);
    state_ = State::kFirstRow;
    switch (options_.header) {
      case HeaderChoice::kSkip:
        return true;
      case HeaderChoice::kRead:
        return first_row(split_fields(line, delimiter_));
      case HeaderChoice::kDetect:
        break;
    }
    std::vector<std::string_view> fields = split_fields(line, delimiter_);
    bool any_number = false, any_text = false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      float v = 0;
      const FieldKind kind = classify_field(fields[k], v);
      any_number = any_number || kind == FieldKind::kNumber;
      any_text = any_text || kind == FieldKind::kBad;
    }
    if (!any_number && any_text) {
      // Column names after an empty one (R's write.csv(), a sheet with row
      // titles under an empty corner): the first field of every row is its
      // name.
      if (fields.size() > 1 && field_text(fields[0]).empty()) {
        row_names_ = true;
        column_names_note_ = " (line " + std::to_string(line_number_) +
                             ", column names after an empty one: the first column taken as row names; -header "
                             "reads it as data)\n";
      }
      return true;
    }
    if (counts_up(fields, 0)) {
      column_names_note_ = " (line " + std::to_string(line_number_) + ", the numbers 0 to " +
                           std::to_string(fields.size() - 1) +
                           ", taken as column names; -noheader reads it as data)\n";
      return true;
    }
    // pandas' to_csv() with its row index: an empty name over the index,
    // then the column numbers. The first field of every row is its name.
    if (!fields.empty() && field_text(fields[0]).empty() && counts_up(fields, 1)) {
      row_names_ = true;
      column_names_note_ = " (line " + std::to_string(line_number_) + ", an empty name and the numbers 0 to " +
                           std::to_string(fields.size() - 2) +
                           ", taken as column names, and the first column as row names; -noheader reads both "
                           "as data)\n";
      return true;
    }
    return first_row(std::move(fields));
  }

  // Fields from `first` on are exactly 0, 1, 2, ..., more than two of them.
  static bool counts_up(const std::vector<std::string_view>& fields, std::size_t first) {
    if (fields.size() < first + 3) return false;
    for (std::size_t k = first; k < fields.size(); ++k) {
      if (field_text(fields[k]) != std::to_string(k - first)) return false;
    }
    return true;
  }

  // The first row of data, split into its raw fields: it fixes the number of
  // columns.
  bool first_row(std::vector<std::string_view> fields) {
    if (row_names_) fields.erase(fields.begin());
    columns_ = static_cast<long long>(fields.size());
    const BlockShape shape = block_shape(known_rows_ >= 0 ? known_rows_ : kMaxGridRows, columns_);
    if (shape.reduced()) mean_.emplace(shape, grid_);
    state_ = State::kRows;
    std::vector<float> values(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (classify_field(fields[k], values[k]) == FieldKind::kBad)
        return bad_value(fields[k], static_cast<long long>(k));
    }
    auto store = [&](auto&& rows) {
      rows.start_row(0);
      for (std::size_t k = 0; k < values.size(); ++k) rows.put(static_cast<long long>(k), values[k]);
      rows.end_row();
    };
    if (mean_) {
      store(AveragedRows{*mean_});
    } else {
      store(DirectRows{grid_});
    }
    rows_ = 1;
    return true;
  }

  bool bad_value(std::string_view raw, long long column) {
    error_ = "Error: Bad value '" + printable(field_text(raw)) + "' in row " + std::to_string(rows_ + 1) +
             ", column " + std::to_string(column + 1) + " (line " + std::to_string(line_number_) + ").\n";
    return false;
  }

  static std::string values(long long n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

  bool wrong_count(const char* line_start, const char* end) {
    std::string_view line(line_start, static_cast<std::size_t>(next_line(line_start, end) - line_start));
    if (line.ends_with('\n')) line.remove_suffix(1);
    const long long fields = static_cast<long long>(split_fields(line, delimiter_).size());
    error_ = "Error: Row " + std::to_string(rows_ + 1) + " has " + values(row_names_ ? fields - 1 : fields) +
             ", the first row has " + std::to_string(columns_) + " (line " + std::to_string(line_number_) + ").\n";
    return false;
  }

  // One data row after the first; moves p to the next line.
  template <class Rows>
  bool read_row(const char*& p, const char* end, Rows rows) {
    const char* const line_start = p;
    const Delimiter d = delimiter_;
    const char delimiter_char = d == Delimiter::kComma ? ',' : '\t';
    rows.start_row(rows_);
    long long j = 0;
    const char* s = p;
    const char* q = nullptr;  // after the field and its trailing blanks
    if (row_names_) {
      while (s < end && is_blank(*s, d)) ++s;
      const char* const name_end = field_end(s, end, d);
      if (name_end == end || *name_end == '\n') return wrong_count(line_start, end);
      s = d == Delimiter::kBlanks ? name_end : name_end + 1;
    }
    for (;;) {
      while (s < end && is_blank(*s, d)) ++s;
      float v = 0;
      q = scan_field_number(s, end, v);
      if (q != nullptr) {
        const char* const after = q;
        while (q < end && is_blank(*q, d)) ++q;
        const bool clean = q == end || *q == '\n' || (d == Delimiter::kBlanks ? q > after : *q == delimiter_char);
        if (!clean) q = nullptr;
      }
      if (q == nullptr) {
        // Anything else: quotes, missing values, numbers the short reader
        // leaves to the general one, and bad fields.
        const char* e = field_end(s, end, d);
        const std::string_view raw(s, static_cast<std::size_t>(e - s));
        if (j < columns_ && classify_field(raw, v) == FieldKind::kBad) return bad_value(raw, j);
        q = e;
        while (q < end && is_blank(*q, d)) ++q;
      }
      if (j == columns_) return wrong_count(line_start, end);
      rows.put(j, v);
      ++j;
      if (q == end || *q == '\n') break;
      s = d == Delimiter::kBlanks ? q : q + 1;
    }
    if (j != columns_) return wrong_count(line_start, end);
    rows.end_row();
    ++rows_;
    p = q == end ? end : q + 1;
    return true;
  }

  const std::string& name_;
  const ReadOptions& options_;
  const long long known_rows_;
  Grid& grid_;
  State state_ = State::kFirstLine;
  Delimiter delimiter_ = Delimiter::kBlanks;
  long long line_number_ = 0;
  long long rows_ = 0;
  long long columns_ = 0;
  bool row_names_ = false;  // the first field of each row is its name
  std::optional<BlockMean> mean_;
  std::string column_names_note_;
  std::string error_;
};

// The data lines of [p, end).
long long count_data_lines(const char* p, const char* end) {
  long long n = 0;
  while (p < end) {
    if (line_kind(p, end) == LineKind::kData) ++n;
    p = next_line(p, end);
  }
  return n;
}

std::string cannot_read(const LineSource& source, const std::string& name) {
  if (source.line_too_long()) return "Error: Cannot read '" + name + "': a line is longer than 256 MiB.\n";
  return "Error: Cannot read '" + name + "'.\n";
}

ReadResult read_grid(LineSource& source, const std::string& name, const ReadOptions& options, Grid& grid) {
  long long known_rows = -1;
  for (;;) {
    GridParser parser(name, options, known_rows, grid);
    std::string_view lines;
    GridParser::Status status = GridParser::Status::kOk;
    const char* p = nullptr;
    for (;;) {
      if (!source.next(lines)) return {cannot_read(source, name), {}, {}};
      if (lines.empty()) break;
      p = lines.data();
      status = parser.feed(p, lines.data() + lines.size());
      if (status != GridParser::Status::kOk) break;
    }
    if (status == GridParser::Status::kFailed) return {parser.error(), {}, {}};
    if (status == GridParser::Status::kOk) return parser.finish();

    // More than 1000 rows: count them all, then read again and average.
    known_rows = kMaxGridRows + count_data_lines(p, lines.data() + lines.size());
    for (;;) {
      if (!source.next(lines)) return {cannot_read(source, name), {}, {}};
      if (lines.empty()) break;
      known_rows += count_data_lines(lines.data(), lines.data() + lines.size());
    }
    if (!source.rewind()) {
      return {"Error: Cannot read '" + name + "' a second time, which a grid of more than 1000 rows needs.\n",
              {},
              {}};
    }
    grid.reset();
  }
}

}  // namespace

ReadResult read_grid_text(std::string_view text, const std::string& name, const ReadOptions& options, Grid& grid) {
  LineSource source(text);
  return read_grid(source, name, options, grid);
}

ReadResult read_grid_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
  LineSource source(fd, kMaxLine);
  ReadResult r = read_grid(source, path, options, grid);
  ::close(fd);
  return r;
}

FirstRow first_row_numbers(std::string_view text) {
  text = LineSource::strip_mark(text);
  const char* p = text.data();
  const char* const end = p + text.size();
  std::optional<Delimiter> d;
  long long line_number = 0;
  for (int data_lines = 0; p < end && data_lines < 2; p = next_line(p, end)) {
    ++line_number;
    if (line_kind(p, end) != LineKind::kData) continue;
    std::string_view line(p, static_cast<std::size_t>(next_line(p, end) - p));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (!d) d = detect_delimiter(line);
    FirstRow row{0, line_number};
    bool any_text = false;
    for (std::string_view field : split_fields(line, *d)) {
      float v = 0;
      const FieldKind kind = classify_field(field, v);
      row.numbers += kind == FieldKind::kNumber ? 1 : 0;
      any_text = any_text || kind == FieldKind::kBad;
    }
    // A line of column names: the numbers are on the next data line.
    if (row.numbers > 0 || !any_text) return row;
    ++data_lines;
  }
  return {};
}

}  // namespace surfgram
