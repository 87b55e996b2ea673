/*
 * Turns lines of x, y and value into a grid in two passes over the points. The first splits the
 * text into lines and fields, stores the points and collects the distinct x and y in maps keyed by
 * coordinate. Each axis then gets its order, and the second pass puts every point into a row-major
 * array of cells by its two indices. That array reaches the grid as it is or by block means, after
 * the last check, so a failed read leaves the grid untouched. The test for scan lines uses the
 * same line and field splitting but builds no lattice.
 */
#include "surfgram/input/xyz_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "common/number_format.h"
#include "common/number_read.h"
#include "surfgram/input/axis_fields.h"
#include "surfgram/input/block_mean.h"
#include "surfgram/input/line_source.h"
#include "surfgram/input/word.h"

namespace surfgram {

namespace {

// The largest lattice held while it is read (its cells as doubles).
constexpr long long kMaxLatticeCells = 1LL << 27;
// The largest file read.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;

// The carriage return counts as a blank because each_line cuts at the newline alone: the empty
// line of a CRLF file arrives as one carriage return and must still end a block.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_missing_word(std::string_view s) {
  std::string_view u = s;
  if (!u.empty() && (u[0] == '-' || u[0] == '+')) u.remove_prefix(1);
  // A sign is dropped for nan alone, so "-nan" is missing but "-na" is not.
  return equals_lower(u, "nan") || equals_lower(s, "na") || equals_lower(s, "n/a") || equals_lower(s, "null");
}

// The fields of a data line: split at commas when it holds one, else at
// runs of blanks and tabs.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  // Commas keep empty fields, blanks do not: "1,2," gives three fields, the last empty, while "1 2
  // " gives two. With one comma in the line, blanks no longer split, so "1 2,3" gives the two
  // fields "1 2" and "3".
  if (line.find(',') != std::string_view::npos) {
    for (;;) {
      const std::size_t comma = line.find(',');
      fields.push_back(trim(line.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      line.remove_prefix(comma + 1);
    }
    return fields;
  }
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r')) ++k;
    const std::size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r') ++k;
    if (k > start) fields.push_back(line.substr(start, k - start));
  }
  return fields;
}

enum class LineKind { kBlank, kComment, kData };

LineKind kind_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty()) return LineKind::kBlank;
  return t.front() == '#' || t.front() == '!' ? LineKind::kComment : LineKind::kData;
}

// Calls f(line, number) for every line of text, without its line end.
template <class F>
void each_line(std::string_view text, F&& f) {
  // Blank and comment lines are counted too, so the number is the line's place in the text from 1.
  // When f returns false the walk stops there. A newline at the very end starts no further line.
  long long number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    ++number;
    if (!f(text.substr(0, nl), number)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

std::string_view unquoted(std::string_view s) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
  return s;
}

// Infinities and nan are refused: the coordinates become map keys, and a nan has no place in their
// order.
bool is_coordinate(std::string_view s, double& v) { return parse_whole_double(s, v) && std::isfinite(v); }

// Three fields, none a number: the names of x, y and the values.
bool names_line(const std::vector<std::string_view>& fields) {
  // One number among the three makes it a data line, so "x y 5" goes on to fail as a bad
  // coordinate.
  double v = 0;
  return fields.size() == 3 &&
         std::none_of(fields.begin(), fields.end(), [&](std::string_view f) { return is_coordinate(f, v); });
}

std::string g(double v) {
  char text[kMaxNumberChars];
  return std::string(text, format_g(text, v));
}

// The distinct values of one axis of the points, each with the text it was
// first given as and the number of points on its line.
struct AxisLine {
  // A view into the text being read, which must outlive the map.
  std::string_view text;
  long long first_line = 0;
  long long points = 0;
  long long index = 0;
};

struct Point {
  double x, y;
  float z;
  long long line;
};

// The order of an axis' lines: as the file first gives them when that order
// rises or falls, else rising. Numbers each line's index.
std::vector<double> order_lines(std::map<double, AxisLine>& lines, const std::vector<double>& first_seen) {
  // Repeats are not in first_seen, so strict comparisons do. First seen as 3, 2, 1 the order stays
  // falling; 3, 1, 2 is neither and becomes 1, 2, 3. A single value counts as both and stays.
  bool rising = true, falling = true;
  for (std::size_t k = 1; k < first_seen.size(); ++k) {
    rising = rising && first_seen[k] > first_seen[k - 1];
    falling = falling && first_seen[k] < first_seen[k - 1];
  }
  std::vector<double> order = first_seen;
  if (!rising && !falling) std::sort(order.begin(), order.end());
  for (std::size_t k = 0; k < order.size(); ++k) lines[order[k]].index = static_cast<long long>(k);
  return order;
}

// The point of the first line whose coordinate's lattice line holds no
// other point, or null.
const Point* lone_point(const std::vector<Point>& points, const std::map<double, AxisLine>& xs,
                        const std::map<double, AxisLine>& ys, char& letter) {
  // The points are in file order, so the earliest offending line is the one reported, with x
  // tested before y.
  for (const Point& p : points) {
    if (xs.at(p.x).points < 2) {
      letter = 'x';
      return &p;
    }
    if (ys.at(p.y).points < 2) {
      letter = 'y';
      return &p;
    }
  }
  return nullptr;
}

void fill_axis(const std::vector<double>& order, const std::map<double, AxisLine>& lines, long long block,
               GridAxis& axis, AxisFields& fields) {
  fields = AxisFields(block);
  // The fields get the file's own text for each coordinate, in lattice order, rather than the
  // number printed anew.
  for (double v : order) fields.add(lines.at(v).text);
  fields.fill(axis);
}

}  // namespace

bool looks_like_xyz_scan_lines(std::string_view text, bool complete) {
  text = LineSource::strip_mark(text);
  if (!complete) {
    // The last line may be cut.
    const std::size_t nl = text.rfind('\n');
    text = text.substr(0, nl == std::string_view::npos ? 0 : nl + 1);
  }
  std::vector<long long> blocks;
  long long in_block = 0;
  bool ok = true;
  bool first = true;
  each_line(text, [&](std::string_view line, long long) {
    const LineKind kind = kind_of(line);
    if (kind == LineKind::kComment) return true;
    if (kind == LineKind::kBlank) {
      // Several blank lines in a row end one block, since the count is 0 after the first.
      if (in_block > 0) blocks.push_back(in_block);
      in_block = 0;
      return true;
    }
    const std::vector<std::string_view> fields = fields_of(line);
    double v = 0;
    // The exchange runs on the first data line whatever it holds, so names further down make the
    // test fail.
    if (std::exchange(first, false) && names_line(fields)) return true;
    // The value must be finite here as well, stricter than the reader: a nan or NA gives false.
    ok = fields.size() == 3 && is_coordinate(fields[0], v) && is_coordinate(fields[1], v) &&
         is_coordinate(fields[2], v);
    ++in_block;
    return ok;
  });
  if (!ok) return false;
  // With an incomplete text the open block is left out, as its length is unknown: blocks of 3 and
  // 3 lines followed by 1 line compare as 3 and 3.
  if (in_block > 0 && complete) blocks.push_back(in_block);
  if (blocks.size() < 2 || blocks[0] < 2) return false;
  return std::all_of(blocks.begin(), blocks.end(), [&](long long n) { return n == blocks[0]; });
}

ReadResult read_xyz_text(std::string_view text, const std::string& name, const ReadOptions&, Grid& grid) {
  ReadResult r;
  text = LineSource::strip_mark(text);
  std::vector<Point> points;
  std::map<double, AxisLine> xs, ys;
  std::vector<double> x_seen, y_seen;
  bool first = true;
  std::string x_name, y_name;
  each_line(text, [&](std::string_view line, long long number) {
    if (kind_of(line) != LineKind::kData) return true;
    const std::vector<std::string_view> fields = fields_of(line);
    // A first line of three names: the names of the axes.
    if (std::exchange(first, false) && names_line(fields)) {
      x_name = label_text(unquoted(fields[0]));
      y_name = label_text(unquoted(fields[1]));
      return true;
    }
    const std::string where = " (line " + std::to_string(number) + ").\n";
    if (fields.size() != 3) {
      r.error = "Error: Line " + std::to_string(number) + " of '" + name + "' holds " +
                std::to_string(fields.size()) + " fields, not the 3 of an x y z point.\n";
      return false;
    }
    Point p{0, 0, 0, number};
    if (!is_coordinate(fields[0], p.x) || !is_coordinate(fields[1], p.y)) {
      // x is tested again to find which of the two to name; when both are bad, it is x.
      const std::string_view bad = is_coordinate(fields[0], p.x) ? fields[1] : fields[0];
      r.error = "Error: Bad coordinate '" + label_text(bad) + "'" + where;
      return false;
    }
    // An empty value can come from a comma line alone, as in "1,2,", and is stored as a given
    // point without a value.
    if (fields[2].empty() || is_missing_word(fields[2])) {
      p.z = std::numeric_limits<float>::quiet_NaN();
    } else if (!parse_whole_float(fields[2], p.z)) {
      r.error = "Error: Bad value '" + label_text(fields[2]) + "'" + where;
      return false;
    }
    AxisLine& x = xs[p.x];
    // The lookup creates an entry with a count of 0, so this branch runs once for each distinct
    // coordinate and keeps its first text.
    if (x.points++ == 0) {
      x.text = fields[0];
      x.first_line = number;
      x_seen.push_back(p.x);
    }
    AxisLine& y = ys[p.y];
    if (y.points++ == 0) {
      y.text = fields[1];
      y.first_line = number;
      y_seen.push_back(p.y);
    }
    points.push_back(p);
    return true;
  });
  if (!r.error.empty()) return r;
  if (points.empty()) {
    r.error = "Error: No data in '" + name + "'.\n";
    return r;
  }
  char letter = 'x';
  if (const Point* p = lone_point(points, xs, ys, letter)) {
    r.error = "Error: Line " + std::to_string(p->line) +
              " is off the lattice of the x y z points: no other point has " + letter + " " +
              g(letter == 'x' ? p->x : p->y) + ".\n";
    return r;
  }
  const std::vector<double> x_order = order_lines(xs, x_seen);
  const std::vector<double> y_order = order_lines(ys, y_seen);
  const long long nx = static_cast<long long>(x_order.size());
  const long long ny = static_cast<long long>(y_order.size());
  // Having two points on each line does not keep the lattice small: 40000 points may span 20000 x
  // 20000, or 400 million cells, against the 134217728 allowed. The test comes before anything of
  // that size is allocated.
  if (nx * ny > kMaxLatticeCells) {
    r.error = "Error: The lattice of the x y z points in '" + name + "' is too large (" + std::to_string(nx) +
              " x " + std::to_string(ny) + ").\n";
    return r;
  }
  // Cells that no point fills stay nan and so become the holes.
  std::vector<double> cells(static_cast<std::size_t>(nx * ny), std::numeric_limits<double>::quiet_NaN());
  // The line that filled each cell; 0 means none, as line numbers start at 1. Testing the cell for
  // nan instead would miss a repeat of a point whose value is missing.
  std::vector<long long> given(cells.size(), 0);
  for (const Point& p : points) {
    // Row-major, y choosing the row: with 4 columns, y index 2 and x index 1 give cell 9.
    const std::size_t k = static_cast<std::size_t>(ys[p.y].index * nx + xs[p.x].index);
    if (given[k] != 0) {
      r.error = "Error: Line " + std::to_string(p.line) + " gives the point x " + g(p.x) + ", y " + g(p.y) +
                " again (line " + std::to_string(given[k]) + ").\n";
      return r;
    }
    given[k] = p.line;
    cells[k] = p.z;
  }
  const BlockShape shape = block_shape(ny, nx);
  if (shape.reduced()) {
    BlockMean mean(shape, grid);
    for (long long i = 0; i < ny; ++i) mean.add_row(&cells[static_cast<std::size_t>(i * nx)]);
    mean.finish();
  } else {
    for (long long i = 0; i < ny; ++i)
      for (long long j = 0; j < nx; ++j) {
        // The cells were filled from floats, so this conversion loses nothing.
        const float v = static_cast<float>(cells[static_cast<std::size_t>(i * nx + j)]);
        grid.matrix[i][j] = v;
        grid.widen(v);
      }
  }
  set_read_counts(shape, grid, r);
  AxisFields x_fields, y_fields;
  // The blocks come from the same shape as the matrix, to keep the axis in step with the reduced
  // columns and rows.
  fill_axis(x_order, xs, shape.col_block, grid.columns, x_fields);
  fill_axis(y_order, ys, shape.row_block, grid.rows, y_fields);
  // Both names are empty when the file has no line of names.
  grid.columns.name = x_name;
  grid.rows.name = y_name;
  // Repeated points were refused above, so each point fills its own cell: 18 points on 5 x 4 leave
  // 2 holes. Points given with a missing value are not counted as holes.
  const long long holes = nx * ny - static_cast<long long>(points.size());
  r.notes.push_back(
      " (x y z points on a lattice of " + std::to_string(nx) + " x by " + std::to_string(ny) +
      " y values: " + x_fields.described('x') + ", " + y_fields.described('y') +
      (holes > 0 ? ", " + std::to_string(holes) + (holes == 1 ? " hole" : " holes") : std::string()) + ")\n");
  return r;
}

ReadResult read_xyz_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    // The sign is tested first, so a failed read is not converted to a huge size. The limit is
    // checked before the bytes are added, and a file of exactly the limit passes.
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      ::close(fd);
      return {"Error: Cannot read '" + path + "'" + (n < 0 ? "" : ": larger than 2 GiB") + ".\n", {}, {}};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The text lives until this call returns, which the views kept for the axes depend on.
  return read_xyz_text(text, path, options, grid);
}

}  // namespace surfgram
