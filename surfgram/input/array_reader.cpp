#include "surfgram/array_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "surfgram/input/block_mean.h"
#include "surfgram/input/npy_reader.h"
#include "surfgram/input/npy_values.h"

namespace surfgram {

namespace {

class ArrayReader {
 public:
  ArrayReader(const ArrayValues& a, const NpyHeader& h, const std::string& name, Grid& grid)
      : a_(a), h_(h), name_(name), grid_(grid), shape_(block_shape(a.rows, a.cols)) {}

  ReadResult read() {
    ReadResult r;
    if (a_.rows < 2 || a_.cols < 2) {
      // No plot can come of it, and the run refuses it by its counts alone.
      for (int i = 0; i < shape_.out_rows; ++i)
        std::fill_n(grid_.matrix[i], shape_.out_cols, std::numeric_limits<float>::quiet_NaN());
    } else if (!(shape_.reduced() ? averaged() : direct())) {
      r.error = error_;
      return r;
    }
    set_read_counts(shape_, grid_, r);
    return r;
  }

 private:
  // Row i's values converted into out, its masked values made missing.
  template <class Out>
  void row_values(long long i, Out* out) {
    const auto* row = static_cast<const unsigned char*>(a_.data) + i * a_.row_step;
    const auto size = static_cast<std::size_t>(h_.item_size);
    const auto n = static_cast<std::size_t>(a_.cols);
    if (a_.col_step == h_.item_size) {
      decode(h_, row, out, n);
    } else {
      // A row whose values are not side by side is gathered first, so that
      // the conversion runs over contiguous values as it does for a file.
      raw_.resize(n * size);
      for (std::size_t j = 0; j < n; ++j)
        std::memcpy(raw_.data() + j * size, row + static_cast<long long>(j) * a_.col_step, size);
      decode(h_, raw_.data(), out, n);
    }
    if (a_.mask == nullptr) return;
    const auto* mask = static_cast<const unsigned char*>(a_.mask) + i * a_.mask_row_step;
    for (std::size_t j = 0; j < n; ++j)
      if (mask[static_cast<long long>(j) * a_.mask_col_step] != 0) out[j] = std::numeric_limits<Out>::quiet_NaN();
  }

  template <class T>
  bool check(T& v, long long i, long long j) {
    if (hold_value(v)) return true;
    error_ = unheld_value_error(name_, i, j);
    return false;
  }

  bool direct() {
    for (long long i = 0; i < a_.rows; ++i) {
      float* row = grid_.matrix[i];
      row_values(i, row);
      for (long long j = 0; j < a_.cols; ++j) {
        if (!check(row[j], i, j)) return false;
        grid_.widen(row[j]);
      }
    }
    return true;
  }

  // Row by row, each row left to right: the order of the block sums of an
  // .npy file in either order.
  bool averaged() {
    BlockMean mean(shape_, grid_);
    std::vector<double> values(static_cast<std::size_t>(a_.cols));
    for (long long i = 0; i < a_.rows; ++i) {
      row_values(i, values.data());
      for (long long j = 0; j < a_.cols; ++j) {
        double& v = values[static_cast<std::size_t>(j)];
        if (!check(v, i, j)) return false;
        mean.add(v);
      }
      mean.end_row();
    }
    mean.finish();
    return true;
  }

  const ArrayValues& a_;
  const NpyHeader& h_;
  const std::string& name_;
  Grid& grid_;
  const BlockShape shape_;
  std::vector<unsigned char> raw_;
  std::string error_;
};

}  // namespace

ReadResult read_array(const ArrayValues& array, const std::string& name, Grid& grid) {
  const std::string cannot = "Error: Cannot read '" + name + "': ";
  if (array.dimensions != 2) {
    return {cannot + "a " + std::to_string(array.dimensions) + "-D array (only 2-D arrays can be plotted).\n",
            {},
            {}};
  }
  NpyHeader h;
  const std::string wrong = parse_npy_descr(array.type, h);
  if (!wrong.empty()) return {cannot + wrong + ".\n", {}, {}};
  return ArrayReader(array, h, name, grid).read();
}

}  // namespace surfgram
