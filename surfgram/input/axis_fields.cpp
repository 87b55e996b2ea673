/*
 * Fields go in one at a time through add(), which narrows a set of flags and gathers for each
 * block its first label and the mean of its numbers. fill() then closes a shorter last block and
 * moves the means or the labels out, so it belongs once, after the last add().
 */
#include "surfgram/input/axis_fields.h"

#include <cmath>

#include "common/number_format.h"
#include "common/number_read.h"

namespace surfgram {

namespace {

std::string g(double v) {
  char text[kMaxNumberChars];
  return std::string(text, format_g(text, v));
}

}  // namespace

std::string label_text(std::string_view s) {
  constexpr std::size_t kMaxLabel = 24;
  std::string out;
  // A text of 30 bytes keeps its first 21 and gains the three dots, 24 in all.
  for (char c : s.substr(0, s.size() > kMaxLabel ? kMaxLabel - 3 : kMaxLabel))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (s.size() > kMaxLabel) out += "...";
  return out;
}

void AxisFields::add(std::string_view text) {
  double v = 0;
  const bool number = !text.empty() && parse_whole_double(text, v) && std::isfinite(v);
  if (count_ == 0) first_text_ = label_text(text);
  last_text_ = label_text(text);
  if (!number) {
    numeric_ = false;
  } else if (numeric_) {
    if (count_ > 0) {
      const double step = v - last_;
      rising_ = rising_ && step > 0;
      falling_ = falling_ && step < 0;
      if (count_ == 1) {
        step_ = step;
      } else {
        // The tolerance scales with the first step: after a step of 10, one of 10.0005 still
        // counts as even, one of 10.002 does not.
        even_ = even_ && std::fabs(step - step_) <= 1e-4 * std::fabs(step_);
      }
    } else {
      first_ = v;
    }
    counting_ = counting_ && v == static_cast<double>(count_);
    last_ = v;
    sum_ += v;
  }
  ++count_;
  if (block_ <= 0) return;
  // Labels are kept for numbers too, since a later field that is no number turns the whole axis to
  // labels.
  if (in_block_ == 0) labels_.push_back(label_text(text));
  if (++in_block_ == block_) end_block();
}

void AxisFields::end_block() {
  if (numeric_) means_.push_back(sum_ / static_cast<double>(in_block_));
  in_block_ = 0;
  sum_ = 0;
}

void AxisFields::fill(GridAxis& axis) {
  if (in_block_ > 0) end_block();
  if (counting()) return;
  if (monotonic()) {
    axis.coordinates = std::move(means_);
  } else {
    axis.labels = std::move(labels_);
  }
}

std::string AxisFields::described(char axis_letter) const {
  std::string s(1, axis_letter);
  if (counting()) return "cell numbers";
  if (monotonic()) return s + " coordinates " + g(first_) + " to " + g(last_);
  return s + " labels " + first_text_ + " to " + last_text_;
}

}  // namespace surfgram
