#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "surfgram/color_map.h"
#include "surfgram/scene/color_map_tables.h"

namespace surfgram {

namespace {

// Slope of the colour ramps: the float nearest 1 / 0.45. Kept in single
// precision on purpose; it is widened to double in every product.
constexpr float kSlope = 2.2222223f;

// How a map turns a fraction into a colour.
enum class Rule { kRainbow, kGray, kTable };

struct MapEntry {
  std::string_view name;  // what -colormap takes
  Rule rule;
  const ColorTable* table;  // for Rule::kTable
};

// The colour maps, one entry each, in the order of their names in help and
// messages; the first is the default. Adding a map is one entry here, its
// table in color_map_tables.cpp (scripts/make-color-tables.py) and its test.
constexpr MapEntry kMaps[] = {
    {"rainbow", Rule::kRainbow, nullptr},
    {"viridis", Rule::kTable, &kViridisTable},
    {"cividis", Rule::kTable, &kCividisTable},
    {"magma", Rule::kTable, &kMagmaTable},
    {"inferno", Rule::kTable, &kInfernoTable},
    {"plasma", Rule::kTable, &kPlasmaTable},
    {"gray", Rule::kGray, nullptr},
    {"coolwarm", Rule::kTable, &kCoolwarmTable},
};

const MapEntry& entry_of(ColorMap map) {
  const auto k = static_cast<std::size_t>(map);
  return kMaps[k < std::size(kMaps) ? k : 0];
}

}  // namespace

std::vector<std::string_view> color_map_list() {
  std::vector<std::string_view> names;
  for (const MapEntry& e : kMaps) names.push_back(e.name);
  return names;
}

std::optional<ColorMap> color_map_named(std::string_view name) {
  for (std::size_t k = 0; k < std::size(kMaps); ++k) {
    if (kMaps[k].name == name) return static_cast<ColorMap>(k);
  }
  return std::nullopt;
}

std::string color_map_names(bool mark_default) {
  std::string list;
  for (std::size_t k = 0; k < std::size(kMaps); ++k) {
    if (k > 0) list += k + 1 == std::size(kMaps) ? " or " : ", ";
    list += kMaps[k].name;
    if (k == 0 && mark_default) list += " (default)";
  }
  return list;
}

double height_fraction(float value, float lower, float upper) {
  // A range of zero width has no position; its middle keeps every colour
  // inside 0 .. 1.
  return upper == lower ? 0.5 : (static_cast<double>(value) - lower) / (static_cast<double>(upper) - lower);
}

void rainbow_color(double f, float& red, float& green, float& blue) {
  // The band limits are double constants: a float just below 0.45 must land
  // in the low band. A NaN fraction fails both tests and takes the top band.
  if (f < 0.45) {
    red = 0;
    green = static_cast<float>(f * kSlope);
    blue = static_cast<float>((0.45 - f) * kSlope);
  } else if (f < 0.9) {
    red = static_cast<float>((f - 0.45) * kSlope);
    green = static_cast<float>((0.9 - f) * kSlope);
    blue = 0;
  } else {
    const double top = f > 1 ? 1.0 : f;
    red = 1;
    green = blue = static_cast<float>((top - 0.9) / 0.1);
  }
}

std::optional<ColorNote> color_rainbow(float value, float lower, float upper, float& red, float& green,
                                       float& blue) {
  // Position of the value in the range, never rounded to float.
  const double f = height_fraction(value, lower, upper);
  rainbow_color(f, red, green, blue);
  // Only a value below the range gets here: the stored blue, not the double
  // product, is tested, so the lower bound itself (blue 1 once rounded) stays
  // quiet.
  if (blue > 1) return ColorNote{value, f, blue};
  return std::nullopt;
}

void map_color(ColorMap map, double f, float& red, float& green, float& blue) {
  const MapEntry& e = entry_of(map);
  if (e.rule == Rule::kRainbow) {
    rainbow_color(f, red, green, blue);
    return;
  }
  // A missing value (NaN) has no colour either.
  if (std::isnan(f)) {
    red = green = blue = std::numeric_limits<float>::quiet_NaN();
    return;
  }
  const double c = f < 0 ? 0.0 : f > 1 ? 1.0 : f;
  if (e.rule == Rule::kGray) {
    red = green = blue = static_cast<float>(c);
    return;
  }
  const ColorTable* table = e.table;
  // The two entries around c x 255; at the top the last pair, with all of
  // its upper entry (which a + (b - a) x 1 gives exactly).
  const double x = c * 255;
  const int i = x >= 255 ? 254 : static_cast<int>(x);
  const double w = x - i;
  const auto& a = (*table)[static_cast<std::size_t>(i)];
  const auto& b = (*table)[static_cast<std::size_t>(i) + 1];
  red = static_cast<float>(a[0] + (static_cast<double>(b[0]) - a[0]) * w);
  green = static_cast<float>(a[1] + (static_cast<double>(b[1]) - a[1]) * w);
  blue = static_cast<float>(a[2] + (static_cast<double>(b[2]) - a[2]) * w);
}

std::string color_note_line(const ColorNote& note) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "value=%g, x=%g, b=%g\n", static_cast<double>(note.value),
                              note.fraction, static_cast<double>(note.blue));
  return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace surfgram
