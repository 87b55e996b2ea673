// The coordinates or names of one axis of a table, one field at a time: the
// fields of a header row (the columns) or the first field of every row (the
// rows), averaged in the blocks the values are averaged in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "surfgram/grid.h"

namespace surfgram {

class AxisFields {
 public:
  // block: how many fields make one cell of the reduced grid (1 when the
  // grid is not reduced); 0 keeps only what the fields are like, for a
  // line that may be no header at all.
  explicit AxisFields(long long block = 1) : block_(block) {}

  // The next field's text, trimmed and unquoted.
  void add(std::string_view text);

  long long count() const { return count_; }
  // Every field a number, and strictly rising or strictly falling.
  bool numeric() const { return numeric_; }
  bool monotonic() const { return numeric_ && count_ >= 2 && (rising_ || falling_); }
  // Exactly 0, 1, 2, ...: the cell numbers the axis shows anyway.
  bool counting() const { return numeric_ && counting_; }
  // Every step within 0.01% of the first (at least three fields).
  bool evenly_stepped() const { return monotonic() && count_ >= 3 && even_; }
  double step() const { return step_; }
  double first() const { return first_; }
  double last() const { return last_; }
  const std::string& first_text() const { return first_text_; }
  const std::string& last_text() const { return last_text_; }

  // Fills axis: coordinates when the fields are monotonic numbers, else
  // labels; nothing when they count 0, 1, 2, ... The name is left alone.
  void fill(GridAxis& axis);

  // What the fields were taken as, for a note: "x coordinates -84.4 to -84.1"
  // or "y labels Jan to Dec" (axis_letter 'x' or 'y').
  std::string described(char axis_letter) const;

 private:
  void end_block();

  long long block_;
  long long count_ = 0;
  bool numeric_ = true;
  bool rising_ = true, falling_ = true, counting_ = true, even_ = true;
  double first_ = 0, last_ = 0, step_ = 0;
  std::string first_text_, last_text_;
  // The block under way.
  long long in_block_ = 0;
  double sum_ = 0;
  std::vector<double> means_;
  std::vector<std::string> labels_;
};

// A field's text as a tick label: control bytes shown as '?', at most 24
// bytes (longer ones cut, with "...").
std::string label_text(std::string_view s);

}  // namespace surfgram
