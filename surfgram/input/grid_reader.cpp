#include "surfgram/input/grid_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/number_format.h"
#include "common/number_read.h"
#include "common/number_scan.h"
#include "surfgram/input/axis_fields.h"
#include "surfgram/input/block_mean.h"
#include "surfgram/input/line_source.h"
#include "surfgram/input/word.h"

namespace surfgram {

namespace {

constexpr float kMissingValue = std::numeric_limits<float>::quiet_NaN();

// ---- Fields -----------------------------------------------------------------

enum class Delimiter { kComma, kSemicolon, kTab, kBlanks };

// Blanks around a field. A carriage return counts as one, so a CRLF line end
// leaves nothing behind.
bool is_blank(char c, Delimiter d) { return c == ' ' || c == '\r' || (c == '\t' && d != Delimiter::kTab); }

// Ends a field outside quotes.
bool is_delimiter(char c, Delimiter d) {
  switch (d) {
    case Delimiter::kComma:
      return c == ',';
    case Delimiter::kSemicolon:
      return c == ';';
    case Delimiter::kTab:
      return c == '\t';
    case Delimiter::kBlanks:
      return c == ' ' || c == '\t';
  }
  return false;
}

// A line that holds a semicolon is split at semicolons, its numbers written
// with decimal commas (a European spreadsheet's CSV).
Delimiter detect_delimiter(std::string_view line) {
  if (line.find(';') != std::string_view::npos) return Delimiter::kSemicolon;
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

// A number written with a decimal comma ("1,5", "-0,25e3": one comma and no
// point), with a decimal point instead; else the text as it is. buffer
// holds the rewritten text.
std::string_view decimal_point_text(std::string_view s, std::string& buffer) {
  const std::size_t comma = s.find(',');
  if (comma == std::string_view::npos || s.find(',', comma + 1) != std::string_view::npos ||
      s.find('.') != std::string_view::npos)
    return s;
  buffer.assign(s);
  buffer[comma] = '.';
  return is_number_text(buffer) ? std::string_view(buffer) : s;
}

// A field's value, through the number reader of the plain layout. A number
// beyond the float range is no number, as in the plain layout. With
// decimal_comma, a number may be written with a decimal comma; comma_read
// (when given) is then set when it was.
FieldKind classify_field(std::string_view raw, float& v, bool decimal_comma = false, bool* comma_read = nullptr) {
  std::string_view s = field_text(raw);
  if (s.empty() || is_missing_word(s)) {
    v = kMissingValue;
    return FieldKind::kMissing;
  }
  std::string buffer;
  if (decimal_comma) {
    const std::string_view original = s;
    s = decimal_point_text(s, buffer);
    if (comma_read != nullptr && s.data() != original.data()) *comma_read = true;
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

// A line of the file is read in pieces of this size when it is longer, so
// that memory does not grow with it; a field (with the blanks before it)
// must fit in one piece.
constexpr std::size_t kMaxPiece = std::size_t{16} << 20;
constexpr const char* kMaxPieceText = "16 MiB";

// An odd number of double quotes: the field's last quote is never closed,
// and the field runs to the line end.
bool quote_unclosed(std::string_view raw) { return std::count(raw.begin(), raw.end(), '"') % 2 != 0; }

class GridParser {
 public:
  enum class Status { kOk, kFailed, kNeedRowCount };

  // known_rows: the number of data rows when counted before, else -1; a file
  // of more than 1000 rows then stops with kNeedRowCount.
  GridParser(LineSource& source, const std::string& name, const ReadOptions& options, long long known_rows,
             Grid& grid)
      : source_(source), name_(name), options_(options), known_rows_(known_rows), grid_(grid) {}

  // Reads the file from the source's start. On kNeedRowCount the parser
  // stands at the first row beyond 1000.
  Status run() {
    for (;;) {
      if (p_ == end_) {
        if (!refill(p_)) return Status::kFailed;
        if (p_ == end_) return Status::kOk;
      }
      LineKind kind = LineKind::kBlank;
      if (!kind_of_line(kind)) return Status::kFailed;
      if (kind != LineKind::kData) {
        ++line_number_;
        if (!skip_line()) return Status::kFailed;
        continue;
      }
      if (state_ == State::kRows) {
        if (rows_ == known_rows_) {
          fail("Error: '" + name_ + "' changed while it was read.\n");
          return Status::kFailed;
        }
        if (known_rows_ < 0 && rows_ == kMaxGridRows) return Status::kNeedRowCount;
      }
      ++line_number_;
      bool ok = false;
      switch (state_) {
        case State::kFirstLine:
          ok = first_line();
          break;
        case State::kFirstRow:
          ok = first_row(-1);
          break;
        case State::kRows:
          ok = mean_ ? read_row(AveragedRows{*mean_}) : read_row(DirectRows{grid_});
          break;
      }
      if (!ok) return Status::kFailed;
    }
  }

  // After kNeedRowCount: the data lines from there to the end of the file,
  // or -1 when the file cannot be read.
  long long count_data_lines() {
    long long n = 0;
    for (;;) {
      if (p_ == end_) {
        if (!refill(p_)) return -1;
        if (p_ == end_) return n;
      }
      LineKind kind = LineKind::kBlank;
      if (!kind_of_line(kind)) return -1;
      if (kind == LineKind::kData) ++n;
      ++line_number_;
      if (!skip_line()) return -1;
    }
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
    if (decimal_commas_)
      r.notes.push_back(" (fields separated by semicolons, numbers with decimal commas: 1,5 read as 1.5)\n");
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
    axis_notes(r.notes);
    return r;
  }

  const std::string& error() const { return error_; }

 private:
  enum class State { kFirstLine, kFirstRow, kRows };

  // What the first data line was, when not data.
  enum class Header {
    kNone,                // data, or skipped by -header
    kNames,               // the names of all columns
    kNamesAfterEmpty,     // an empty corner, then the columns' names
    kNamedRows,           // the rows' name, then the columns' names, over rows that begin with a name
    kIndexNumbers,        // an empty corner, then 0, 1, 2, ...
    kNamedCoordinates,    // the rows' name, then the columns' coordinates
    kCoordinates,         // an empty corner, then the columns' coordinates
    kSteppedCoordinates,  // the columns' coordinates, evenly stepped
    kColumnLevels,        // pandas' two column levels and its index' name, on three lines
  };

  // A first column of data watched for rising or falling through every
  // row, as coordinates do.
  struct Watch {
    long long n = 0;
    float first = 0, last = 0;
    bool rising = true, falling = true;
    void see(float v) {
      if (n == 0) first = v;
      if (n > 0) {
        rising = rising && v > last;
        falling = falling && v < last;
      }
      if (!(v == v)) rising = falling = false;
      last = v;
      ++n;
    }
  };

  // Fills the grid's axes from the header line and the row names, and adds
  // the notes that say what was taken as what.
  void axis_notes(std::vector<std::string>& notes) {
    const std::string line = " (line " + std::to_string(header_line_);
    const std::string x = columns_axis_ ? columns_axis_->described('x') : std::string();
    const std::string y = rows_axis_ ? rows_axis_->described('y') : std::string();
    if (columns_axis_) columns_axis_->fill(grid_.columns);
    if (rows_axis_) rows_axis_->fill(grid_.rows);
    const bool named = header_ == Header::kNamedRows || header_ == Header::kNamedCoordinates ||
                       header_ == Header::kColumnLevels;
    if (named && !corner_.empty()) grid_.rows.name = corner_;
    const std::string first_column = rows_axis_ ? ", and the first column as " + y : std::string();
    switch (header_) {
      case Header::kNone:
        if (names_line_ > 0) {
          notes.push_back(" (line " + std::to_string(names_line_) +
                          ", a name first: the first column of every row taken as " + y +
                          "; -nocoords numbers the rows instead)\n");
        }
        break;
      case Header::kNames:
        break;
      case Header::kNamesAfterEmpty:
        notes.push_back(" (line " + std::to_string(header_line_) +
                        ", column names after an empty one: the first column taken as row names; -header reads "
                        "it as data)\n");
        [[fallthrough]];
      case Header::kIndexNumbers:
        if (rows_axis_ && !rows_axis_->counting())
          notes.push_back(" (the row names taken as " + y + "; -nocoords numbers the rows instead)\n");
        break;
      case Header::kNamedRows:
        notes.push_back(line + ", names: the first, " + corner_ + ", taken as the rows' name, the others as " + x +
                        first_column + "; -nocoords numbers the cells instead)\n");
        break;
      case Header::kNamedCoordinates:
        notes.push_back(line + ", a name and numbers: " + corner_ + " taken as the rows' name, the numbers as " +
                        x + first_column + "; -nocoords numbers the cells instead)\n");
        break;
      case Header::kCoordinates:
        notes.push_back(line + ", an empty name and numbers, taken as " + x + first_column +
                        "; -noheader reads both as data)\n");
        break;
      case Header::kSteppedCoordinates:
        notes.push_back(line + ", evenly stepped numbers, taken as " + x + "; -noheader reads it as data)\n");
        break;
      case Header::kColumnLevels:
        grid_.columns.name = columns_name_;
        notes.push_back(" (lines " + std::to_string(levels_first_line_) + " to " +
                        std::to_string(levels_last_line_) +
                        ", pandas' header of two column levels: the first left out, the second, " + columns_name_ +
                        ", taken as " + x + ", and " + corner_ + " as the rows' name" + first_column +
                        "; -nocoords numbers the cells instead)\n");
        break;
    }
    if (watch_first_column_ && watch_.n >= 3 && (watch_.rising || watch_.falling)) {
      char a[kMaxNumberChars], b[kMaxNumberChars];
      notes.push_back(" (column 1, " + std::string(a, format_g(a, watch_.first)) + " to " +
                      std::string(b, format_g(b, watch_.last)) + ", " + (watch_.rising ? "rises" : "falls") +
                      " through every row as coordinates do: read as data; -rownames takes it as y "
                      "coordinates)\n");
    }
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // A field's value as classify_field gives it, with decimal commas after
  // semicolons.
  FieldKind classify(std::string_view raw, float& v) {
    return classify_field(raw, v, delimiter_ == Delimiter::kSemicolon, &decimal_commas_);
  }

  // A field's text for the axes: with a decimal point for a decimal comma
  // after semicolons.
  std::string axis_text(std::string_view raw) {
    const std::string_view text = field_text(raw);
    std::string buffer;
    if (delimiter_ != Delimiter::kSemicolon) return std::string(text);
    const std::string_view s = decimal_point_text(text, buffer);
    if (s.data() != text.data()) decimal_commas_ = true;
    return std::string(s);
  }

  // ---- The run of bytes at hand ----

  // The next run, which starts with the bytes of the current one from keep
  // on; p_ is its start. At the end of the file the run is empty.
  [[gnu::noinline]] bool refill(const char* keep) {
    source_.keep(static_cast<std::size_t>(end_ - keep));
    std::string_view run;
    if (!source_.next(run)) {
      if (source_.line_too_long()) return field_too_long();
      return fail("Error: Cannot read '" + name_ + "'.\n");
    }
    ++runs_;
    p_ = run.data();
    end_ = run.data() + run.size();
    partial_ = source_.partial();
    return true;
  }

  bool field_too_long() {
    return fail("Error: Cannot read '" + name_ + "': a field is longer than " + kMaxPieceText + " (line " +
                std::to_string(line_number_) + ").\n");
  }

  // The start of a line, to read it once more.
  struct LineMark {
    const char* p;
    long long runs;
    long long offset;
  };

  LineMark mark_line() const { return {p_, runs_, source_.offset_of(p_)}; }

  // Back to the marked line's start: in the run when the line has not left
  // it, else from the file, which a pipe cannot do.
  bool restart_line(const LineMark& mark) {
    if (runs_ == mark.runs) {
      p_ = mark.p;
      return true;
    }
    if (!source_.seek(mark.offset)) {
      return fail("Error: Cannot read '" + name_ + "' a second time, which a first row longer than " +
                  kMaxPieceText + " needs.\n");
    }
    p_ = end_ = nullptr;
    return refill(p_);
  }

  // The kind of the line at p_, once the run holds enough of it: a byte
  // after the blanks, and after a '#' the four more that tell #N/A.
  bool kind_of_line(LineKind& kind) {
    for (;;) {
      const char* s = p_;
      while (s < end_ && (*s == ' ' || *s == '\t' || *s == '\r')) ++s;
      if (!partial_ || (s < end_ && (*s != '#' || end_ - s > 4))) {
        kind = line_kind(p_, end_);
        return true;
      }
      if (!refill(p_)) return false;
    }
  }

  // Moves p_ to the start of the next line.
  bool skip_line() {
    while (partial_) {
      if (!refill(end_)) return false;
    }
    p_ = next_line(p_, end_);
    return true;
  }

  // ---- Fields ----

  // Calls field(raw) for each raw field of the line at p_, split as
  // split_fields splits a line, and moves p_ to the next line. False when
  // field returns false or the file cannot be read.
  template <class F>
  bool each_field(F&& field) {
    const Delimiter d = delimiter_;
    const char* s = p_;
    for (;;) {
      if (d == Delimiter::kBlanks) {
        while (s < end_ && (*s == ' ' || *s == '\t' || *s == '\r')) ++s;
        if (s == end_ && partial_) {
          if (!refill(s)) return false;
          s = p_;
          continue;
        }
        if (s == end_ || *s == '\n') break;
      }
      const char* const e = field_end(s, end_, d);
      if (e == end_ && partial_) {
        if (!refill(s)) return false;
        s = p_;
        continue;
      }
      if (!field(std::string_view(s, static_cast<std::size_t>(e - s)))) return false;
      s = e;
      if (s == end_ || *s == '\n') break;
      ++s;
    }
    p_ = s == end_ ? end_ : s + 1;
    return true;
  }

  // The delimiter of the line at p_: a semicolon when it holds one, else a
  // comma when it holds one, else a tab
  // when it holds one, else blanks. p_ is left at the comma or the line end.
  // A run of more than a piece without a blank, tab or comma would be one
  // field whatever the delimiter, so it is refused at once (an endless file
  // such as /dev/zero).
  bool find_delimiter() {
    bool tab = false;
    std::size_t run = 0;
    for (;;) {
      const char* s = p_;
      for (; s < end_ && *s != ',' && *s != ';' && *s != '\n'; ++s) {
        if (*s == '\t' || *s == ' ') {
          tab = tab || *s == '\t';
          run = 0;
        } else if (++run > kMaxPiece) {
          return field_too_long();
        }
      }
      p_ = s;
      if (s < end_ && *s == ';') {
        delimiter_ = Delimiter::kSemicolon;
        return true;
      }
      if (s < end_ && *s == ',') {
        // A semicolon later in the line (in the run at hand) makes the
        // commas decimal ones.
        const char* line_end = s;
        while (line_end < end_ && *line_end != '\n' && *line_end != ';') ++line_end;
        delimiter_ = line_end < end_ && *line_end == ';' ? Delimiter::kSemicolon : Delimiter::kComma;
        return true;
      }
      if (s < end_ || !partial_) {
        delimiter_ = tab ? Delimiter::kTab : Delimiter::kBlanks;
        return true;
      }
      if (!refill(p_)) return false;
    }
  }

  // The first data line: it fixes the delimiter, and may be column names,
  // coordinates or labels.
  [[gnu::noinline]] bool first_line() {
    const LineMark mark = mark_line();
    if (!find_delimiter()) return false;
    state_ = State::kFirstRow;
    row_names_ = options_.row_names;
    if (options_.header == HeaderChoice::kSkip) return skip_line();
    if (!restart_line(mark)) return false;
    if (options_.header == HeaderChoice::kRead) return first_row(-1);

    long long fields = 0, unclosed = -1, numbers = 0;
    bool any_number = false, any_text = false, first_empty = false, first_text = false;
    bool counts_from_0 = true;   // the fields are 0, 1, 2, ...
    bool counts_from_1 = true;   // from the second field on
    AxisFields all(0), rest(0);  // what the fields are like, from the first and from the second on
    const bool read = each_field([&](std::string_view raw) {
      float v = 0;
      const FieldKind kind = classify(raw, v);
      any_number = any_number || kind == FieldKind::kNumber;
      any_text = any_text || kind == FieldKind::kBad;
      if (unclosed < 0 && quote_unclosed(raw)) unclosed = fields;
      const std::string_view text = field_text(raw);
      if (fields == 0) {
        first_empty = text.empty();
        first_text = kind == FieldKind::kBad && unclosed < 0;
        corner_ = label_text(text);
      } else {
        numbers += kind == FieldKind::kNumber ? 1 : 0;
        rest.add(axis_text(raw));
      }
      all.add(axis_text(raw));
      if (counts_from_0) counts_from_0 = text == std::to_string(fields);
      if (counts_from_1) counts_from_1 = fields == 0 ? first_empty : text == std::to_string(fields - 1);
      ++fields;
      return true;
    });
    if (!read) return false;
    header_line_ = line_number_;
    if (!any_number && any_text) {
      // A quote left open swallowed the delimiters after it: these are no
      // column names to skip.
      if (unclosed >= 0) return fail("Error: Unclosed quote " + where(unclosed));
      // Column names after an empty one (R's write.csv(), a sheet with row
      // titles under an empty corner): the first field of every row is its
      // name.
      if (fields > 1 && first_empty) {
        row_names_ = true;
        bool levels = false;
        if (!column_levels(fields, levels)) return false;
        if (levels) return true;
        header_ = Header::kNamesAfterEmpty;
      } else if (row_names_) {
        header_ = Header::kNamedRows;
      } else {
        // Names over rows that begin with a name: the first name is that of
        // the rows (a pivot table's). Else every column has its name, and a
        // first column that rises or falls through every row is watched.
        NextLine next;
        if (!peek_next_line(next)) return false;
        row_names_ = next.first_text && next.all.count() >= 3;
        header_ = row_names_ ? Header::kNamedRows : Header::kNames;
        watch_first_column_ = !row_names_;
      }
      return restart_line(mark) && header_fields(fields);
    }
    if (counts_from_0 && fields >= 3 && !row_names_) {
      column_names_note_ = " (line " + std::to_string(line_number_) + ", the numbers 0 to " +
                           std::to_string(fields - 1) + ", taken as column names; -noheader reads it as data)\n";
      return true;
    }
    // pandas' to_csv() with its row index: an empty name over the index,
    // then the column numbers. The first field of every row is its name.
    if (counts_from_1 && fields >= 4) {
      row_names_ = true;
      header_ = Header::kIndexNumbers;
      column_names_note_ = " (line " + std::to_string(line_number_) + ", an empty name and the numbers 0 to " +
                           std::to_string(fields - 2) +
                           ", taken as column names, and the first column as row names; -noheader reads both "
                           "as data)\n";
      return true;
    }
    const bool rest_numbers = numbers == fields - 1 && fields >= 3;
    // The name of the rows over the columns' coordinates (pandas' to_csv()
    // of a named index, a pivot table), unless the next line begins with a
    // name too and steps alike: then both are rows with their names.
    if (first_text && rest_numbers && rest.monotonic()) {
      NextLine next;
      if (!peek_next_line(next)) return false;
      if (!(next.first_text && step_alike(rest, next.rest))) {
        row_names_ = true;
        header_ = Header::kNamedCoordinates;
        return restart_line(mark) && header_fields(fields);
      }
    }
    // An empty corner over rising or falling numbers: an unnamed index.
    if (first_empty && rest_numbers && fields >= 4 && rest.monotonic()) {
      row_names_ = true;
      header_ = Header::kCoordinates;
      return restart_line(mark) && header_fields(fields);
    }
    // Evenly stepped numbers over a line of as many that does not step
    // evenly: the columns' coordinates (pandas' to_csv(index=False) of a
    // frame with coordinate columns: years, a longitude). Rows of a smooth
    // grid step evenly together, or not at all.
    if (!row_names_ && !any_text && numbers == fields - 1 && all.evenly_stepped()) {
      NextLine next;
      if (!peek_next_line(next)) return false;
      if (next.all.count() == fields && next.all.numeric() && !next.all.evenly_stepped()) {
        header_ = Header::kSteppedCoordinates;
        return restart_line(mark) && header_fields(fields);
      }
    }
    return restart_line(mark) && first_row(fields);
  }

  // pandas' to_csv() of a frame with two column levels (a pivot table
  // without values=): after the line of the first level (an empty corner,
  // then names), a line of the second level's name and its values, then a
  // line of the index' name alone. The parser stands after the first line;
  // levels tells whether the next two lines are so, and when they are, the
  // second gives the columns' axis and the parser stands after the third.
  bool column_levels(long long fields, bool& levels) {
    levels = false;
    NextLine second;
    if (!peek_next_line(second)) return false;
    if (!second.first_text || second.all.count() != fields) return true;
    const LineMark after_first = mark_line();
    const long long first_line_number = line_number_;
    if (!to_data_line()) return false;
    const LineMark second_start = mark_line();
    const long long second_line_number = line_number_;
    if (!skip_line()) return false;
    NextLine third;
    if (!peek_next_line(third)) return false;
    if (!third.first_text || !third.rest_empty || third.all.count() != fields) {
      line_number_ = first_line_number;
      return restart_line(after_first);
    }
    line_number_ = second_line_number;
    if (!restart_line(second_start)) return false;
    header_ = Header::kColumnLevels;
    header_line_ = line_number_;
    const LineMark names = mark_line();
    bool first = true;
    if (!each_field([&](std::string_view raw) {
          if (std::exchange(first, false)) columns_name_ = label_text(field_text(raw));
          return true;
        }))
      return false;
    if (!restart_line(names) || !header_fields(fields) || !to_data_line()) return false;
    levels_first_line_ = first_line_number;
    levels_last_line_ = line_number_;
    first = true;
    if (!each_field([&](std::string_view raw) {
          if (std::exchange(first, false)) corner_ = label_text(field_text(raw));
          return true;
        }))
      return false;
    levels = true;
    return true;
  }

  // Moves p_ past blank lines and comments to the start of the next data
  // line, and counts it.
  bool to_data_line() {
    for (;;) {
      if (p_ == end_) {
        if (!refill(p_)) return false;
        if (p_ == end_) return true;
      }
      LineKind kind = LineKind::kBlank;
      if (!kind_of_line(kind)) return false;
      ++line_number_;
      if (kind == LineKind::kData) return true;
      if (!skip_line()) return false;
    }
  }

  // What the data line after the first is like: whether there is one,
  // whether its first field is text, and its fields from the first and
  // from the second on. The parser is left at the start of the line after
  // the first.
  struct NextLine {
    bool exists = false;
    bool first_text = false;
    bool rest_empty = true;  // every field after the first empty
    AxisFields all{0}, rest{0};
  };

  bool peek_next_line(NextLine& next) {
    const LineMark mark = mark_line();
    for (;;) {
      if (p_ == end_) {
        if (!refill(p_)) return false;
        if (p_ == end_) break;
      }
      LineKind kind = LineKind::kBlank;
      if (!kind_of_line(kind)) return false;
      if (kind == LineKind::kData) {
        next.exists = true;
        long long k = 0;
        const bool read = each_field([&](std::string_view raw) {
          float v = 0;
          if (k == 0) {
            next.first_text = classify(raw, v) == FieldKind::kBad && !quote_unclosed(raw);
          } else {
            next.rest.add(axis_text(raw));
            next.rest_empty = next.rest_empty && field_text(raw).empty();
          }
          next.all.add(axis_text(raw));
          ++k;
          return true;
        });
        if (!read) return false;
        break;
      }
      if (!skip_line()) return false;
    }
    return restart_line(mark);
  }

  // Two lines of numbers step alike: in the same direction, and both by
  // about one step (then by about the same) or neither.
  static bool step_alike(const AxisFields& a, const AxisFields& b) {
    if (!a.monotonic() || !b.monotonic() || (a.step() > 0) != (b.step() > 0)) return false;
    if (a.evenly_stepped() != b.evenly_stepped()) return false;
    return !a.evenly_stepped() || std::fabs(a.step() - b.step()) <= 0.01 * std::fabs(a.step());
  }

  // The fields of a header line, at p_, as the columns' coordinates or
  // names; fields: how many it holds.
  bool header_fields(long long fields) {
    const long long names = row_names_ ? fields - 1 : fields;
    columns_axis_.emplace(block_shape(1, names).col_block);
    long long k = row_names_ ? -1 : 0;
    return each_field([&](std::string_view raw) {
      if (k >= 0) columns_axis_->add(axis_text(raw));
      ++k;
      return true;
    });
  }

  // The first row of data: it fixes the number of columns. fields: its
  // number of fields when counted before, else -1.
  [[gnu::noinline]] bool first_row(long long fields) {
    bool named = false;  // the first field is a name, not a number
    if (fields < 0 || (!row_names_ && options_.header != HeaderChoice::kRead)) {
      const LineMark mark = mark_line();
      fields = 0;
      const bool counted = each_field([&](std::string_view raw) {
        float v = 0;
        if (fields == 0) named = classify(raw, v) == FieldKind::kBad && !quote_unclosed(raw);
        ++fields;
        return true;
      });
      if (!counted || !restart_line(mark)) return false;
    }
    // A row that begins with a name (a month, a site) and holds two values
    // or more: the first field of every row is its name.
    if (named && !row_names_ && options_.header != HeaderChoice::kRead && fields >= 3) {
      row_names_ = true;
      watch_first_column_ = false;
      names_line_ = line_number_;
    }
    columns_ = row_names_ ? fields - 1 : fields;
    if (columns_axis_ && columns_axis_->count() != columns_) {
      // Names that do not match the columns one to one label nothing;
      // coordinates that do not are an error.
      if (header_ == Header::kNames || header_ == Header::kNamesAfterEmpty) {
        columns_axis_.reset();
      } else {
        return fail("Error: Line " + std::to_string(header_line_) + " holds " +
                    std::to_string(columns_axis_->count()) + " column coordinates, row 1 " + values(columns_) +
                    " (line " + std::to_string(line_number_) + ").\n");
      }
    }
    if (row_names_) rows_axis_.emplace(block_shape(known_rows_ >= 0 ? known_rows_ : kMaxGridRows, 1).row_block);
    const BlockShape shape = block_shape(known_rows_ >= 0 ? known_rows_ : kMaxGridRows, columns_);
    if (shape.reduced()) mean_.emplace(shape, grid_);
    state_ = State::kRows;
    return mean_ ? store_first_row(AveragedRows{*mean_}) : store_first_row(DirectRows{grid_});
  }

  // The first row's values, each through the general reader.
  template <class Rows>
  bool store_first_row(Rows rows) {
    rows.start_row(0);
    long long k = row_names_ ? -1 : 0;
    const bool read = each_field([&](std::string_view raw) {
      if (k >= 0) {
        float v = 0;
        if (classify(raw, v) == FieldKind::kBad) return bad_value(raw, k);
        rows.put(k, v);
        if (k == 0 && watch_first_column_) watch_.see(v);
      } else {
        rows_axis_->add(axis_text(raw));
      }
      ++k;
      return true;
    });
    if (!read) return false;
    rows.end_row();
    rows_ = 1;
    return true;
  }

  // The place of a field in a message, with its line end.
  std::string where(long long column) const {
    return "in row " + std::to_string(rows_ + 1) + ", column " + std::to_string(column + 1) + " (line " +
           std::to_string(line_number_) + ").\n";
  }

  bool bad_value(std::string_view raw, long long column) {
    if (quote_unclosed(raw)) return fail("Error: Unclosed quote " + where(column));
    return fail("Error: Bad value '" + printable(field_text(raw)) + "' " + where(column));
  }

  static std::string values(long long n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

  // fields: all of the row's fields, its name among them.
  bool wrong_count(long long fields) {
    return fail("Error: Row " + std::to_string(rows_ + 1) + " has " + values(row_names_ ? fields - 1 : fields) +
                ", the first row has " + std::to_string(columns_) + " (line " + std::to_string(line_number_) +
                ").\n");
  }

  // A row longer than the first: its fields counted from the one at s on,
  // after the fields before it.
  [[gnu::noinline]] bool too_many_values(const char* s, long long fields) {
    p_ = s;
    const bool counted = each_field([&](std::string_view) {
      ++fields;
      return true;
    });
    return counted && wrong_count(fields);
  }

  // One data row after the first; moves p_ to the next line. A field cut
  // by the end of a piece of a long line is read again at the start of the
  // next piece.
  template <class Rows>
  [[gnu::noinline]] bool read_row(Rows rows) {
    const Delimiter d = delimiter_;
    const char delimiter_char = d == Delimiter::kComma ? ',' : d == Delimiter::kSemicolon ? ';' : '\t';
    rows.start_row(rows_);
    const char* s = p_;
    const char* end = end_;
    if (row_names_) {
      for (;;) {
        while (s < end && is_blank(*s, d)) ++s;
        const char* const name_end = field_end(s, end, d);
        if (name_end == end && partial_) {
          if (!refill(s)) return false;
          s = p_;
          end = end_;
          continue;
        }
        if (name_end == end || *name_end == '\n') return wrong_count(1);
        rows_axis_->add(axis_text(std::string_view(s, static_cast<std::size_t>(name_end - s))));
        s = d == Delimiter::kBlanks ? name_end : name_end + 1;
        break;
      }
    }
    long long j = 0;
    const char* q = nullptr;  // after the field and its trailing blanks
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
        q = e;
        if (e != end || !partial_) {
          const std::string_view raw(s, static_cast<std::size_t>(e - s));
          if (j < columns_ && classify(raw, v) == FieldKind::kBad) return bad_value(raw, j);
          while (q < end && is_blank(*q, d)) ++q;
        }
      }
      if (q == end && partial_) {
        if (!refill(s)) return false;
        s = p_;
        end = end_;
        continue;
      }
      if (j == columns_) return too_many_values(s, row_names_ ? j + 1 : j);
      rows.put(j, v);
      if (j == 0 && watch_first_column_) watch_.see(v);
      ++j;
      if (q == end || *q == '\n') break;
      s = d == Delimiter::kBlanks ? q : q + 1;
    }
    if (j != columns_) return wrong_count(row_names_ ? j + 1 : j);
    rows.end_row();
    ++rows_;
    p_ = q == end ? end : q + 1;
    return true;
  }

  LineSource& source_;
  const std::string& name_;
  const ReadOptions& options_;
  const long long known_rows_;
  Grid& grid_;
  // The run at hand: [p_, end_), a piece of a long line when partial_;
  // runs_ counts the runs.
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool partial_ = false;
  long long runs_ = 0;
  State state_ = State::kFirstLine;
  Delimiter delimiter_ = Delimiter::kBlanks;
  long long line_number_ = 0;
  long long rows_ = 0;
  long long columns_ = 0;
  bool row_names_ = false;  // the first field of each row is its name
  Header header_ = Header::kNone;
  long long header_line_ = 0;  // the line of the header
  long long names_line_ = 0;   // the first row, when its name made the first column names
  std::string corner_;         // the header's first field
  std::string columns_name_;   // the name of pandas' second column level
  long long levels_first_line_ = 0, levels_last_line_ = 0;  // the lines of its header
  std::optional<AxisFields> columns_axis_, rows_axis_;
  bool watch_first_column_ = false;
  Watch watch_;
  std::optional<BlockMean> mean_;
  std::string column_names_note_;
  bool decimal_commas_ = false;  // a number read with a decimal comma
  std::string error_;
};

ReadResult read_grid(LineSource& source, const std::string& name, const ReadOptions& options, Grid& grid) {
  long long known_rows = -1;
  for (;;) {
    GridParser parser(source, name, options, known_rows, grid);
    const GridParser::Status status = parser.run();
    if (status == GridParser::Status::kFailed) return {parser.error(), {}, {}};
    if (status == GridParser::Status::kOk) return parser.finish();

    // More than 1000 rows: count them all, then read again and average.
    const long long rest = parser.count_data_lines();
    if (rest < 0) return {parser.error(), {}, {}};
    known_rows = kMaxGridRows + rest;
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
  LineSource source(fd, kMaxPiece, true);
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
      const FieldKind kind = classify_field(field, v, *d == Delimiter::kSemicolon);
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
