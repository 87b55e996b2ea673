#include "surfgram/input/raster_reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "surfgram/input/axis_fields.h"
#include "surfgram/input/block_mean.h"
#include "surfgram/input/gdal_api.h"

namespace surfgram {

namespace {

// The library, once raster_*() below made sure it is loaded.
const GdalApi& gdal() { return *gdal_api(); }

// ---- GDAL's messages --------------------------------------------------------

// While one lives, GDAL's messages on this thread go to it instead of the
// console: the first failure is kept (its first line), the rest dropped.
class GdalMessages {
 public:
  GdalMessages() { gdal().PushErrorHandlerEx(collect, this); }
  ~GdalMessages() { gdal().PopErrorHandler(); }
  GdalMessages(const GdalMessages&) = delete;
  GdalMessages& operator=(const GdalMessages&) = delete;

  const std::string& first_failure() const { return first_; }

 private:
  static void CPL_STDCALL collect(CPLErr level, CPLErrorNum, const char* message) {
    auto* self = static_cast<GdalMessages*>(gdal().GetErrorHandlerUserData());
    if (self == nullptr || level < CE_Failure || !self->first_.empty() || message == nullptr) return;
    std::string_view m = message;
    m = m.substr(0, m.find_first_of("\r\n"));
    while (!m.empty() && (m.back() == '.' || m.back() == ' ')) m.remove_suffix(1);
    self->first_ = m;
  }

  std::string first_;
};

struct CloseDataset {
  void operator()(void* ds) const { gdal().Close(ds); }
};
using Dataset = std::unique_ptr<void, CloseDataset>;

// The raster of a file, or of bytes held in memory under a name of GDAL's
// in-memory file system: the thread's, the bytes' size and hash, and the
// file's own name (whose ending some formats are known by). GDAL and its
// libraries keep state by file name beyond a file's life, so a name never
// stands for other bytes than these.
class RasterSource {
 public:
  explicit RasterSource(const std::string& path) : gdal_path_(path) {}
  RasterSource(std::string_view bytes, const std::string& name) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::ostringstream path;
    path << "/vsimem/surfgram-" << std::this_thread::get_id() << '-' << bytes.size() << '-' << std::hex << hash
         << '/' << name.substr(name.rfind('/') + 1);
    gdal_path_ = path.str();
    // GDAL's in-memory files take a writable buffer; a file opened read-only
    // is never written.
    VSILFILE* f = gdal().FileFromMemBuffer(gdal_path_.c_str(),
                                           reinterpret_cast<GByte*>(const_cast<char*>(bytes.data())), bytes.size(),
                                           FALSE);
    if (f != nullptr) {
      gdal().FCloseL(f);
      in_memory_ = true;
    }
  }
  ~RasterSource() {
    if (in_memory_) gdal().Unlink(gdal_path_.c_str());
  }
  RasterSource(const RasterSource&) = delete;
  RasterSource& operator=(const RasterSource&) = delete;

  const std::string& gdal_path() const { return gdal_path_; }

 private:
  std::string gdal_path_;
  bool in_memory_ = false;
};

bool identified(const std::string& gdal_path) {
  GdalMessages quiet;
  return gdal().IdentifyDriverEx(gdal_path.c_str(), GDAL_OF_RASTER, nullptr, nullptr) != nullptr;
}

// ---- Variables of NetCDF and HDF5 files ----------------------------------------

struct Variable {
  std::string name;       // as -var takes it
  std::string open_name;  // as GDAL opens it
  int dimensions = 0;
  std::string shape;  // "3x4x5"
};

// The variables GDAL lists as subdatasets: NAME is 'NETCDF:"file":temp' or
// 'HDF5:"file"://group/temp', DESC begins "[3x4x5] ".
std::vector<Variable> variables_of(GDALDatasetH ds) {
  std::vector<Variable> out;
  char** md = gdal().GetMetadata(ds, "SUBDATASETS");
  for (int n = 1;; ++n) {
    const std::string key = "SUBDATASET_" + std::to_string(n) + "_";
    const char* open_name = gdal().FetchNameValue(md, (key + "NAME").c_str());
    if (open_name == nullptr) break;
    const char* desc = gdal().FetchNameValue(md, (key + "DESC").c_str());
    Variable v;
    v.open_name = open_name;
    const std::size_t quote = v.open_name.rfind("\":");
    v.name = quote == std::string::npos ? v.open_name : v.open_name.substr(quote + 2);
    v.name.erase(0, v.name.find_first_not_of('/'));
    const std::string_view d = desc ? desc : "";
    if (d.starts_with('[')) {
      v.shape = d.substr(1, d.find(']') - 1);
      v.dimensions = 1 + static_cast<int>(std::count(v.shape.begin(), v.shape.end(), 'x'));
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::string variable_list(const std::vector<Variable>& vars) {
  std::string s;
  for (const Variable& v : vars) {
    if (!s.empty()) s += ", ";
    s += v.name;
    if (!v.shape.empty()) s += " [" + v.shape + "]";
  }
  return s;
}

// A name as -var gives it matches a variable's whole name or its last part
// (the name in its HDF5 group).
bool names(const Variable& v, std::string_view name) {
  if (v.name == name) return true;
  const std::size_t slash = v.name.rfind('/');
  return slash != std::string::npos && std::string_view(v.name).substr(slash + 1) == name;
}

// ---- Times of NetCDF slices --------------------------------------------------

// The date and time of value in CF units such as "days since 2000-01-01" or
// "hours since 1979-01-01 00:00:00", on the standard calendar: "2000-02-01",
// "1979-01-01 06:00", "... 06:00:30". Empty for other units and calendars.
std::string cf_date(double value, std::string_view units, std::string_view calendar) {
  if (!calendar.empty() && calendar != "standard" && calendar != "gregorian" && calendar != "proleptic_gregorian")
    return {};
  static constexpr struct {
    std::string_view word;
    double seconds;
  } kUnits[] = {{"days", 86400}, {"day", 86400}, {"hours", 3600}, {"hour", 3600},
                {"minutes", 60}, {"minute", 60}, {"seconds", 1},  {"second", 1}};
  const std::size_t since = units.find(" since ");
  if (since == std::string_view::npos) return {};
  double unit = 0;
  for (const auto& u : kUnits)
    if (units.substr(0, since) == u.word) unit = u.seconds;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  const std::string origin(units.substr(since + 7));
  const int got = std::sscanf(origin.c_str(), "%d-%d-%d%*1[ T]%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (unit == 0 || (got != 3 && got < 5) || !std::isfinite(value)) return {};
  const std::chrono::year_month_day base{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  if (!base.ok()) return {};
  const double total = std::round(value * unit + h * 3600.0 + mi * 60.0 + sec);
  if (std::fabs(total) > 1e15) return {};
  const auto whole = static_cast<long long>(total);
  long long days = whole / 86400, rest = whole % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::chrono::year_month_day date{std::chrono::sys_days(base) + std::chrono::days(days)};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  std::string out = text;
  if (rest != 0) {
    std::snprintf(text, sizeof text, " %02lld:%02lld", rest / 3600, rest / 60 % 60);
    out += text;
    if (rest % 60 != 0) out += ":" + std::string(rest % 60 < 10 ? "0" : "") + std::to_string(rest % 60);
  }
  return out;
}

// ---- Coordinates -------------------------------------------------------------

// The coordinates of count pixel centres, first + step * (k + 0.5), averaged
// in blocks as the CSV reader averages the same numbers written in full.
bool fill_from(const std::vector<double>& values, long long block, GridAxis& axis);

void fill_axis(double first, double step, long long count, long long block, GridAxis& axis) {
  std::vector<double> centres(static_cast<std::size_t>(count));
  for (long long k = 0; k < count; ++k)
    centres[static_cast<std::size_t>(k)] = first + step * (static_cast<double>(k) + 0.5);
  fill_from(centres, block, axis);
}

// Coordinates as a file's, strictly rising or falling, averaged in blocks
// as fill_axis() averages them; false for others.
bool fill_from(const std::vector<double>& values, long long block, GridAxis& axis) {
  AxisFields fields(block);
  for (double v : values) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    fields.add(text);
  }
  if (!fields.monotonic()) return false;
  fields.fill(axis);
  return true;
}

// CF's units of longitude and latitude.
bool degrees_east(std::string_view units) {
  return units == "degrees_east" || units == "degree_east" || units == "degrees_E" || units == "degreeE";
}
bool degrees_north(std::string_view units) {
  return units == "degrees_north" || units == "degree_north" || units == "degrees_N" || units == "degreeN";
}

// A unit's short form for an axis label: "m", "ft", "km"; others as named.
std::string unit_symbol(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSymbols{
      {{"metre", "m"},
       {"meter", "m"},
       {"kilometre", "km"},
       {"kilometer", "km"},
       {"foot", "ft"},
       {"US survey foot", "ftUS"}}};
  for (const auto& [word, symbol] : kSymbols)
    if (name == word) return std::string(symbol);
  return std::string(name);
}

// ---- Reading -----------------------------------------------------------------

class RasterReader {
 public:
  RasterReader(const std::string& gdal_path, const std::string& name, const ReadOptions& options, Grid& grid)
      : gdal_path_(gdal_path), name_(name), options_(options), grid_(grid) {}

  ReadResult read() {
    ReadResult r;
    if (!open() || !choose_band() || !read_band()) {
      r.error = error_.empty() ? cannot_read(messages_.first_failure()) : error_;
      return r;
    }
    r.notes = std::move(notes_);
    return r;
  }

 private:
  // GDAL's reason, with its name for an in-memory file replaced by ours.
  std::string cannot_read(std::string reason) const {
    if (reason.empty()) reason = "GDAL cannot read it";
    // Each name found is replaced once, and the search goes on after it: a
    // file read under its own name would otherwise be replaced forever.
    if (gdal_path_ != name_) {
      for (std::size_t at = 0; (at = reason.find(gdal_path_, at)) != std::string::npos; at += name_.size())
        reason.replace(at, gdal_path_.size(), name_);
    }
    return "Error: Cannot read '" + name_ + "': " + reason + ".\n";
  }

  bool fail(const std::string& what) {
    error_ = "Error: Cannot read '" + name_ + "': " + what + ".\n";
    return false;
  }

  Dataset open_raster(const std::string& open_name) const {
    return Dataset(gdal().OpenEx(open_name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  }

  // The file, then the variable -var names or the only one of 2 or more
  // dimensions.
  bool open() {
    ds_ = open_raster(gdal_path_);
    if (!ds_) return false;
    const std::vector<Variable> vars = variables_of(ds_.get());
    if (vars.empty()) {
      // A NetCDF file of one variable opens as that variable.
      const char* own = gdal().GetRasterCount(ds_.get()) > 0
                            ? gdal().GetMetadataItem(gdal().GetRasterBand(ds_.get(), 1), "NETCDF_VARNAME", nullptr)
                            : nullptr;
      if (own != nullptr) open_name_ = "NETCDF:\"" + gdal_path_ + "\":" + own;
      if (options_.variable.empty()) return true;
      if (own != nullptr && options_.variable == own) {
        variable_ = own;
        return true;
      }
      return fail(own ? "no variable '" + options_.variable + "' (it holds " + own + ")"
                      : "no variable '" + options_.variable + "': -var is for files of variables (NetCDF, HDF5)");
    }
    const Variable* chosen = nullptr;
    if (!options_.variable.empty()) {
      for (const Variable& v : vars)
        if (names(v, options_.variable)) {
          chosen = &v;
          break;
        }
      if (!chosen) return fail("no variable '" + options_.variable + "' (it holds " + variable_list(vars) + ")");
    } else {
      int planes = 0;
      for (const Variable& v : vars)
        if (v.dimensions >= 2) {
          chosen = &v;
          ++planes;
        }
      if (planes == 0) return fail("no variable of 2 or more dimensions (it holds " + variable_list(vars) + ")");
      if (planes > 1) {
        return fail("it holds " + std::to_string(planes) + " variables of 2 or more dimensions, " +
                    variable_list(vars) + " (-var NAME chooses one)");
      }
    }
    variable_ = chosen->name;
    if (std::string_view(chosen->open_name).starts_with("NETCDF:")) open_name_ = chosen->open_name;
    dimensions_ = chosen->dimensions;
    ds_ = open_raster(chosen->open_name);
    return ds_ != nullptr;
  }

  // The extra dimensions of a NetCDF variable ("{time,level}"), outermost
  // first.
  std::vector<std::string> extra_dimensions() const {
    std::vector<std::string> dims;
    const char* extra = gdal().GetMetadataItem(ds_.get(), "NETCDF_DIM_EXTRA", nullptr);
    if (extra == nullptr) return dims;
    std::string_view s = extra;
    if (s.starts_with('{')) s.remove_prefix(1);
    if (s.ends_with('}')) s.remove_suffix(1);
    while (!s.empty()) {
      const std::size_t comma = s.find(',');
      dims.emplace_back(s.substr(0, comma));
      if (comma == std::string_view::npos) break;
      s.remove_prefix(comma + 1);
    }
    return dims;
  }

  // "time = 2000-02-01 (31 days since 2000-01-01), level = 850 (hPa)" for a
  // band of a NetCDF variable.
  std::string slice_place(GDALRasterBandH band) const {
    std::string s;
    for (const std::string& dim : extra_dimensions()) {
      const char* value = gdal().GetMetadataItem(band, ("NETCDF_DIM_" + dim).c_str(), nullptr);
      const char* units = gdal().GetMetadataItem(ds_.get(), (dim + "#units").c_str(), nullptr);
      const char* calendar = gdal().GetMetadataItem(ds_.get(), (dim + "#calendar").c_str(), nullptr);
      if (!s.empty()) s += ", ";
      s += dim + " = ";
      const std::string date = value && units ? cf_date(std::atof(value), units, calendar ? calendar : "") : "";
      if (!date.empty()) {
        s += date + " (" + value + " " + units + ")";
      } else {
        s += value ? value : "?";
        if (units && *units) s += std::string(" (") + units + ")";
      }
    }
    return s;
  }

  bool choose_band() {
    const int count = gdal().GetRasterCount(ds_.get());
    if (count == 0) return fail("no raster band");
    const bool slices = dimensions_ > 2 || !extra_dimensions().empty();
    const int k = options_.band > 0 ? options_.band : 1;
    const std::string of = variable_.empty() ? "" : " of " + variable_;
    const char* unit = slices ? "slice" : "band";
    if (k > count) {
      return fail("no " + std::string(unit) + " " + std::to_string(k) + of + " (it has " + std::to_string(count) +
                  (count == 1 ? " " + std::string(unit) : " " + std::string(unit) + "s") + ")");
    }
    band_ = gdal().GetRasterBand(ds_.get(), k);
    if (count > 1 || slices) {
      std::string note = "Note: " + std::string(unit) + " " + std::to_string(k) + " of " + std::to_string(count) +
                         of;
      if (slices) {
        const std::string place = slice_place(band_);
        if (!place.empty()) note += ": " + place;
      }
      if (options_.band == 0 && count > 1) note += slices ? "; -slice K reads another" : "; -band N reads another";
      notes_.push_back(note + ".\n");
    }
    return true;
  }

  // The values of row i as read: missing (NaN) at the no-data value or
  // where the mask says so, the rest scaled and offset (when the band says
  // so: -0 stays -0); beyond the float range an error.
  bool prepare_row(double* row, long long cols, const std::uint8_t* mask, long long i) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (has_nodata_)
      for (long long j = 0; j < cols; ++j) row[j] = row[j] == nodata_ ? nan : row[j];
    if (mask)
      for (long long j = 0; j < cols; ++j) row[j] = mask[j] == 0 ? nan : row[j];
    if (scaled_)
      for (long long j = 0; j < cols; ++j) row[j] = row[j] * scale_ + offset_;
    constexpr double kMax = std::numeric_limits<float>::max();
    bool in_range = true;
    for (long long j = 0; j < cols; ++j) in_range &= !(std::fabs(row[j]) > kMax);
    if (in_range) return true;
    // Beyond it, or rounding to infinity when made a float.
    for (long long j = 0; j < cols; ++j) {
      if (std::isfinite(static_cast<float>(row[j])) || row[j] != row[j]) continue;
      error_ = "Error: Cannot read '" + name_ + "': the value in row " + std::to_string(i + 1) + ", column " +
               std::to_string(j + 1) + " is infinite or beyond the single-precision range.\n";
      return false;
    }
    return true;
  }

  bool read_band() {
    const long long cols = gdal().GetRasterXSize(ds_.get()), rows = gdal().GetRasterYSize(ds_.get());
    if (rows < 2 || cols < 2) {
      return fail("a raster of " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " and " +
                  std::to_string(cols) + (cols == 1 ? " column" : " columns") +
                  " (a plot needs 2 rows and 2 columns)");
    }
    if (gdal().DataTypeIsComplex(gdal().GetRasterDataType(band_))) return fail("complex values cannot be plotted");
    int has = 0;
    nodata_ = gdal().GetRasterNoDataValue(band_, &has);
    has_nodata_ = has != 0;
    scale_ = gdal().GetRasterScale(band_, &has);
    if (!has) scale_ = 1;
    offset_ = gdal().GetRasterOffset(band_, &has);
    if (!has) offset_ = 0;
    scaled_ = scale_ != 1 || offset_ != 0;
    // A mask of its own (per dataset, alpha) is read with the values; one
    // from the no-data value is the comparison above.
    const int flags = gdal().GetMaskFlags(band_);
    GDALRasterBandH mask_band = (flags & (GMF_ALL_VALID | GMF_NODATA)) ? nullptr : gdal().GetMaskBand(band_);

    const BlockShape shape = block_shape(rows, cols);
    // Rows at a time: whole blocks of the file's own (each read once), at
    // least about 2 MB of values; the blocks GDAL keeps are dropped after
    // each piece, so memory stays bounded whatever the raster's size.
    int block_x = 0, block_y = 0;
    gdal().GetBlockSize(band_, &block_x, &block_y);
    block_y = std::clamp(block_y, 1, static_cast<int>(rows));
    const long long want = std::max<long long>(1, (2 << 20) / (cols * 8));
    const long long step = std::min(rows, (want + block_y - 1) / block_y * block_y);
    std::vector<double> values(static_cast<std::size_t>(step * cols));
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(mask_band ? step * cols : 0));
    BlockMean mean(shape, grid_);
    long long holes = 0;
    for (long long y0 = 0; y0 < rows; y0 += step) {
      const int n = static_cast<int>(std::min(step, rows - y0));
      if (gdal().RasterIO(band_, GF_Read, 0, static_cast<int>(y0), static_cast<int>(cols), n, values.data(),
                          static_cast<int>(cols), n, GDT_Float64, 0, 0) != CE_None)
        return false;
      if (mask_band && gdal().RasterIO(mask_band, GF_Read, 0, static_cast<int>(y0), static_cast<int>(cols), n,
                                       mask.data(), static_cast<int>(cols), n, GDT_Byte, 0, 0) != CE_None)
        return false;
      if (shape.reduced()) {
        gdal().FlushRasterCache(band_);
        if (mask_band) gdal().FlushRasterCache(mask_band);
      }
      for (long long i = y0; i < y0 + n; ++i) {
        const std::size_t at = static_cast<std::size_t>((i - y0) * cols);
        double* row = values.data() + at;
        if (!prepare_row(row, cols, mask_band ? mask.data() + at : nullptr, i)) return false;
        if (shape.reduced()) {
          mean.add_row(row);
          continue;
        }
        for (long long j = 0; j < cols; ++j) {
          const float f = static_cast<float>(row[j]);
          grid_.matrix[i][j] = f;
          grid_.widen(f);
          holes += f != f;
        }
      }
    }
    if (shape.reduced()) {
      mean.finish();
      for (int i = 0; i < shape.out_rows; ++i)
        for (int j = 0; j < shape.out_cols; ++j) holes += grid_.matrix[i][j] != grid_.matrix[i][j];
    }
    grid_.nrows = shape.out_rows;
    grid_.ncols = shape.out_cols;
    if (shape.reduced()) notes_.insert(notes_.begin(), block_note(shape));
    fill_axes(shape);
    fill_value_name();
    if (holes > 0) {
      notes_.push_back("Note: " + std::to_string(holes) + (holes == 1 ? " cell" : " cells") +
                       " without a value (the raster's no-data value or mask) left as holes.\n");
    }
    return true;
  }

  // The x and y axes from the geotransform, at the pixel centres, named by
  // the coordinate system: "x (m)", "longitude". A rotated or sheared
  // raster has no coordinate per column and per row: its axes count cells.
  void fill_axes(const BlockShape& shape) {
    double t[6] = {0, 1, 0, 0, 0, 1};
    if (gdal().GetGeoTransform(ds_.get(), t) != CE_None) {
      coordinate_variables(shape);
      return;
    }
    if (t[2] != 0 || t[4] != 0) {
      notes_.push_back("Note: the raster's geotransform is rotated: the axes count cells.\n");
      return;
    }
    if (t[1] == 0 || t[5] == 0 || !std::isfinite(t[0]) || !std::isfinite(t[3])) return;
    fill_axis(t[0], t[1], shape.cols, shape.col_block, grid_.columns);
    fill_axis(t[3], t[5], shape.rows, shape.row_block, grid_.rows);
    OGRSpatialReferenceH srs = gdal().GetSpatialRef(ds_.get());
    if (srs == nullptr ? cf_degrees() : gdal().IsGeographic(srs)) {
      grid_.columns.name = "longitude";
      grid_.rows.name = "latitude";
    } else if (gdal().IsProjected(srs)) {
      char* unit = nullptr;
      gdal().GetLinearUnits(srs, &unit);
      const std::string symbol = unit && *unit ? " (" + label_text(unit_symbol(unit)) + ")" : "";
      grid_.columns.name = "x" + symbol;
      grid_.rows.name = "y" + symbol;
    }
    // Axes of cell numbers keep the default labels.
    if (grid_.columns.coordinates.empty()) grid_.columns.name.clear();
    if (grid_.rows.coordinates.empty()) grid_.rows.name.clear();
  }

  // The values of a NetCDF file's 1-D variable, or none.
  std::vector<double> variable_values(const std::string& name) const {
    std::string open_name = open_name_;
    const std::size_t quote = open_name.rfind("\":");
    if (quote == std::string::npos) return {};
    open_name = open_name.substr(0, quote + 2) + name;
    const Dataset ds = open_raster(open_name);
    if (!ds || gdal().GetRasterCount(ds.get()) != 1 || gdal().GetRasterYSize(ds.get()) != 1) return {};
    std::vector<double> v(static_cast<std::size_t>(gdal().GetRasterXSize(ds.get())));
    if (gdal().RasterIO(gdal().GetRasterBand(ds.get(), 1), GF_Read, 0, 0, static_cast<int>(v.size()), 1, v.data(),
                        static_cast<int>(v.size()), 1, GDT_Float64, 0, 0) != CE_None)
      return {};
    return v;
  }

  // The axes of a NetCDF variable whose coordinates GDAL gives no
  // geotransform for (uneven ones): its longitude and latitude variables
  // (CF units degrees east and north), the latitudes north first as GDAL
  // reads the rows.
  void coordinate_variables(const BlockShape& shape) {
    const auto [x, y] = degree_variables();
    if (x.empty() || y.empty()) return;
    const std::vector<double> xs = variable_values(x);
    std::vector<double> ys = variable_values(y);
    // GDAL reads a grid stored south first north first.
    if (ys.size() >= 2 && ys.front() < ys.back()) std::reverse(ys.begin(), ys.end());
    if (static_cast<long long>(xs.size()) != shape.cols || static_cast<long long>(ys.size()) != shape.rows) return;
    GridAxis columns, rows;
    if (!fill_from(xs, shape.col_block, columns) || !fill_from(ys, shape.row_block, rows)) return;
    grid_.columns = std::move(columns);
    grid_.rows = std::move(rows);
    if (!grid_.columns.coordinates.empty()) grid_.columns.name = "longitude";
    if (!grid_.rows.coordinates.empty()) grid_.rows.name = "latitude";
  }

  // The names of a NetCDF variable's longitude and latitude variables: those
  // whose CF units are degrees east and north; empty when there is none.
  std::pair<std::string, std::string> degree_variables() const {
    std::string x, y;
    char** md = gdal().GetMetadata(ds_.get(), nullptr);
    for (; md != nullptr && *md != nullptr; ++md) {
      const std::string_view item = *md;
      const std::size_t at = item.find("#units=");
      if (at == std::string_view::npos || item.find('#') != at) continue;
      const std::string_view units = item.substr(at + 7);
      if (degrees_east(units)) x = item.substr(0, at);
      if (degrees_north(units)) y = item.substr(0, at);
    }
    return {x, y};
  }

  // Whether a NetCDF variable's coordinate variables say they are degrees
  // east and north (CF units), when GDAL finds no coordinate system.
  bool cf_degrees() const {
    const auto [x, y] = degree_variables();
    return !x.empty() && !y.empty();
  }

  // The band's description (a NetCDF variable's name when it has none) and
  // units: "elevation (m)", "temp (K)".
  void fill_value_name() {
    std::string name = label_text(gdal().GetDescription(band_) ? gdal().GetDescription(band_) : "");
    if (name.empty()) name = label_text(variable_);
    const char* units = gdal().GetRasterUnitType(band_);
    if (units != nullptr && *units != '\0') {
      if (!name.empty()) name += ' ';
      name += '(';
      name += label_text(units);
      name += ')';
    }
    grid_.value_name = name;
  }

  const std::string& gdal_path_;
  const std::string& name_;
  const ReadOptions& options_;
  Grid& grid_;
  GdalMessages messages_;  // before the dataset: its closing may report too
  Dataset ds_;
  std::string variable_;
  std::string open_name_;  // 'NETCDF:"file":temp' for a variable of a NetCDF file
  int dimensions_ = 0;
  GDALRasterBandH band_ = nullptr;
  bool has_nodata_ = false, scaled_ = false;
  double nodata_ = 0, scale_ = 1, offset_ = 0;
  std::vector<std::string> notes_;
  std::string error_;
};

}  // namespace

bool raster_file_identified(const std::string& path) { return gdal_api() && identified(path); }

bool raster_bytes_identified(std::string_view bytes, const std::string& name) {
  if (!gdal_api()) return false;
  const RasterSource source(bytes, name);
  return identified(source.gdal_path());
}

namespace {

// The result of a read when GDAL cannot be loaded.
ReadResult without_gdal(const std::string& name, const std::string& why) {
  ReadResult r;
  r.error = "Error: Cannot read '" + name + "': the GDAL library cannot be loaded (" + why + ").\n";
  return r;
}

}  // namespace

ReadResult read_raster_file(const std::string& path, const ReadOptions& options, Grid& grid) {
  std::string why;
  if (!gdal_api(&why)) return without_gdal(path, why);
  return RasterReader(path, path, options, grid).read();
}

ReadResult read_raster_bytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                             Grid& grid) {
  std::string why;
  if (!gdal_api(&why)) return without_gdal(name, why);
  const RasterSource source(bytes, name);
  return RasterReader(source.gdal_path(), name, options, grid).read();
}

}  // namespace surfgram
