// Pictures in memory and PNG files (png_writer.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenevu {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top first
};

bool write_png(const std::string& path, const Image& image, std::string& error);
// The same PNG bytes as write_png, into bytes instead of a file.
bool encode_png(const Image& image, std::string& bytes, std::string& error);
bool read_png(const std::string& path, Image& image, std::string& error);

}  // namespace scenevu
