#include "surfgram/input/npy_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "surfgram/input/block_mean.h"
#include "surfgram/input/npy_values.h"

namespace surfgram {

namespace {

// ---- The header: a Python dictionary literal ---------------------------------

class HeaderText {
 public:
  explicit HeaderText(std::string_view s) : s_(s) {}

  void skip_space() {
    while (k_ < s_.size() && (s_[k_] == ' ' || s_[k_] == '\t' || s_[k_] == '\n' || s_[k_] == '\r')) ++k_;
  }
  bool take(char c) {
    skip_space();
    if (k_ < s_.size() && s_[k_] == c) {
      ++k_;
      return true;
    }
    return false;
  }
  bool peek(char c) {
    skip_space();
    return k_ < s_.size() && s_[k_] == c;
  }
  // A string in single or double quotes (no escapes: none of the header's
  // strings needs them).
  bool string(std::string_view& out) {
    skip_space();
    if (k_ >= s_.size() || (s_[k_] != '\'' && s_[k_] != '"')) return false;
    const char quote = s_[k_];
    const std::size_t close = s_.find(quote, k_ + 1);
    if (close == std::string_view::npos) return false;
    out = s_.substr(k_ + 1, close - k_ - 1);
    k_ = close + 1;
    return true;
  }
  bool word(std::string_view w) {
    skip_space();
    if (s_.substr(k_).starts_with(w)) {
      k_ += w.size();
      return true;
    }
    return false;
  }
  // A non-negative integer (Python 2 wrote a trailing L).
  bool integer(long long& out) {
    skip_space();
    const std::size_t start = k_;
    out = 0;
    for (; k_ < s_.size() && s_[k_] >= '0' && s_[k_] <= '9'; ++k_) {
      if (out > (std::numeric_limits<long long>::max() - 9) / 10) return false;
      out = out * 10 + (s_[k_] - '0');
    }
    if (k_ == start) return false;
    if (k_ < s_.size() && s_[k_] == 'L') ++k_;
    return true;
  }
  bool at_end() {
    skip_space();
    return k_ == s_.size();
  }

 private:
  std::string_view s_;
  std::size_t k_ = 0;
};

}  // namespace

std::string parse_npy_descr(std::string_view d, NpyHeader& h) {
  std::string shown;
  for (char c : d.substr(0, 20)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  const std::string what = "values of type '" + shown + "'";
  const std::string unsupported = what + " (only floats, integers and bool can be plotted)";
  if (d.size() < 3) return unsupported;
  const char order = d[0];
  if (order != '<' && order != '>' && order != '|' && order != '=') return unsupported;
  const std::string_view size_text = d.substr(2);
  if (size_text.size() > 1 || size_text[0] < '1' || size_text[0] > '8') return unsupported;
  h.item_size = size_text[0] - '0';
  switch (d[1]) {
    case 'f':
      h.kind = NpyKind::kFloat;
      if (h.item_size != 2 && h.item_size != 4 && h.item_size != 8) return unsupported;
      break;
    case 'i':
    case 'u':
      h.kind = d[1] == 'i' ? NpyKind::kSigned : NpyKind::kUnsigned;
      if (h.item_size != 1 && h.item_size != 2 && h.item_size != 4 && h.item_size != 8) return unsupported;
      break;
    case 'b':
      h.kind = NpyKind::kBool;
      if (h.item_size != 1) return unsupported;
      break;
    default:
      return unsupported;
  }
  if (order == '|' && h.item_size != 1) return what + " without a byte order";
  h.big_endian = order == '>' || (order == '=' && std::endian::native == std::endian::big);
  return {};
}

namespace {

// Where the values come from, read at offsets: a file, memory, or
// decompressed data (gone back in by starting again).
class NpySource {
 public:
  explicit NpySource(ByteSource& bytes) : bytes_(bytes) {}

  // Exactly n bytes at offset; false when the file ends before or cannot be
  // read.
  bool read_at(long long offset, void* buf, std::size_t n) {
    if (n == 0) return true;
    return bytes_.seek(offset) && bytes_.read_exact(static_cast<char*>(buf), n);
  }

  // The first min(size, 64 KiB) bytes, which the next reads return again;
  // fewer after a read error.
  std::string_view head() { return bytes_.seek(0) ? bytes_.peek(std::size_t{64} << 10) : std::string_view{}; }

  // The file's size, or -1 when it has none (not a regular file, or
  // compressed).
  long long size() const { return bytes_.size(); }

  // Why a read failed, when it is more than a read error, else empty.
  const std::string& failure() const { return bytes_.failure(); }
  bool failed() const { return bytes_.failed(); }

 private:
  ByteSource& bytes_;
};

// Values read and converted at a time in a stream through the file.
constexpr long long kChunkValues = 1 << 17;

class NpyReader {
 public:
  NpyReader(NpySource& source, const NpyHeader& h, const std::string& name, Grid& grid)
      : source_(source), h_(h), name_(name), grid_(grid), shape_(block_shape(h.rows, h.cols)) {}

  ReadResult read() {
    ReadResult r;
    if (h_.rows < 2 || h_.cols < 2) {
      no_plot();
    } else {
      const bool ok = !shape_.reduced() ? (h_.fortran_order ? direct_fortran() : direct_c())
                                        : (h_.fortran_order ? averaged_fortran() : averaged_c());
      if (!ok) {
        r.error = error_;
        return r;
      }
    }
    set_read_counts(shape_, grid_, r);
    return r;
  }

 private:
  // Past the header's size check, every index and offset of a value fits
  // well inside a long long.
  long long offset_of(long long index) const { return h_.data_offset + index * h_.item_size; }

  bool read_values(long long first, std::size_t n) {
    raw_.resize(n * static_cast<std::size_t>(h_.item_size));
    if (source_.read_at(offset_of(first), raw_.data(), raw_.size())) return true;
    const std::string& why = source_.failure();
    error_ = "Error: Cannot read '" + name_ + "': " + (why.empty() ? "the data ends early" : why) + ".\n";
    return false;
  }

  template <class T>
  bool check(T& v, long long i, long long j) {
    if (hold_value(v)) return true;
    error_ = unheld_value_error(name_, i, j);
    return false;
  }

  // Fewer than 2 rows or columns: no plot can come of the array, and the
  // run refuses it by its counts alone, so its values are not read (they
  // may be gigabytes). The cells it reports hold the missing value.
  void no_plot() {
    for (int i = 0; i < shape_.out_rows; ++i) std::fill_n(grid_.matrix[i], shape_.out_cols, kMissing);
  }

  // n values of a Fortran-order array from index first on, in file order,
  // converted into out and checked, read kChunkValues at a time.
  template <class Out>
  bool read_fortran_values(long long first, long long n, Out* out) {
    long long i = first % h_.rows, j = first / h_.rows;
    for (long long done = 0; done < n;) {
      const long long m = std::min(kChunkValues, n - done);
      if (!read_values(first + done, static_cast<std::size_t>(m))) return false;
      Out* values = out + done;
      decode(h_, raw_.data(), values, static_cast<std::size_t>(m));
      for (long long k = 0; k < m; ++k) {
        if (!check(values[k], i, j)) return false;
        if (++i == h_.rows) {
          i = 0;
          ++j;
        }
      }
      done += m;
    }
    return true;
  }

  // Up to 1000 x 999 in C order: whole rows at a time, straight into the
  // grid.
  bool direct_c() {
    const long long rows_per_read =
        std::max<long long>(1, (1 << 20) / std::max<long long>(1, h_.cols * h_.item_size));
    for (long long i0 = 0; i0 < h_.rows; i0 += rows_per_read) {
      const long long n = std::min(rows_per_read, h_.rows - i0);
      if (!read_values(i0 * h_.cols, static_cast<std::size_t>(n * h_.cols))) return false;
      for (long long i = i0; i < i0 + n; ++i) {
        float* row = grid_.matrix[i];
        decode(h_, raw_.data() + static_cast<std::size_t>((i - i0) * h_.cols * h_.item_size), row,
               static_cast<std::size_t>(h_.cols));
        for (long long j = 0; j < h_.cols; ++j) {
          if (!check(row[j], i, j)) return false;
          grid_.widen(row[j]);
        }
      }
    }
    return true;
  }

  // Up to 1000 x 999 in Fortran order: as many whole columns at a time as
  // kChunkValues holds, which lie one after the other in the file.
  bool direct_fortran() {
    const long long cols_per_read = std::max<long long>(1, kChunkValues / h_.rows);
    std::vector<float> columns;
    for (long long j0 = 0; j0 < h_.cols; j0 += cols_per_read) {
      const long long n = std::min(cols_per_read, h_.cols - j0);
      columns.resize(static_cast<std::size_t>(n * h_.rows));
      if (!read_fortran_values(j0 * h_.rows, n * h_.rows, columns.data())) return false;
      for (long long j = j0; j < j0 + n; ++j) {
        const float* column = columns.data() + (j - j0) * h_.rows;
        for (long long i = 0; i < h_.rows; ++i) {
          grid_.matrix[i][j] = column[i];
          grid_.widen(column[i]);
        }
      }
    }
    return true;
  }

  // Larger in C order: the values stream in the order of the block sums.
  bool averaged_c() {
    BlockMean mean(shape_, grid_);
    const long long total = h_.rows * h_.cols;
    std::vector<double> values;
    long long i = 0, j = 0;
    for (long long first = 0; first < total; first += kChunkValues) {
      const long long n = std::min(kChunkValues, total - first);
      if (!read_values(first, static_cast<std::size_t>(n))) return false;
      values.resize(static_cast<std::size_t>(n));
      decode(h_, raw_.data(), values.data(), values.size());
      for (double v : values) {
        if (!check(v, i, j)) return false;
        mean.add(v);
        if (++j == h_.cols) {
          mean.end_row();
          j = 0;
          ++i;
        }
      }
    }
    mean.finish();
    return true;
  }

  // Larger in Fortran order: a band of rows a..b of whole column blocks at a
  // time, at most kBandValues (1 MB of doubles, small enough to stay in the
  // cache while its means are taken) but for one block of rows x columns.
  // When all rows of a column block fit, a band is all rows of as many
  // column blocks as fit, which lie one after the other in the file (one
  // stream, however wide the array); otherwise it is as many whole row
  // blocks of one column block as fit, read column by column.
  bool averaged_fortran() {
    constexpr long long kBandValues = 1 << 17;
    const long long rb = shape_.row_block, cb = shape_.col_block;
    const bool whole_columns = h_.rows * cb <= kBandValues;
    const long long height = whole_columns ? h_.rows : std::max<long long>(1, kBandValues / (cb * rb)) * rb;
    const int col_blocks_per_band =
        whole_columns ? static_cast<int>(std::min<long long>(shape_.out_cols, kBandValues / (h_.rows * cb))) : 1;
    for (int J0 = 0; J0 < shape_.out_cols; J0 += col_blocks_per_band) {
      const int J1 = std::min(shape_.out_cols, J0 + col_blocks_per_band);
      const long long j0 = J0 * cb, j1 = std::min(h_.cols, J1 * cb);
      for (long long a = 0; a < h_.rows; a += height) {
        const long long b = std::min(h_.rows, a + height);
        if (!read_band(a, b, j0, j1)) return false;
        for (int J = J0; J < J1; ++J) band_means(a, b, j0, J);
      }
    }
    return true;
  }

  // Rows a..b of columns j0..j1 into band_, column by column.
  bool read_band(long long a, long long b, long long j0, long long j1) {
    const long long height = b - a;
    band_.resize(static_cast<std::size_t>(height * (j1 - j0)));
    if (height == h_.rows) return read_fortran_values(j0 * h_.rows, height * (j1 - j0), band_.data());
    for (long long j = j0; j < j1; ++j) {
      if (!read_fortran_values(j * h_.rows + a, height, band_.data() + (j - j0) * height)) return false;
    }
    return true;
  }

  // The cells of column block J for the row blocks of rows a..b, from the
  // band that begins at column j0: each cell's values summed in the same
  // order as in C order, row by row, each row left to right.
  void band_means(long long a, long long b, long long j0, int J) {
    const long long rb = shape_.row_block, cb = shape_.col_block;
    const long long height = b - a;
    const long long first = J * cb, last = std::min(h_.cols, first + cb);
    for (long long i0 = a; i0 < b; i0 += rb) {
      double sum = 0;
      long long count = 0;
      for (long long i = i0; i < std::min(b, i0 + rb); ++i) {
        for (long long j = first; j < last; ++j) {
          const double v = band_[static_cast<std::size_t>((j - j0) * height + (i - a))];
          if (v == v) {
            sum += v;
            ++count;
          }
        }
      }
      const float cell = block_cell_mean(sum, count);
      grid_.matrix[i0 / rb][J] = cell;
      grid_.widen(cell);
    }
  }

  static constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

  NpySource& source_;
  const NpyHeader& h_;
  const std::string& name_;
  Grid& grid_;
  const BlockShape shape_;
  std::vector<unsigned char> raw_;
  std::vector<double> band_;
  std::string error_;
};

ReadResult read_npy(NpySource& source, const std::string& name, Grid& grid) {
  ReadResult r;
  const long long size = source.size();
  const std::string_view head = source.head();
  const std::size_t wanted = size >= 0 ? static_cast<std::size_t>(std::min<long long>(size, std::size_t{64} << 10))
                                       : head.size();
  if (head.size() < wanted || source.failed()) {
    const std::string& why = source.failure();
    r.error = "Error: Cannot read '" + name + (why.empty() ? "'" : "': " + why) + ".\n";
    return r;
  }
  NpyHeader h;
  const std::string what = parse_npy_header(head, h);
  if (!what.empty()) {
    r.error = "Error: Cannot read '" + name + "': " + what + ".\n";
    return r;
  }
  const long long needed = h.data_size;
  if (size >= 0 && size - h.data_offset < needed) {
    r.error = "Error: Cannot read '" + name + "': the data ends early (" + std::to_string(h.rows) + " x " +
              std::to_string(h.cols) + " values of " + std::to_string(h.item_size) + " bytes need " +
              std::to_string(needed) + " bytes, the file has " + std::to_string(size - h.data_offset) + ").\n";
    return r;
  }
  return NpyReader(source, h, name, grid).read();
}

}  // namespace

std::string parse_npy_header(std::string_view bytes, NpyHeader& h) {
  if (!bytes.starts_with(kNpyMagic)) return "not a NumPy .npy file";
  if (bytes.size() < 10) return "the header is cut short";
  const int major = static_cast<unsigned char>(bytes[6]);
  const int minor = static_cast<unsigned char>(bytes[7]);
  if (major < 1 || major > 3) {
    return "NumPy format version " + std::to_string(major) + "." + std::to_string(minor) +
           " is not supported (1, 2 and 3 are)";
  }
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t start = 10, length = b[8] | (b[9] << 8);
  if (major >= 2) {
    if (bytes.size() < 12) return "the header is cut short";
    start = 12;
    length = b[8] | (b[9] << 8) | (static_cast<std::size_t>(b[10]) << 16) |
             (static_cast<std::size_t>(b[11]) << 24);
  }
  if (length > bytes.size() - start) {
    return length > 65536 - start ? "the header is longer than 64 KiB" : "the header is cut short";
  }
  h.data_offset = static_cast<long long>(start + length);

  HeaderText t(bytes.substr(start, length));
  const std::string damaged = "the header is damaged";
  bool have_descr = false, have_order = false, have_shape = false;
  std::vector<long long> shape;
  if (!t.take('{')) return damaged;
  while (!t.take('}')) {
    std::string_view key;
    if (!t.string(key) || !t.take(':')) return damaged;
    if (key == "descr") {
      std::string_view descr;
      if (t.peek('[')) return "a structured array (only plain numbers can be plotted)";
      if (!t.string(descr)) return damaged;
      const std::string wrong = parse_npy_descr(descr, h);
      if (!wrong.empty()) return wrong;
      have_descr = true;
    } else if (key == "fortran_order") {
      if (t.word("True")) {
        h.fortran_order = true;
      } else if (t.word("False")) {
        h.fortran_order = false;
      } else {
        return damaged;
      }
      have_order = true;
    } else if (key == "shape") {
      if (!t.take('(')) return damaged;
      while (!t.take(')')) {
        long long n = 0;
        if (!t.integer(n)) return damaged;
        shape.push_back(n);
        if (!t.take(',') && !t.peek(')')) return damaged;
        if (shape.size() > 64) return damaged;
      }
      have_shape = true;
    } else {
      return damaged;
    }
    if (!t.take(',') && !t.peek('}')) return damaged;
  }
  if (!t.at_end() || !have_descr || !have_order || !have_shape) return damaged;
  if (shape.size() != 2) {
    return "a " + std::to_string(shape.size()) + "-D array (only 2-D arrays can be plotted)";
  }
  h.rows = shape[0];
  h.cols = shape[1];
  // The size in bytes must fit the offsets used to read it, with room to
  // spare for the sums of offsets and lengths.
  constexpr long long kMaxEnd = std::numeric_limits<long long>::max() / 2;
  long long values = 0;
  if (__builtin_mul_overflow(h.rows, h.cols, &values) ||
      __builtin_mul_overflow(values, static_cast<long long>(h.item_size), &h.data_size) ||
      h.data_size > kMaxEnd - h.data_offset)
    return "an array too large to read";
  return {};
}

ReadResult read_npy_source(ByteSource& bytes, const std::string& name, Grid& grid) {
  NpySource source(bytes);
  return read_npy(source, name, grid);
}

ReadResult read_npy_bytes(std::string_view bytes, const std::string& name, Grid& grid) {
  const std::unique_ptr<ByteSource> source = decompressed_source(memory_source(bytes));
  return read_npy_source(*source, name, grid);
}

ReadResult read_npy_file(const std::string& path, Grid& grid) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"Error: Cannot open '" + path + "'.\n", {}, {}};
  ReadResult r;
  {
    const std::unique_ptr<ByteSource> source = decompressed_source(fd_source(fd));
    r = read_npy_source(*source, path, grid);
  }
  ::close(fd);
  return r;
}

}  // namespace surfgram
