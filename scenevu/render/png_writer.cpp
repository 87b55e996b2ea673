// PNG files through libpng: 8-bit RGB pictures written to a temporary file
// beside the target and renamed onto it only when every write and the close
// succeeded; and the reader the tests compare pictures with.

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "scenevu/image.h"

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

// Runs the libpng steps in a function of their own, so that nothing with a
// destructor lives in the frame that longjmp leaves.
bool write_rows(std::FILE* file, const Image& image, std::vector<png_bytep>& rows, PngMessage& m) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Plots are large flat areas: zlib's level 3 on rows filtered against the
  // row above writes them four times as fast as the defaults, for a file a
  // few percent larger.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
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

}  // namespace

bool write_png(const std::string& path, const Image& image, std::string& error) {
  std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(&image.rgb[static_cast<std::size_t>(y) * image.width * 3]);
  PngMessage m;
  bool ok = write_rows(file, image, rows, m);
  if (!ok) error = m.text[0] ? m.text : "cannot encode the picture";
  ok = ok && std::fflush(file) == 0 && !std::ferror(file);
  if (!ok && error.empty()) error = std::strerror(errno);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) std::remove(temporary.c_str());
  return ok;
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
