// PNG files: 8-bit RGB pictures, filtered and compressed in bands on
// several threads with zlib, written through the exports' OutputFile, to a
// temporary beside the target renamed onto it only when every write and the
// close succeeded; and the reader (libpng) the tests compare pictures with.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "scenevu/export/output_file.h"
#include "scenevu/image.h"
#include "scenevu/model/run_parallel.h"

namespace scenevu {

namespace {

struct PngMessage {
  char text[200] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(m->text, sizeof m->text, "%s", message);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

void put_u32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

// A chunk of the given type and data, with its length and CRC.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// Rows per band: each band of the picture is filtered and compressed on
// a thread of its own.
constexpr int kBandRows = 64;

// One band of rows [first, first + count): each row filtered against the
// one above (PNG's Up filter; the first row of the picture against zeros),
// as raw deflate data that ends on a byte boundary (a sync flush) or, for
// the last band, with the final block; its Adler-32 in adler.
bool compress_band(const Image& image, int first, int count, bool last, std::string& out, uLong& adler) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  std::string raw(static_cast<std::size_t>(count) * (stride + 1), '\0');
  for (int y = first; y < first + count; ++y) {
    char* dst = &raw[static_cast<std::size_t>(y - first) * (stride + 1)];
    const std::uint8_t* row = &image.rgb[static_cast<std::size_t>(y) * stride];
    dst[0] = 2;  // Up
    if (y == 0) {
      std::memcpy(dst + 1, row, stride);
    } else {
      const std::uint8_t* above = row - stride;
      for (std::size_t x = 0; x < stride; ++x) dst[1 + x] = static_cast<char>(row[x] - above[x]);
    }
  }
  adler = adler32_z(1L, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z_stream z{};
  // Plots are large flat areas: zlib's runs of one byte (Z_RLE) on rows
  // filtered against the row above write them eight times as fast as the
  // defaults and half again as fast as level 3 of the default strategy, for
  // a file about as large.
  if (deflateInit2(&z, 3, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
  out.resize(deflateBound(&z, raw.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = (last ? done == Z_STREAM_END : done == Z_OK) && z.avail_in == 0;
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return ok;
}

// The picture as PNG bytes: the bands' deflate data one after the other
// make one zlib stream (each band but the last ends on a sync flush), the
// Adler-32 of the whole combined from the bands', in one IDAT chunk.
bool encode_bytes(const Image& image, std::string& png) {
  const int bands = std::max(1, (image.height + kBandRows - 1) / kBandRows);
  std::vector<std::string> data(static_cast<std::size_t>(bands));
  std::vector<uLong> adler(static_cast<std::size_t>(bands));
  std::vector<char> ok(static_cast<std::size_t>(bands), 0);
  const unsigned threads = std::max(1u, std::min(usable_cores(), static_cast<unsigned>(bands)));
  run_parallel(threads, [&](unsigned t) {
    for (int b = static_cast<int>(t); b < bands; b += static_cast<int>(threads)) {
      const int first = b * kBandRows, count = std::min(kBandRows, image.height - first);
      ok[b] = compress_band(image, first, count, b + 1 == bands, data[b], adler[b]);
    }
  });
  std::string idat("\x78\x5e", 2);  // deflate, 32 KiB window, a fast level
  uLong total = 1L;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3 + 1;
  for (int b = 0; b < bands; ++b) {
    if (!ok[b]) return false;
    idat += data[b];
    const int count = std::min(kBandRows, image.height - b * kBandRows);
    total = adler32_combine(total, adler[b], static_cast<z_off_t>(stride * static_cast<std::size_t>(count)));
  }
  put_u32(idat, static_cast<std::uint32_t>(total));
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(image.width));
  put_u32(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
  png.assign("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", std::string());
  return true;
}

bool read_rows(std::FILE* file, Image& image, PngMessage& m) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info,
               PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA,
               nullptr);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int channels = png_get_channels(png, info);
  png_bytepp rows = png_get_rows(png, info);
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  image.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  for (png_uint_32 y = 0; y < h; ++y)
    for (png_uint_32 x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        image.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = rows[y][x * channels + (channels >= 3 ? c : 0)];
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The picture's PNG bytes into an open file; false with the reason.
bool encode_into(OutputFile& file, const Image& image, std::string& error) {
  if (image.width <= 0 || image.height <= 0) {
    error = "cannot encode an empty picture";
    return false;
  }
  std::string bytes;
  if (!encode_bytes(image, bytes)) {
    error = "cannot encode the picture";
    return false;  // the temporary goes with the file
  }
  file.write(bytes.data(), bytes.size());
  return file.commit(error);
}

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string& error) {
  OutputFile file;
  return file.open(path, error) && encode_into(file, image, error);
}

bool encode_png(const Image& image, std::string& bytes, std::string& error) {
  bytes.clear();
  OutputFile file;
  file.open_memory(bytes);
  return encode_into(file, image, error);
}

bool read_png(const std::string& path, Image& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  PngMessage m;
  bool ok = read_rows(file, image, m);
  std::fclose(file);
  if (!ok) error = m.text[0] ? m.text : "not a PNG file";
  return ok;
}

}  // namespace scenevu
