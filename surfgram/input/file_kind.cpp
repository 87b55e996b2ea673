/*
 * Recognizes a file by its first bytes and builds the error line that names its kind and a remedy.
 * A table of magic bytes is searched in order; when nothing matches and the caller allows it, a
 * count of control codes decides whether the bytes are binary. An empty result means the bytes
 * gave no reason for such a message.
 */
#include "surfgram/input/file_kind.h"

#include <algorithm>
#include <string_view>

namespace surfgram {

namespace {

using namespace std::string_view_literals;

constexpr char kSaveValues[] = "save the values to plot as CSV or as a NumPy .npy file, and plot that";
constexpr char kDecompress[] = "decompress it first (gzip-compressed files are read as they are)";
// Rasters reach this only when GDAL does not read them.
constexpr char kRaster[] =
    "with the GDAL library installed it is read as a raster; else save the values to plot as CSV or as a NumPy "
    ".npy file, and plot that";
constexpr char kRasterCompressed[] = "decompress it first, and it is read as a raster";

// A kind of file: the bytes it begins with at offset, what it is, and what
// to do.
struct Kind {
  std::size_t offset;
  std::string_view magic;
  const char* what;
  const char* advice;
  // Rows that leave it out keep their own advice when compressed.
  bool raster = false;  // a format GDAL reads, when it is not compressed
};

// The first matching row wins. The sv suffix keeps NUL bytes inside a magic: "II*\0"sv has 4
// bytes, where a plain char pointer would end after 3.
constexpr Kind kKinds[] = {
    {0, "II*\0"sv, "a TIFF image", kRaster, true},
    {0, "MM\0*"sv, "a TIFF image", kRaster, true},
    {0, "II+\0"sv, "a TIFF image", kRaster, true},
    {0, "MM\0+"sv, "a TIFF image", kRaster, true},
    {0, "\x89PNG\r\n\x1a\n"sv, "a PNG image", kRaster, true},
    {0, "\xff\xd8\xff"sv, "a JPEG image", kRaster, true},
    {0, "GIF8"sv, "a GIF image", kRaster, true},
    {0, "CDF\x01"sv, "a NetCDF file", kRaster, true},
    {0, "CDF\x02"sv, "a NetCDF file", kRaster, true},
    {0, "CDF\x05"sv, "a NetCDF file", kRaster, true},
    {0, "\x89HDF\r\n\x1a\n"sv, "an HDF5 (or NetCDF-4) file", kRaster, true},
    {0, "%PDF-"sv, "a PDF document", kSaveValues},
    {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "an Office document", "save the sheet as CSV, and plot that"},
    {0, "SQLite format 3"sv, "an SQLite database", kSaveValues},
    {0,
     "\x7f"
     "ELF"sv,
     "a program", "name the matrix file"},
    {0, "PK\x03\x04"sv, "a zip archive", "unpack the matrix file from it, or save the array with numpy.savez"},
    {0, "\x1f\x8b"sv, "gzip-compressed data", kDecompress},
    {0, "BZh"sv, "bzip2-compressed data", kDecompress},
    {0,
     "\xfd"
     "7zXZ"sv,
     "xz-compressed data", kDecompress},
    {0, "\x28\xb5\x2f\xfd"sv, "zstd-compressed data", kDecompress},
    {0, "7z\xbc\xaf\x27\x1c"sv, "a 7-Zip archive", kDecompress},
    {257, "ustar"sv, "a tar archive", "unpack the matrix file from it"},
    {0, "<set_camera>"sv, "a scene file (what surfgram writes)", "show it with scenevu"},
};

// A NUL byte, or more than one byte in 16 a control code that no text holds.
bool looks_binary(std::string_view start) {
  if (start.find('\0') != std::string_view::npos) return true;
  const auto controls = std::count_if(start.begin(), start.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Escape (0x1b) is let through with the white space; bytes from 0x80 up are not counted, so
    // UTF-8 text does not look binary.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1b) || c == 0x7f;
  });
  // Of 160 bytes, 10 controls pass (160 > 160 is false) and 11 do not (176 > 160).
  return controls > 0 && static_cast<std::size_t>(controls) * 16 > start.size();
}

}  // namespace

std::string foreign_file_message(std::string_view start, const std::string& name, bool compressed,
                                 bool any_binary) {
  const char* what = nullptr;
  const char* advice = nullptr;
  for (const Kind& k : kKinds) {
    // The size test comes first because substr throws past the end: a start shorter than 257 bytes
    // skips the tar row.
    if (start.size() >= k.offset && start.substr(k.offset).starts_with(k.magic)) {
      what = k.what;
      // For a compressed raster, decompressing is enough to make it readable, so that replaces the
      // row's advice.
      advice = k.raster && compressed ? kRasterCompressed : k.advice;
      break;
    }
  }
  if (!what && any_binary && looks_binary(start)) {
    what = "binary data";
    advice = "matrix files are text (one value a line, or rows with -grid), .csv, .tsv, .npy or .npz";
  }
  if (!what) return {};
  return "Error: '" + name + "' looks like " + what + (compressed ? " (gzip-compressed)" : "") +
         ", not a matrix of numbers: " + advice + ".\n";
}

}  // namespace surfgram
