// The axis box, the tick lines and the tick labels of the three axes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "surfgram/scene/axes.h"

namespace surfgram {
namespace {

constexpr std::string_view kBox =
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "\n"
    "\n"
    "<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"50\" y2=\"-50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"-50\" z1=\"-50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"50\" y1=\"-50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"3\"/>\n"
    "<drawline x1=\"-50\" y1=\"50\" z1=\"50\"  x2=\"-50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n"
    "<drawline x1=\"-50\" y1=\"50\" z1=\"-50\"  x2=\"50\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"2\"/>\n";

// The tick line and label templates of each axis; %g, %d and %s stand for
// fields.
struct AxisTemplates {
  char axis;
  const char* first_line;
  const char* second_line;
  const char* label;
};
const AxisTemplates kTemplates[] = {
    {'x',
     "<drawline x1=\"%g\" y1=\"-50\" z1=\"50\"  x2=\"%g\" y2=\"-50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />",
     "<drawline x1=\"%g\" y1=\"-50\" z1=\"-50\"  x2=\"%g\" y2=\"50\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />",
     "<text name=\"x%d\" x=\"%g\" y=\"-52\" z=\"53\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>"},
    {'y',
     "<drawline x1=\"50\" y1=\"-50\" z1=\"%g\"  x2=\"-50\" y2=\"-50\" z2=\"%g\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />",
     "<drawline x1=\"-50\" y1=\"-50\" z1=\"%g\"  x2=\"-50\" y2=\"50\" z2=\"%g\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\" />",
     "<text name=\"y%d\" x=\"52\" y=\"-52\" z=\"%g\" xang=\"0\" yang=\"90\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>"},
    {'z',
     "<drawline x1=\"50\" y1=\"%g\" z1=\"-50\"  x2=\"-50\" y2=\"%g\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>",
     "<drawline x1=\"-50\" y1=\"%g\" z1=\"50\"  x2=\"-50\" y2=\"%g\" z2=\"-50\" t1=\"0\" t2=\"9e9\" r=\"0\" g=\"0\" b=\"0\" thick=\"1\"/>",
     "<text name=\"z%d\" x=\"%g\" y=\"%g\" z=\"%g\" xang=\"0\" yang=\"0\" zang=\"0\" r=\"0\" g=\"0\" b=\"0\" scale=\"0.25\" thickness=\"1\" face=\"camera\">%s</text>"},
};

// Matches line against tmpl; each field runs up to the template's next
// literal character (to the end of the line for a final field).
bool match(std::string_view line, std::string_view tmpl, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t p = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size()) {
      ++i;
      std::size_t end = line.size();
      if (i + 1 < tmpl.size()) {
        end = line.find(tmpl[i + 1], p);
        if (end == std::string_view::npos) return false;
      }
      if (end == p) return false;
      fields->emplace_back(line.substr(p, end - p));
      p = end;
    } else {
      if (p >= line.size() || line[p] != tmpl[i]) return false;
      ++p;
    }
  }
  return p == line.size();
}

struct Tick {
  char axis;
  std::string coord;  // the scene coordinate of both lines
  bool labelled = false;
  std::string name;                   // label name, such as "x4"
  std::vector<std::string> position;  // label position fields
  std::string text;                   // label text
};

// The text after the box as ticks; anything that is not a tick line pair
// with its optional label (preceded by a blank line) fails the test.
std::vector<Tick> parse_ticks(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_TRUE(text.empty() || text.back() == '\n');

  std::vector<Tick> ticks;
  std::vector<std::string> f;
  for (std::size_t i = 0; i < lines.size();) {
    const AxisTemplates* found = nullptr;
    for (const AxisTemplates& t : kTemplates) {
      if (match(lines[i], t.first_line, &f)) {
        found = &t;
        break;
      }
    }
    if (found == nullptr) {
      ADD_FAILURE() << "not a first tick line: " << lines[i];
      return ticks;
    }
    Tick tick;
    tick.axis = found->axis;
    tick.coord = f[0];
    EXPECT_EQ(f[0], f[1]) << lines[i];
    ++i;
    if (i >= lines.size() || !match(lines[i], found->second_line, &f)) {
      ADD_FAILURE() << "missing second tick line after " << lines[i - 1];
      return ticks;
    }
    EXPECT_EQ(f[0], tick.coord);
    EXPECT_EQ(f[1], tick.coord);
    ++i;
    if (i + 1 < lines.size() && lines[i].empty()) {
      if (!match(lines[i + 1], found->label, &f)) {
        ADD_FAILURE() << "not a label: " << lines[i + 1];
        return ticks;
      }
      tick.labelled = true;
      tick.name = std::string(1, found->axis) + f.front();
      tick.text = f.back();
      tick.position.assign(f.begin() + 1, f.end() - 1);
      i += 2;
    }
    ticks.push_back(tick);
  }
  return ticks;
}

struct AxesScene {
  std::string text;
  PlotSpace space;
  std::vector<Tick> x, y, z;  // the ticks of each axis, in file order
};

// Builds a grid of nrows x ncols with value(i, j), computes the plot space
// and writes the axes alone.
template <typename Value>
AxesScene write_axes_of(int nrows, int ncols, Value value, const PlotSettings& settings,
                        const GridAxis& columns = {}, const GridAxis& rows = {}) {
  auto grid = std::make_unique<Grid>();
  grid->nrows = nrows;
  grid->ncols = ncols;
  grid->columns = columns;
  grid->rows = rows;
  for (int i = 0; i < nrows; ++i) {
    for (int j = 0; j < ncols; ++j) {
      const float v = value(i, j);
      grid->matrix[i][j] = v;
      if (v < grid->zmin) grid->zmin = v;
      if (v > grid->zmax) grid->zmax = v;
    }
  }
  AxesScene scene;
  scene.space = make_plot_space(*grid, settings);
  SceneOutput out;
  out.open_memory(&scene.text);
  write_axes(out, *grid, scene.space, settings);
  EXPECT_TRUE(out.commit());

  EXPECT_EQ(std::string_view(scene.text).substr(0, kBox.size()), kBox);
  if (scene.text.size() < kBox.size()) return scene;
  char previous = 'x';
  for (Tick& t : parse_ticks(std::string_view(scene.text).substr(kBox.size()))) {
    // The axes come in the order x, y, z, each whole.
    EXPECT_LE(previous, t.axis);
    previous = t.axis;
    (t.axis == 'x' ? scene.x : t.axis == 'y' ? scene.y : scene.z).push_back(t);
  }
  return scene;
}

// The 11 x 11 example: values i * 10 rising along the rows, 0 .. 100.
float rising(int i, int) { return static_cast<float>(i * 10); }

std::vector<std::string> coords(const std::vector<Tick>& ticks) {
  std::vector<std::string> c;
  for (const Tick& t : ticks) c.push_back(t.coord);
  return c;
}

// Name, text and position of every label, "name text pos..." each.
std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> l;
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    // Labels on the first tick and every second one after it.
    EXPECT_EQ(ticks[k].labelled, k % 2 == 0) << "tick " << k;
    if (!ticks[k].labelled) continue;
    std::string s = ticks[k].name + " " + ticks[k].text;
    for (const std::string& p : ticks[k].position) s += " " + p;
    l.push_back(s);
  }
  return l;
}

const std::vector<std::string> kDefaultX = {"-49.995", "-39.996", "-29.997", "-19.998", "-9.999", "0",
                                            "9.999",   "19.998",  "29.997",  "39.996",  "49.995"};
const std::vector<std::string> kDefaultZ = {"49.995", "39.996",  "29.997",  "19.998",  "9.999",  "-0",
                                            "-9.999", "-19.998", "-29.997", "-39.996", "-49.995"};
const std::vector<std::string> kDefaultY = {"-49.9995", "-39.9996", "-29.9997", "-19.9998", "-9.9999", "0",
                                            "9.9999",   "19.9998",  "29.9997",  "39.9996",  "49.9995"};

TEST(Axes, ElevenByElevenExample) {
  const AxesScene s = write_axes_of(11, 11, rising, PlotSettings{});
  EXPECT_EQ(coords(s.x), kDefaultX);
  EXPECT_EQ(coords(s.y), kDefaultZ);
  EXPECT_EQ(coords(s.z), kDefaultY);
  EXPECT_EQ(labels(s.x), (std::vector<std::string>{"x0 0 -49.795", "x2 2 -30.397", "x4 4 -10.999", "x6 6 8.399",
                                                   "x8 8 27.797", "x10 10 45.895"}));
  EXPECT_EQ(labels(s.y), (std::vector<std::string>{"y0 0 49.795", "y2 2 30.397", "y4 4 10.999", "y6 6 -8.399",
                                                   "y8 8 -27.797", "y10 10 -45.895"}));
  EXPECT_EQ(labels(s.z), (std::vector<std::string>{"z0 0 -52.8 -48.4995 52.8", "z2 20 -54.1 -29.0997 54.1",
                                                   "z4 40 -54.1 -9.6999 54.1", "z6 60 -54.1 9.6999 54.1",
                                                   "z8 80 -54.1 29.0997 54.1", "z10 100 -55.4 48.4995 55.4"}));
}

TEST(Axes, BoxIsTheSameWhateverTheDataAndOptions) {
  PlotSettings bars;
  bars.bar_graph = BarKind::kBoxes;
  bars.xdir = -1;
  bars.ydir = 1;
  bars.zdir = -1;
  bars.xrange = GivenRange{-7, 3};
  write_axes_of(
      3, 5, [](int i, int j) { return static_cast<float>(i - j) * 0.37f; }, bars);
  write_axes_of(
      2, 2, [](int, int) { return 1.0f; }, PlotSettings{});
}

TEST(Axes, LastTickLostToSinglePrecisionSums) {
  // Ten steps of 0.1f add up to just above 1: ten ticks, none at 1. The
  // lines stand where the default ticks 0 .. 9 stand.
  PlotSettings settings;
  settings.xrange = GivenRange{0, 1};
  const AxesScene s = write_axes_of(11, 11, rising, settings);
  EXPECT_EQ(coords(s.x), std::vector<std::string>(kDefaultX.begin(), kDefaultX.end() - 1));
  EXPECT_EQ(labels(s.x), (std::vector<std::string>{"x0 0 -49.795", "x2 0.2 -32.997", "x4 0.4 -13.599",
                                                   "x6 0.6 5.799", "x8 0.8 25.197"}));
  EXPECT_EQ(coords(s.y), kDefaultZ);  // the y axis is not affected
}

TEST(Axes, GivenRangeIsStretchedOverTheMatrixExtent) {
  // 100 .. 200 over 10 columns: u = (t - 100) / 10, labels show t, the
  // correction term uses u.
  PlotSettings settings;
  settings.yrange = GivenRange{100, 200};
  settings.xrange = GivenRange{100, 200};
  const AxesScene s = write_axes_of(11, 11, rising, settings);
  EXPECT_EQ(coords(s.x), kDefaultX);
  EXPECT_EQ(labels(s.x), (std::vector<std::string>{"x0 100 -52.395", "x2 120 -32.997", "x4 140 -13.599",
                                                   "x6 160 5.799", "x8 180 25.197", "x10 200 44.595"}));
  EXPECT_EQ(coords(s.y), kDefaultZ);
  EXPECT_EQ(labels(s.y).front(), "y0 100 52.395");
}

TEST(Axes, IntervalCountFollowsTheGrid) {
  struct Case {
    const char* what;
    int nrows, ncols;
    BarKind bar_graph;
    std::optional<GivenRange> range;  // for both the x and the y axis
    std::size_t ticks;
  };
  const Case cases[] = {
      // n = 4: step 0.5 over 0 .. 3 (n = 10 would give 0.2).
      {"4 columns", 4, 4, BarKind::kNone, std::nullopt, 7},
      // Bars widen the extent to 4: n = 5, step 1 (n = 10 would give 0.5).
      {"4 columns with bars", 4, 4, BarKind::kBoxes, std::nullopt, 5},
      // xmax 9 is below 10: n = 10.
      {"10 columns", 10, 10, BarKind::kNone, std::nullopt, 10},
      {"11 columns", 11, 11, BarKind::kNone, std::nullopt, 11},
      // A given range always aims at 10 intervals: step 2 (n = 4 gives 5).
      {"4 columns, range 0 .. 30", 4, 4, BarKind::kNone, GivenRange{0, 30}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlotSettings settings;
    settings.bar_graph = c.bar_graph;
    settings.xrange = settings.yrange = c.range;
    const AxesScene s = write_axes_of(c.nrows, c.ncols, rising, settings);
    EXPECT_EQ(s.x.size(), c.ticks);
    EXPECT_EQ(s.y.size(), c.ticks);
  }
}

TEST(Axes, ZeroWidthRangesGetOneTick) {
  // Equal given pairs: one tick at the lower end of the matrix extent,
  // labelled with the value.
  PlotSettings settings;
  settings.xrange = GivenRange{3, 3};
  settings.yrange = GivenRange{-2.5f, -2.5f};
  const AxesScene given = write_axes_of(11, 11, rising, settings);
  EXPECT_EQ(coords(given.x), std::vector<std::string>{"-49.995"});
  EXPECT_EQ(labels(given.x), std::vector<std::string>{"x0 3 -49.795"});
  EXPECT_EQ(coords(given.y), std::vector<std::string>{"49.995"});
  EXPECT_EQ(labels(given.y), std::vector<std::string>{"y0 -2.5 53.695"});
  EXPECT_EQ(given.z.size(), 11u);

  // All values equal: one value tick in the middle of the cube; the
  // fraction term of the label is 0.
  const AxesScene flat = write_axes_of(
      3, 3, [](int, int) { return 7.0f; }, PlotSettings{});
  EXPECT_EQ(coords(flat.z), std::vector<std::string>{"0"});
  EXPECT_EQ(labels(flat.z), std::vector<std::string>{"z0 7 -52.8 1.5 52.8"});
  EXPECT_EQ(flat.x.size(), 5u);  // n = 3: 0 .. 2 in steps of 0.5
}

TEST(Axes, StepTooSmallForTheRunningValueEndsTheAxis) {
  // 1e7 .. 1e7 + 1: a step of 0.1 no longer changes the running value.
  const AxesScene s = write_axes_of(
      2, 2, [](int i, int) { return i == 0 ? 1e7f : 1e7f + 1; }, PlotSettings{});
  EXPECT_EQ(coords(s.z), std::vector<std::string>{"0"});
  ASSERT_EQ(s.z.size(), 1u);
  EXPECT_EQ(s.z[0].text, "1e+07");
}

TEST(Axes, RangesWithoutUsableEndsGetNoTicks) {
  // A value range above its upper end (a grid of missing values keeps the
  // start values of the range) and a given range with a NaN end.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PlotSettings settings;
  settings.xrange = GivenRange{nan, 5};
  const AxesScene s = write_axes_of(
      11, 11, [nan](int, int) { return nan; }, settings);
  EXPECT_TRUE(s.x.empty());
  EXPECT_EQ(coords(s.y), kDefaultZ);
  EXPECT_TRUE(s.z.empty());
}

}  // namespace
}  // namespace surfgram

namespace surfgram {
namespace {

// The texts of the labelled ticks.
std::vector<std::string> texts(const std::vector<Tick>& ticks) {
  std::vector<std::string> t;
  for (const Tick& tick : ticks)
    if (tick.labelled) t.push_back(tick.text);
  return t;
}

std::vector<double> from_to(double first, double last, int n) {
  std::vector<double> c;
  for (int k = 0; k < n; ++k) c.push_back(first + (last - first) * k / (n - 1));
  return c;
}

// The coordinates and labels a file gives the axes, on an 11 x 11 grid.
TEST(Axes, FileCoordinatesAndLabels) {
  const std::vector<std::string> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov"};
  PlotSettings xrange, nocoords;
  xrange.xrange = GivenRange{0, 10};
  nocoords.file_axes = false;
  struct Case {
    const char* name;
    GridAxis columns, rows;
    PlotSettings settings;
    std::vector<std::string> x_coords, x_texts, y_coords, y_texts;
  };
  const std::vector<std::string> numbers = {"0", "2", "4", "6", "8", "10"};
  const std::vector<std::string> y_default = {"49.995", "39.996",  "29.997",  "19.998",  "9.999",  "-0",
                                              "-9.999", "-19.998", "-29.997", "-39.996", "-49.995"};
  std::vector<std::string> y_turned = y_default;
  y_turned[5] = "0";
  const Case cases[] = {
      // Evenly spaced: the ticks stand where the cell numbers' do.
      {"rising coordinates",
       {"", from_to(2000, 2010, 11), {}},
       {},
       {},
       kDefaultX,
       {"2000", "2002", "2004", "2006", "2008", "2010"},
       y_default,
       numbers},
      // Falling: the axis turns round, so the lowest stands in front as 0
      // does by default.
      {"falling coordinates", {}, {"", from_to(10, 0, 11), {}}, {}, kDefaultX, numbers, y_turned, numbers},
      // Uneven: the axis is linear in the coordinate.
      // Uneven: the axis is linear in the coordinate (the cells stand at
      // their places, PlotSpace.CoordinatesPlaceTheCells).
      {"uneven coordinates",
       {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20}, {}},
       {},
       {},
       kDefaultX,
       {"0", "4", "8", "12", "16", "20"},
       y_default,
       numbers},
      {"labels on every tick that has room", {"", {}, months}, {}, {}, kDefaultX, months, y_default, numbers},
      {"-xrange wins", {"", from_to(2000, 2010, 11), {}}, {}, xrange, kDefaultX, numbers, y_default, numbers},
      {"-nocoords",
       {"", {}, months},
       {"", from_to(10, 0, 11), {}},
       nocoords,
       kDefaultX,
       numbers,
       y_default,
       numbers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AxesScene s = write_axes_of(11, 11, rising, c.settings, c.columns, c.rows);
    EXPECT_EQ(coords(s.x), c.x_coords);
    EXPECT_EQ(texts(s.x), c.x_texts);
    EXPECT_EQ(coords(s.y), c.y_coords);
    EXPECT_EQ(texts(s.y), c.y_texts);
  }

  // Far from 0 by small steps, the labels show no rounding of the running
  // sum.
  const AxesScene lon =
      write_axes_of(11, 11, rising, PlotSettings{}, GridAxis{"", from_to(-84.4, -84.08, 11), {}});
  EXPECT_EQ(texts(lon.x), (std::vector<std::string>{"-84.4", "-84.36", "-84.32", "-84.28", "-84.24", "-84.2",
                                                    "-84.16", "-84.12", "-84.08"}));

  // Long labels are thinned to every second, fifth, tenth ... column.
  std::vector<std::string> sites;
  for (int j = 0; j < 11; ++j) sites.push_back("station " + std::to_string(j));
  const AxesScene s = write_axes_of(11, 11, rising, PlotSettings{}, GridAxis{"", {}, sites});
  EXPECT_EQ(texts(s.x), (std::vector<std::string>{"station 0", "station 5", "station 10"}));
}

}  // namespace
}  // namespace surfgram
