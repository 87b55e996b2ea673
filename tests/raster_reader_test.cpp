// Rasters through GDAL, on small rasters the tests make with GDAL itself:
// each read as the same values written to a CSV file are read, to the same
// scene byte for byte; the band, variable and slice chosen; no-data, masks,
// scale and offset; and the errors, one line each.
#include "surfgram/input/raster_reader.h"

#include <gdal.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "surfgram/input_reader.h"
#include "tests/run_binary.h"

namespace surfgram {
namespace {

using namespace surfgram::testing;

// Exact as a float, so a cell set to it equals the band's declared no-data value. pattern() stays
// well above it: its lowest value here, in the 2003 x 1001 raster, is 100 - 3 * 1000 = -2900.
constexpr double kNoData = -9999;

// Values of a rows x cols band: distinct, some negative, some fractional.
std::vector<float> pattern(int rows, int cols, int band = 1) {
  std::vector<float> v(static_cast<std::size_t>(rows * cols));
  // Row by row, as GDALRasterIO and csv() take the values. Band 1, row 1, column 2 gives 100 +
  // 7.25 - 6 = 101.25; every value is a multiple of 0.25 and exact as a float at these sizes.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) v[static_cast<std::size_t>(i * cols + j)] = band * 100.0f + i * 7.25f - j * 3;
  return v;
}

// Pixel centres of an axis: first + step * k for k = 0, 1, ...
struct Centres {
  // A step of 0 stands for no coordinates: csv() then writes the values alone.
  double first = 0, step = 0;
};

// 17 significant digits bring any double back exactly, so a coordinate loses nothing on its way
// through the CSV text. The longest such text is 24 characters, within the 32 of the buffer.
std::string number17(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The CSV of a grid of values, a missing value as an empty field; with
// coordinates, a header row of the x coordinates and a first column of the
// y coordinates, as a table of them is written.
std::string csv(const std::vector<float>& v, int rows, int cols, const Centres& x = {}, const Centres& y = {}) {
  // The x step decides for both axes, so y is given whenever x is.
  const bool coordinates = x.step != 0;
  std::string s;
  if (coordinates) {
    // The comma comes before each coordinate, which leaves the first header field empty, above the
    // column of y values: ",500015,500045,..." for kEast.
    for (int j = 0; j < cols; ++j) s.append(",").append(number17(x.first + x.step * j));
    s += '\n';
  }
  for (int i = 0; i < rows; ++i) {
    if (coordinates) s += number17(y.first + y.step * i) + ",";
    for (int j = 0; j < cols; ++j) {
      const float value = v[static_cast<std::size_t>(i * cols + j)];
      if (j > 0) s += ',';
      // A NaN writes nothing between its commas: 1, NaN, 3 becomes "1,,3". Other values get 9
      // significant digits, enough to bring back the same float.
      if (!std::isnan(value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        s += text;
      }
    }
    s += '\n';
  }
  return s;
}

// The centres of write_raster's geotransform.
constexpr Centres kEast{500015, 30}, kNorth{4199985, -30};

// One band as write_raster stores it: values row by row, unchanged by the fields below, which only
// become the band's metadata.
struct Band {
  std::vector<float> values;
  // Declares kNoData as the band's no-data value; the caller puts kNoData into the cells that are
  // to be holes.
  bool nodata = false;
  // The value a reader should give is stored * scale + offset; 1 and 0 leave it as stored.
  double scale = 1, offset = 0;
};

// A GeoTIFF (or, through a copy, another format) of float32 bands, north up.
void write_raster(const std::string& path, int rows, int cols, const std::vector<Band>& bands,
                  const char* format = "GTiff", const std::function<void(GDALDatasetH)>& also = {}) {
  // Drivers can be looked up by name only once registered; calling this again for each file does
  // no harm.
  GDALAllRegister();
  GDALDriverH mem = GDALGetDriverByName("MEM");
  // The raster is built in memory and then copied, because some formats, the ESRI ASCII grid among
  // them, can only be written as a copy of a finished dataset.
  GDALDatasetH ds = GDALCreate(mem, "", cols, rows, static_cast<int>(bands.size()), GDT_Float32, nullptr);
  // The origin is the outer corner of the first pixel, while kEast and kNorth are centres, half a
  // pixel in: 500000 + 15 = 500015 and 4200000 - 15 = 4199985.
  double transform[6] = {500000, 30, 0, 4200000, 0, -30};
  GDALSetGeoTransform(ds, transform);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(ds, static_cast<int>(b + 1));
    // A copy, since GDALRasterIO takes a pointer to non-const data for reading and writing alike.
    std::vector<float> v = bands[b].values;
    // An ASSERT that fails returns from this function only, which must therefore return void; the
    // calling test goes on.
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, cols, rows, v.data(), cols, rows, GDT_Float32, 0, 0), CE_None);
    if (bands[b].nodata) GDALSetRasterNoDataValue(band, kNoData);
    GDALSetRasterScale(band, bands[b].scale);
    GDALSetRasterOffset(band, bands[b].offset);
  }
  // Runs after the bands are filled and before the copy, so a mask, coordinate system, name or new
  // geotransform set here reaches the file, and a geotransform set here replaces the one above.
  if (also) also(ds);
  GDALDatasetH out =
      GDALCreateCopy(GDALGetDriverByName(format), path.c_str(), ds, FALSE, nullptr, nullptr, nullptr);
  ASSERT_NE(out, nullptr) << path;
  // Closing writes out what GDAL still buffers; before it the file may be incomplete for the
  // program that reads it next.
  GDALClose(out);
  GDALClose(ds);
}

// A NetCDF file: temp(time, lat, lon), or temp(time, level, lat, lon) with
// levels, with lat rising (as most climate files have it), and pr(lat, lon).
// Slice k (from 0, time slowest) holds pattern(rows, cols, k + 1), its rows
// north first, that is, stored south first.
// With a latitude step, lat rises by it; else unevenly, by 0.5, 1, 1.5, ...
void write_netcdf(const std::string& path, int times, int rows, int cols, int levels = 0, double lat_step = 0.5) {
  GDALAllRegister();
  auto* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  // Declared before the group and the arrays, so it is destroyed after them; its destruction
  // closes the file, which is complete once this function returns.
  std::unique_ptr<GDALDataset> ds(driver->CreateMultiDimensional(path.c_str(), nullptr, nullptr));
  ASSERT_TRUE(ds);
  auto root = ds->GetRootGroup();
  const auto f64 = GDALExtendedDataType::Create(GDT_Float64);
  const auto f32 = GDALExtendedDataType::Create(GDT_Float32);
  // Filled by axis() in call order, which becomes the order of temp's dimensions, slowest first.
  std::vector<std::shared_ptr<GDALDimension>> dims;
  // Makes a dimension and a one-dimensional variable of the same name, the NetCDF convention for a
  // coordinate variable. A step of 0 asks for the uneven spacing.
  auto axis = [&](const char* name, int size, const char* units, double first, double step) {
    auto dim = root->CreateDimension(name, "", "", static_cast<GUInt64>(size));
    auto a = root->CreateMDArray(name, {dim}, f64);
    std::vector<double> v(dim->GetSize());
    // The uneven offsets are 0.25 * k * (k + 1) = 0, 0.5, 1.5, 3, so from 40 the latitudes are 40,
    // 40.5, 41.5, 43.
    for (std::size_t k = 0; k < v.size(); ++k)
      v[k] = step != 0 ? first + step * static_cast<double>(k) : first + 0.25 * static_cast<double>(k * (k + 1));
    const GUInt64 start = 0;
    const std::size_t count = v.size();
    a->Write(&start, &count, nullptr, nullptr, f64, v.data());
    a->CreateAttribute("units", {}, GDALExtendedDataType::CreateString())->Write(units);
    dims.push_back(dim);
  };
  // 30 hours apart, so the second time is 2000-01-02 06:00 and the notes must show a time of day
  // as well as a date.
  axis("time", times, "hours since 2000-01-01 00:00:00", 0, 30);
  if (levels > 0) axis("level", levels, "hPa", 1000, -150);
  axis("lat", rows, "degrees_north", 40, lat_step);
  axis("lon", cols, "degrees_east", -3, 0.5);
  auto temp = root->CreateMDArray("temp", dims, f32);
  // Without levels each time is one slice. With 3 times and 2 levels there are 6, and slice 4 (k =
  // 3) is the second time at the second level: 30 hours, 850 hPa.
  const int slices = times * std::max(levels, 1);
  std::vector<float> stored;
  for (int k = 0; k < slices; ++k) {
    const std::vector<float> p = pattern(rows, cols, k + 1);
    // Copies the rows last to first: the north row, row 0 of the pattern, is stored last, at the
    // highest latitude.
    for (int i = rows - 1; i >= 0; --i)
      stored.insert(stored.end(), p.begin() + i * cols, p.begin() + (i + 1) * cols);
  }
  // Also serves pr below, which uses just its first two zeros.
  std::vector<GUInt64> start(dims.size(), 0);
  std::vector<std::size_t> count;
  for (const auto& d : dims) count.push_back(static_cast<std::size_t>(d->GetSize()));
  ASSERT_TRUE(temp->Write(start.data(), count.data(), nullptr, nullptr, f32, stored.data()));
  // pr shares the last two dimensions, lat and lon, whether or not there are levels; the write
  // below likewise skips to the last two counts.
  auto pr = root->CreateMDArray("pr", {dims[dims.size() - 2], dims.back()}, f32);
  std::vector<float> ones(static_cast<std::size_t>(rows * cols), 1.0f);
  ASSERT_TRUE(pr->Write(start.data(), count.data() + dims.size() - 2, nullptr, nullptr, f32, ones.data()));
}

// Runs the command inside the test's folder, so that files are named without a path in arguments
// and messages, and the scene is written beside its input.
RunResult run_in(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "-ni");
  RunOptions options;
  options.cwd = dir.path();
  return run_binary(surfgram_exe(), args, options);
}

// The run on a raster against the run on the CSV of the values it should
// read: the same size line, the same scene; the raster's own notes checked
// apart.
void expect_same_scene_as_csv(const TempDir& dir, const std::vector<std::string>& args, const std::string& raster,
                              const std::string& csv_text, const std::vector<std::string>& notes,
                              std::vector<std::string> csv_args = {}) {
  // csv_args carries the options the CSV run needs to match what the raster brings by itself, such
  // as axis names.
  write_file_bytes(dir.file("expected.csv"), csv_text);
  csv_args.push_back("expected.csv");
  const RunResult want = run_in(dir, csv_args);
  ASSERT_EQ(want.status, 0) << want.out;
  const std::string want_scene = read_file_bytes(dir.file("expected.scn"));
  std::vector<std::string> with_file = args;
  with_file.push_back(raster);
  const RunResult got = run_in(dir, with_file);
  ASSERT_EQ(got.status, 0) << got.out;
  EXPECT_EQ(got.err, "");
  // Keeps the first line of the CSV run's output, the size; the CSV's own notes and its "Wrote"
  // line are dropped and replaced by the raster's. Without any newline, npos + 1 wraps to 0 and
  // nothing is kept.
  const std::size_t size_end = want.out.find('\n') + 1;
  std::string out = want.out.substr(0, size_end);
  for (const std::string& note : notes) out += note;
  out += "Wrote " + raster.substr(0, raster.rfind('.')) + ".scn\n";
  EXPECT_EQ(got.out, out);
  const std::string got_scene = read_file_bytes(dir.file(raster.substr(0, raster.rfind('.')) + ".scn"));
  // Compared inside EXPECT_TRUE so that a failure prints the first differing line instead of two
  // whole scenes.
  EXPECT_TRUE(got_scene == want_scene) << first_difference(want_scene, got_scene);
}

TEST(RasterReader, ReadsAsTheSameValuesInACsvFile) {
  const int rows = 4, cols = 5;
  std::vector<float> holes = pattern(rows, cols);
  // With 5 columns, index 3 is row 0, column 3, and index 12 is row 2, column 2.
  holes[3] = kNoData;
  holes[12] = kNoData;
  std::vector<float> expected_holes = pattern(rows, cols);
  expected_holes[3] = expected_holes[12] = NAN;
  std::vector<float> scaled = pattern(rows, cols);
  // The same arithmetic as the scale 0.5 and offset 10 of the case below: the first value, 100,
  // becomes 60.
  for (float& v : scaled) v = static_cast<float>(v * 0.5 + 10);
  const std::string two_holes =
      "Note: 2 cells without a value (the raster's no-data value or mask) left as holes.\n";

  struct Case {
    const char* what;
    const char* file;
    std::vector<Band> bands;
    const char* format;
    std::vector<std::string> args;
    std::vector<float> expected;
    std::vector<std::string> notes;
  } cases[] = {
      {"GeoTIFF with a no-data value", "dem.tif", {{holes, true}}, "GTiff", {}, expected_holes, {two_holes}},
      {"ESRI ASCII grid", "dem.asc", {{holes, true}}, "AAIGrid", {}, expected_holes, {two_holes}},
      {"GeoTIFF under another name", "dem.dat", {{pattern(rows, cols)}}, "GTiff", {}, pattern(rows, cols), {}},
      {"scale and offset", "scaled.tif", {{pattern(rows, cols), false, 0.5, 10}}, "GTiff", {}, scaled, {}},
      {"multi-band, the first by default",
       "rgb.tif",
       {{pattern(rows, cols, 1)}, {pattern(rows, cols, 2)}, {pattern(rows, cols, 3)}},
       "GTiff",
       {},
       pattern(rows, cols, 1),
       {"Note: band 1 of 3; -band N reads another.\n"}},
      {"multi-band, -band 3",
       "rgb.tif",
       {{pattern(rows, cols, 1)}, {pattern(rows, cols, 2)}, {pattern(rows, cols, 3)}},
       "GTiff",
       {"-band", "3"},
       pattern(rows, cols, 3),
       {"Note: band 3 of 3.\n"}},
  };
  // A fresh folder for each case, since two of them write the same rgb.tif.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_raster(dir.file(c.file), rows, cols, c.bands, c.format);
    expect_same_scene_as_csv(dir, c.args, c.file, csv(c.expected, rows, cols, kEast, kNorth), c.notes);
  }
}

TEST(RasterReader, MaskOfItsOwnGivesHoles) {
  const int rows = 3, cols = 4;
  TempDir dir;
  write_raster(dir.file("masked.tif"), rows, cols, {{pattern(rows, cols)}}, "GTiff", [&](GDALDatasetH ds) {
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    // One mask for the whole dataset rather than one per band. The band has no no-data value, so
    // the mask alone makes the hole.
    ASSERT_EQ(GDALCreateMaskBand(band, GMF_PER_DATASET), CE_None);
    std::vector<GByte> mask(static_cast<std::size_t>(rows * cols), 255);
    // 0 marks a cell as missing and 255 as valid; index 5 is row 1, column 1 of 4 columns.
    mask[5] = 0;
    ASSERT_EQ(GDALRasterIO(GDALGetMaskBand(band), GF_Write, 0, 0, cols, rows, mask.data(), cols, rows, GDT_Byte, 0,
                           0),
              CE_None);
  });
  std::vector<float> expected = pattern(rows, cols);
  expected[5] = NAN;
  expect_same_scene_as_csv(dir, {}, "masked.tif", csv(expected, rows, cols, kEast, kNorth),
                           {"Note: 1 cell without a value (the raster's no-data value or mask) left as holes.\n"});
}

TEST(RasterReader, NetcdfVariableAndSlice) {
  const int rows = 4, cols = 5;
  struct Case {
    int levels;
    std::vector<std::string> args;
    std::vector<float> expected;
    std::string note;
  } cases[] = {
      {0,
       {"-var", "temp"},
       pattern(rows, cols, 1),
       "Note: slice 1 of 3 of temp: time = 2000-01-01 (0 hours since 2000-01-01 00:00:00); -slice K reads "
       "another.\n"},
      {0,
       {"-var", "temp", "-slice", "2"},
       pattern(rows, cols, 2),
       "Note: slice 2 of 3 of temp: time = 2000-01-02 06:00 (30 hours since 2000-01-01 00:00:00).\n"},
      {2,
       {"-var", "temp", "-slice", "4"},
       pattern(rows, cols, 4),
       "Note: slice 4 of 6 of temp: time = 2000-01-02 06:00 (30 hours since 2000-01-01 00:00:00), level = 850 "
       "(hPa).\n"},
      {0, {"-var", "pr"}, std::vector<float>(static_cast<std::size_t>(rows * cols), 1.0f), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir dir;
    write_netcdf(dir.file("air.nc"), 3, rows, cols, c.levels);
    std::vector<std::string> notes;
    // pr has no dimension beyond lat and lon, so there is no slice to tell of and the case expects
    // no note.
    if (!c.note.empty()) notes.push_back(c.note);
    // lon -3, -2.5, ...; lat north first, 40 + 0.5 * (rows - 1) down to 40;
    // the variable's name on the value axis, the coordinate system's names
    // on the others.
    expect_same_scene_as_csv(dir, c.args, "air.nc",
                             csv(c.expected, rows, cols, {-3, 0.5}, {40 + 0.5 * (rows - 1), -0.5}), notes,
                             {"-xlabel", "longitude", "-ylabel", "latitude", "-zlabel", c.args[1]});
  }
}

// The coordinate system's names and units on the x and y axes, the band's
// description and units on the value axis.
TEST(RasterReader, AxisAndValueNames) {
  struct Case {
    const char* what;
    int epsg;  // 0: none
    const char* description;
    const char* units;
    std::string x, y, value;
  } cases[] = {
      {"projected, in metres", 32631, "elevation", "m", "x (m)", "y (m)", "elevation (m)"},
      {"geographic", 4326, "", "K", "longitude", "latitude", "(K)"},
      {"none", 0, "depth", "", "", "", "depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_raster(dir.file("a.tif"), 3, 4, {{pattern(3, 4)}}, "GTiff", [&](GDALDatasetH ds) {
      // With 0 the dataset keeps its geotransform but has no coordinate system, so x and y stay
      // without names.
      if (c.epsg != 0) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRImportFromEPSG(srs, c.epsg), OGRERR_NONE);
        GDALSetSpatialRef(ds, srs);
        // The dataset holds a copy of its own, so this one is released here.
        OSRDestroySpatialReference(srs);
      }
      GDALRasterBandH band = GDALGetRasterBand(ds, 1);
      GDALSetDescription(band, c.description);
      GDALSetRasterUnitType(band, c.units);
    });
    // On the heap, because a Grid carries its whole matrix inside it, too large to put on the
    // stack lightly.
    auto grid = std::make_unique<Grid>();
    // The names are checked first in the grid itself, then below in the scene the command writes.
    const ReadResult r = read_input(dir.file("a.tif"), {}, *grid);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(grid->columns.name, c.x);
    EXPECT_EQ(grid->rows.name, c.y);
    EXPECT_EQ(grid->value_name, c.value);
    EXPECT_EQ(grid->columns.coordinates.size(), 4u);
    // -xlabel, -ylabel and -zlabel win over them.
    const RunResult run = run_in(dir, {"-xlabel", "E", "-ylabel", "N", "-zlabel", "H", "a.tif"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string scene = read_file_bytes(dir.file("a.scn"));
    for (const char* label : {"> E </text>", "> N </text>", "> H </text>"})
      EXPECT_NE(scene.find(label), std::string::npos) << label;
  }
}

// A rotated raster has no coordinate per column: its axes count cells.
TEST(RasterReader, RotatedRasterCountsCells) {
  TempDir dir;
  write_raster(dir.file("turned.tif"), 3, 4, {{pattern(3, 4)}}, "GTiff", [](GDALDatasetH ds) {
    // The two 5s are the rotation terms: x = 500000 + 30 * column + 5 * row, so it changes down a
    // column and no single value could label it.
    double transform[6] = {500000, 30, 5, 4200000, 5, -30};
    GDALSetGeoTransform(ds, transform);
  });
  // The table is written without coordinates, so the CSV run counts cells too.
  expect_same_scene_as_csv(dir, {}, "turned.tif", csv(pattern(3, 4), 3, 4),
                           {"Note: the raster's geotransform is rotated: the axes count cells.\n"});
}

// Latitudes unevenly apart: no geotransform, the coordinate variables
// values, north first as the rows are read.
TEST(RasterReader, NetcdfUnevenCoordinates) {
  const int rows = 4, cols = 5;
  TempDir dir;
  // One time, no levels, and a latitude step of 0 for the uneven spacing.
  write_netcdf(dir.file("air.nc"), 1, rows, cols, 0, 0);
  // Even steps from 43 to 40 already give the outer two latitudes; the two inner ones are then
  // replaced in the text. The newline in each search text ties the match to the first field of a
  // row.
  std::string table = csv(pattern(rows, cols, 1), rows, cols, {-3, 0.5}, {43, -1});
  // 43, 41.5, 40.5, 40 rather than 43, 42, 41, 40.
  for (const auto& [even, uneven] : {std::pair{"\n42,", "\n41.5,"}, {"\n41,", "\n40.5,"}})
    table.replace(table.find(even), std::string(even).size(), uneven);
  expect_same_scene_as_csv(
      dir, {"-var", "temp"}, "air.nc", table,
      {"Note: slice 1 of 1 of temp: time = 2000-01-01 (0 hours since 2000-01-01 00:00:00).\n"},
      {"-xlabel", "longitude", "-ylabel", "latitude", "-zlabel", "temp"});
}

// Over 1000 rows and 999 columns: the same block means as the CSV reader's.
TEST(RasterReader, LargeRasterReducedAsACsvFile) {
  // Blocks of 2 rows would still leave 1002, over the limit, so 3 are taken: 668 rows. 2 columns
  // give 501. Neither size divides evenly, so the last blocks, of 2 rows and of 1 column, are
  // averaged too.
  const int rows = 2003, cols = 1001;
  std::vector<float> v = pattern(rows, cols);
  // 1001 is 7 * 143, so the holes fall in columns 1, 8, 15, ... of every row. A block 2 columns
  // wide then has at most one column of holes and keeps a mean.
  for (std::size_t k = 1; k < v.size(); k += 7) v[k] = kNoData;
  std::vector<float> expected = v;
  for (float& x : expected)
    if (x == kNoData) x = NAN;
  TempDir dir;
  write_raster(dir.file("big.tif"), rows, cols, {{v, true}});
  write_file_bytes(dir.file("big.csv"), csv(expected, rows, cols, kEast, kNorth));
  auto raster = std::make_unique<Grid>();
  auto table = std::make_unique<Grid>();
  const ReadResult a = read_input(dir.file("big.tif"), {}, *raster);
  const ReadResult b = read_input(dir.file("big.csv"), {}, *table);
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(b.error, "");
  // The CSV's note of its header and first column aside.
  ASSERT_EQ(a.notes.size(), 1u);
  ASSERT_GE(b.notes.size(), 1u);
  EXPECT_EQ(a.notes[0], b.notes[0]);
  // The text itself is checked as well, since two equal notes could both be wrong.
  EXPECT_EQ(a.notes[0], " (2003 rows x 1001 columns averaged in blocks of 3 x 2 to 668 x 501)\n");
  ASSERT_EQ(raster->nrows, table->nrows);
  ASSERT_EQ(raster->ncols, table->ncols);
  // Row by row over the columns in use, and by bytes: the means must agree to the last bit.
  for (int i = 0; i < raster->nrows; ++i)
    ASSERT_EQ(std::memcmp(raster->matrix[i], table->matrix[i], sizeof(float) * raster->ncols), 0) << "row " << i;
  EXPECT_EQ(raster->zmin, table->zmin);
  EXPECT_EQ(raster->zmax, table->zmax);
  // The block means of the coordinates.
  ASSERT_EQ(raster->columns.coordinates.size(), 501u);
  // The mean of the first two centres, 500015 and 500045.
  EXPECT_EQ(raster->columns.coordinates[0], 500030);
  EXPECT_EQ(raster->columns, table->columns);
  EXPECT_EQ(raster->rows, table->rows);
}

// Each case gives the start of the expected output. For the file cut short that is all that is
// fixed; the other cases spell out the whole line.
TEST(RasterReader, ErrorsAreOneLineAndCreateNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string file;
    std::string out;
  } cases[] = {
      {"a GeoTIFF cut short", {}, "cut.tif", "Error: Cannot read 'cut.tif': "},
      {"no such band", {"-band", "4"}, "rgb.tif", "Error: Cannot read 'rgb.tif': no band 4 (it has 3 bands).\n"},
      {"no such slice",
       {"-var", "temp", "-slice", "4"},
       "air.nc",
       "Error: Cannot read 'air.nc': no slice 4 of temp (it has 3 slices).\n"},
      {"no such variable",
       {"-var", "rain"},
       "air.nc",
       "Error: Cannot read 'air.nc': no variable 'rain' (it holds temp [3x4x5], pr [4x5]).\n"},
      {"two variables, none chosen",
       {},
       "air.nc",
       "Error: Cannot read 'air.nc': it holds 2 variables of 2 or more dimensions, temp [3x4x5], pr [4x5] "
       "(-var NAME chooses one).\n"},
      {"-var on a GeoTIFF",
       {"-var", "temp"},
       "rgb.tif",
       "Error: Cannot read 'rgb.tif': no variable 'temp': -var is for files of variables (NetCDF, HDF5).\n"},
      {"one row",
       {},
       "row.tif",
       "Error: Cannot read 'row.tif': a raster of 1 row and 5 columns (a plot needs 2 "
       "rows and 2 columns).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_raster(dir.file("rgb.tif"), 4, 5, {{pattern(4, 5, 1)}, {pattern(4, 5, 2)}, {pattern(4, 5, 3)}});
    write_raster(dir.file("row.tif"), 1, 5, {{pattern(1, 5)}});
    write_netcdf(dir.file("air.nc"), 3, 4, 5);
    // The pixels alone take 4 * 5 * 3 floats, 240 bytes, so the first 200 bytes cannot hold the
    // raster.
    write_file_bytes(dir.file("cut.tif"), read_file_bytes(dir.file("rgb.tif")).substr(0, 200));
    // Listed after all inputs are written, so a scene or temporary file left by the failed run
    // would show as a difference.
    const std::vector<std::string> before = list_files(dir.path());
    std::vector<std::string> args = c.args;
    args.push_back(c.file);
    const RunResult r = run_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    // The first newline is also the last character: exactly one line. It is on standard output;
    // standard error stays empty.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(list_files(dir.path()), before);
  }
}

// Chosen by content when no name chooses a layout, and only for a file the
// plain and indexed layouts would refuse.
TEST(RasterReader, ChosenByContent) {
  TempDir dir;
  write_raster(dir.file("dem.asc"), 3, 3, {{pattern(3, 3)}}, "AAIGrid");
  // A GeoTIFF with no extension, so its name says nothing about the layout.
  write_raster(dir.file("dem"), 3, 3, {{pattern(3, 3)}});
  // GDAL's XYZ driver knows this file too; it stays the plain layout's.
  write_file_bytes(dir.file("xyz.txt"), "1 1 1.5\n2 1 2.5\n1 2 3.5\n2 2 4.5\n");
  // Starts like the header of an ASCII grid but has nothing more, so the plain layout keeps it.
  write_file_bytes(dir.file("words.txt"), "ncols 3\n");
  struct Case {
    std::string path;
    InputLayout layout;
  } cases[] = {
      {dir.file("dem.asc"), InputLayout::kRaster}, {dir.file("dem"), InputLayout::kRaster},
      {dir.file("xyz.txt"), InputLayout::kMatrix}, {dir.file("words.txt"), InputLayout::kMatrix},
      {dir.file("none"), InputLayout::kMatrix},
  };
  // The last path does not exist: choosing must still answer, with the plain layout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(choose_layout(c.path, {}), c.layout);
  }
}

// The bytes of a raster in memory read as the file.
TEST(RasterReader, BytesInMemoryReadAsTheFile) {
  TempDir dir;
  std::vector<float> v = pattern(3, 4);
  v[2] = kNoData;
  // The second band makes the reader add a note, so the comparison of notes below has something to
  // compare.
  write_raster(dir.file("a.tif"), 3, 4, {{v, true}, {pattern(3, 4, 2)}});
  write_raster(dir.file("a.asc"), 3, 4, {{v, true}}, "AAIGrid");
  write_netcdf(dir.file("a.nc"), 2, 3, 4);
  // Used for the NetCDF file alone, which holds two variables and needs one named; the other two
  // are read with default options.
  ReadOptions temp;
  temp.variable = "temp";
  temp.band = 2;
  const struct {
    std::string path;
    ReadOptions options;
  } cases[] = {{dir.file("a.tif"), {}}, {dir.file("a.asc"), {}}, {dir.file("a.nc"), temp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto from_file = std::make_unique<Grid>();
    auto from_bytes = std::make_unique<Grid>();
    const ReadResult a = read_input(c.path, c.options, *from_file);
    // The path goes along with the bytes, so both ways of reading know the same name.
    const ReadResult b = read_input_bytes(read_file_bytes(c.path), c.path, c.options, *from_bytes);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.notes, b.notes);
    ASSERT_EQ(from_file->nrows, 3);
    ASSERT_EQ(from_bytes->nrows, 3);
    ASSERT_EQ(from_bytes->ncols, 4);
    // By bytes, because a hole is a NaN and never equals itself. The whole array is compared, so
    // the cells beyond the 3 x 4 in use must agree too.
    EXPECT_EQ(std::memcmp(from_file->matrix, from_bytes->matrix, sizeof from_file->matrix), 0);
  }
}

}  // namespace
}  // namespace surfgram
