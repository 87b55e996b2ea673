/*
 * Prepares the grid's values for plotting and derives the scales and shifts that map columns, rows
 * and values into the scene. apply_log_scale and force_value_range change the matrix in place and
 * set zmin and zmax, which make_plot_space reads, so both belong before it. The log step goes
 * first, because it resets the range and the forced limits are themselves logarithms under logz.
 */
#include "surfgram/plot_space.h"

#include <cmath>
#include <limits>

namespace surfgram {

long apply_log_scale(Grid& grid) {
  long dropped = 0;
  // The empty range a grid starts from, as the reader finds the range.
  grid.clear_range();
  for (int i = 0; i < grid.nrows; ++i) {
    float* row = grid.matrix[i];
    for (int j = 0; j < grid.ncols; ++j) {
      float& v = row[j];
      if (std::isnan(v)) continue;
      // Zero and negatives have no logarithm, so they become NaN and are counted; values that were
      // already NaN are not.
      if (v <= 0) {
        v = std::numeric_limits<float>::quiet_NaN();
        ++dropped;
        continue;
      }
      v = log_of(v);
      grid.widen(v);
    }
  }
  return dropped;
}

void force_value_range(Grid& grid, const PlotSettings& settings) {
  // A range of zero width forces nothing.
  if (!settings.zrange || !(settings.zrange->lo < settings.zrange->hi)) return;
  // The options refuse a range at or below 0 with -logz.
  const GivenRange& r = *settings.zrange;
  // The given limits replace the data's range even where no value reaches them. With 1 to 5, a 7
  // becomes 5 and a 0 becomes 1.
  grid.zmin = settings.logz ? log_of(r.lo) : r.lo;
  grid.zmax = settings.logz ? log_of(r.hi) : r.hi;
  for (int i = 0; i < grid.nrows; ++i) {
    float* row = grid.matrix[i];
    for (int j = 0; j < grid.ncols; ++j) {
      // A NaN fails both tests and stays as it is.
      if (row[j] < grid.zmin) {
        row[j] = grid.zmin;
      } else if (row[j] > grid.zmax) {
        row[j] = grid.zmax;
      }
    }
  }
}

namespace {

// The pointer refers into the grid's axis, so it is valid only while that grid is. Null means
// plain cell numbers are used.
const std::vector<double>* coordinates_shown(const GridAxis& axis, int count, bool range_given,
                                             const PlotSettings& settings) {
  if (!settings.file_axes || range_given || axis.coordinates.size() != static_cast<std::size_t>(count) ||
      count < 2)
    return nullptr;
  return &axis.coordinates;
}

// -1 when the coordinates fall, else +1.
double direction_of(const std::vector<double>* c) { return c != nullptr && c->back() < c->front() ? -1.0 : 1.0; }

// The place of each coordinate between the first (0) and the last (n - 1);
// empty when every place is within 1% of a column of its number.
std::vector<double> places_of(const std::vector<double>* c) {
  std::vector<double> places;
  if (c == nullptr) return places;
  const double first = c->front(), span = c->back() - first;
  const double last_place = static_cast<double>(c->size() - 1);
  bool even = true;
  for (std::size_t j = 0; j < c->size(); ++j) {
    // Coordinates 0, 1, 4 give places 0, 0.5, 2; the middle one is 0.5 from its number, so the
    // list is kept. Falling coordinates also give places from 0 up, as span is negative too.
    places.push_back(((*c)[j] - first) / span * last_place);
    even = even && std::fabs(places.back() - static_cast<double>(j)) <= 0.01;
  }
  if (even) places.clear();
  return places;
}

}  // namespace

const std::vector<double>* column_coordinates(const Grid& grid, const PlotSettings& settings) {
  return coordinates_shown(grid.columns, grid.ncols, settings.xrange.has_value(), settings);
}

const std::vector<double>* row_coordinates(const Grid& grid, const PlotSettings& settings) {
  return coordinates_shown(grid.rows, grid.nrows, settings.yrange.has_value(), settings);
}

PlotSpace make_plot_space(const Grid& grid, const PlotSettings& settings) {
  PlotSpace s;
  s.column_min = 0;
  s.column_max = static_cast<float>(grid.ncols - 1);
  s.row_min = 0;
  s.row_max = static_cast<float>(grid.nrows - 1);

  // With bars each axis is one unit longer: 4 columns span 0 to 4, not 0 to 3.
  if (settings.bar_graph != BarKind::kNone) {
    s.column_max += 1;
    s.row_max += 1;
  }

  const double dx = static_cast<double>(s.column_max) - s.column_min;
  const double dy = static_cast<double>(s.row_max) - s.row_min;
  const double dz = static_cast<double>(grid.zmax) - grid.zmin;
  const std::vector<double>* columns = column_coordinates(grid, settings);
  const std::vector<double>* rows = row_coordinates(grid, settings);
  // The 0.001 keeps the divisor above zero for a single column. Falling coordinates flip the sign
  // here, not in the places.
  s.column_scale = static_cast<float>(direction_of(columns) * settings.xdir * 100.0 / (dx + 0.001));
  s.row_scale = static_cast<float>(direction_of(rows) * settings.ydir * 100.0 / (dy + 0.001));
  s.column_places = places_of(columns);
  s.row_places = places_of(rows);
  s.value_scale = static_cast<float>(settings.zdir * 100.0 / (dz + 0.001));
  s.column_shift = static_cast<float>(dx * -0.5);
  s.row_shift = static_cast<float>(dy * -0.5);
  // This is the negated middle of the value range: zmin 2 and zmax 6 give -4.
  s.value_shift = static_cast<float>(-static_cast<double>(grid.zmin) - dz * 0.5);
  return s;
}

}  // namespace surfgram
