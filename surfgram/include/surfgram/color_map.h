// The height colours: where a value stands in its range, and its colour in
// the rainbow map or one of the tabled maps; the notes the rainbow map gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "surfgram/plot_settings.h"

namespace surfgram {

// A value the colour map placed below its range, where the stored blue
// came out above 1: what the run reports about it.
struct ColorNote {
  float value;
  double fraction;  // the value's position in the range
  float blue;
};

// Where a value stands in the range, as every height colour takes it:
// (value - lower) / (upper - lower) in double, 0.5 when the bounds are equal.
double height_fraction(float value, float lower, float upper);

// The rainbow map at fraction f: blue at 0 through green and red to white at
// 1 and above; below 0 the low band's formulas go on.
void rainbow_color(double f, float& red, float& green, float& blue);

// The height colour map: the rainbow colour of the value's fraction. Returns
// a note when the stored blue exceeds 1.
std::optional<ColorNote> color_rainbow(float value, float lower, float upper, float& red, float& green,
                                       float& blue);

// The colour of fraction f in a map. The rainbow map is rainbow_colour; the
// others limit f to 0 .. 1 and interpolate linearly between the two entries
// of their 256-entry table around f x 255 (gray is f itself), each channel
// rounded to float. A NaN f gives NaN channels.
void map_color(ColorMap map, double f, float& red, float& green, float& blue);

// The height colour of a value in the range, in the chosen map; only the
// rainbow map gives notes.
inline std::optional<ColorNote> height_color(ColorMap map, float value, float lower, float upper, float& red,
                                             float& green, float& blue) {
  if (map == ColorMap::kRainbow) return color_rainbow(value, lower, upper, red, green, blue);
  map_color(map, height_fraction(value, lower, upper), red, green, blue);
  return std::nullopt;
}

// The names of every colour map, in the order of help and messages; the
// first is the default.
std::vector<std::string_view> color_map_list();

// The map that -colormap NAME names (exact match), or none.
std::optional<ColorMap> color_map_named(std::string_view name);

// The names, for a message: "rainbow, viridis, ... gray or coolwarm"; with
// mark_default, "rainbow (default), viridis, ...".
std::string color_map_names(bool mark_default = false);

// The line a run prints for a note: "value=%g, x=%g, b=%g\n" of the value,
// the fraction and the blue.
std::string color_note_line(const ColorNote& note);

}  // namespace surfgram
